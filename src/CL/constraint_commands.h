// The constraint commands: Tangent (310), Go through (311), Parallel (312),
// Perpendicular (313) and Merge points (211). Each restarts the undo chain,
// checks the selection with its own messages and hands the elements to the
// database's operation (DB/CONSTRNT/constraints.h), which adds the
// constraint only if the drawing can be solved with it and reports a
// failure.
#pragma once

struct Drawing;

// Each works on the selection of `drawing` (the active drawing), shows its
// refusal or failure message, and returns 1 when the constraint was added, 0
// when refused or failed, DBconstraint_not_available for a branch whose
// elements are not built yet (splines).
int CLtangent_command(Drawing* drawing);
int CLgo_through_command(Drawing* drawing);
int CLparallel_command(Drawing* drawing);
int CLperpendicular_command(Drawing* drawing);
int CLmerge_points_command(Drawing* drawing);
// Runs one of the five by its command id; 0 for another id.
int CLconstraint_command(Drawing* drawing, int command_id);
