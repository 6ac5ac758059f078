// The reachability sweep over the record graph, driven by the format arrays:
// D, P, X and p fields lead to one record each, L fields to a whole chain
// through the members' header `next` links; Z, F and S fields are not
// followed. Reached records carry the visited mark 0x4 afterwards.
#pragma once

#include "DB/genobj.h"
#include "UT/fn_ref.h"

// Clears the visited mark of every record in the pool.
void DBsweep_begin();
// Walks from `root`, calling `visit` once on each record not yet visited
// since DBsweep_begin. A reference to a record that is no longer live is
// not followed; it calls `on_free` with the record holding it. Returns the
// number of records visited.
long DBsweep_from(Genobj* root, UTfn_ref<void(Genobj*)> visit, UTfn_ref<void(Genobj*)> on_free);
long DBsweep(Genobj* root, UTfn_ref<void(Genobj*)> visit);

// Roots beyond the drawing that keep records alive (the function symbol
// table, the macro language's tables): the modules that own them register a
// walker that calls `visit` on each root record.
void DBadd_global_roots(void (*each_root)(UTfn_ref<void(Genobj*)> visit));
void DBfor_each_global_root(UTfn_ref<void(Genobj*)> visit);
