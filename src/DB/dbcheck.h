// Consistency checks of the database (debug command 961) and the record
// counts of debug command 948.
#pragma once

#include <string>

#include "DB/records.h"
#include "UT/fn_ref.h"

// Runs the four checks on `drawing` and shows the verdict of each failing one
// (10001 .. 10004), or 10000 when all pass. Returns the number that failed.
int DBcheck_database(Drawing* drawing);

struct DBrecord_counts {
  long constraints = 0, substituted_constraints = 0, solvable_constraints = 0;
  long params = 0, substituted_params = 0, constant_params = 0;
  long loose = 0;  // pool records no sweep from the drawing or the global roots reaches
  long free = 0;   // freed records still in the pool: none with our allocator
};
DBrecord_counts DBcount_records(Drawing* drawing);
// The document-line text of the counts.
std::string DBcount_text(const DBrecord_counts& c);
// Debug command 948: counts and shows them in the document line.
void DBshow_record_counts(Drawing* drawing);

// The node chain a record owns (a dimension's elements, a spline's fit
// points, a block instance's members): the field's address, or none.
Genobj** DBowned_node_field(Genobj* record);
// Calls `visit` on every List node of the owned chains of every graphic
// element and block instance of `drawing` (used when a drawing is discarded).
void DBfor_each_owned_node(UTfn_ref<void(List*)> visit, Drawing* drawing);
