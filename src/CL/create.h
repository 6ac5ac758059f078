// The commands that draw geometry with the mouse: object lines in chains
// (401), the construction line through two points (306), and circles
// through three points, on a diameter or from the centre, as object circles
// (416, 417, 418) or construction circles (419, 420, 421), and object arcs
// through two ends and a point (422) or from the centre (423). They run on the
// step-command engine (CL/step.h); every click is placed by the snapping
// layer.
#pragma once

#include "CL/commands.h"  // the command ids

struct Drawing;
struct GraphicsStream;

// Whether `id` is one of the commands above.
bool CLis_create_command(int id);
// Makes the command current and starts its step command: 0 (a mode), -1
// when the mode could not be entered.
int CLcreate_command(int id, Drawing* d, GraphicsStream* gs);
