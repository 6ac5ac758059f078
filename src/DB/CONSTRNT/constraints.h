// Constraints: one equation between parameters each, a residual expression
// the solver drives to zero. Dimensions, equations and geometric relations
// (a point on a line or circle, tangency, parallel and perpendicular lines,
// coincident points) are all constraints, told apart by their type.
//
// Sections:
//   the type table      names, classes and residual templates of every type
//   building            argument slots, specialising generic types, the
//                       geometric builder and the builders of its relatives
//   linking             into and out of a drawing, with or without an undo
//                       record, removal, the add-and-solve protocol
//   substitution        the rules that turn constraints into definitions of
//                       dependent parameters (substitute.cpp), and rings
//   the index           the linked constraints of a drawing by what they
//                       name, so that searches look only where they can hit
//   commands            Tangent, Go through, Parallel, Perpendicular and
//                       Merge points (commands.cpp)
//
// The type numbers and classes are in constr_types.h; the effective residual
// (DBconstraint_residual) is in residual.cpp.
#pragma once

#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/SOLVE/solver.h"
#include "DB/records.h"

// Start-up: registers what an undo or redo must put right (an undo swaps
// residual arguments back, while substitution is never recorded: a
// constraint that defines a parameter its residual no longer uses gives the
// definition up and is substituted anew). Safe to call more than once.
void DBinit_constraints();

// ---------------------------------------------------------------------------
// The type table.

// The name of a type as the program's name table holds it ("DBhor_dim_constr"
// ...; type 27's is stored with a leading space). "" for a number outside
// the table.
const char* DBconstraint_type_name(int type);
// The class a type's own builder gives (1 for the dimension types 1..12, 3
// for the structural types, 4 for the label constraint, 2 otherwise).
int DBconstraint_type_class(int type);
// The residual template of a type: over the argument slots for the types
// the geometric builder makes, over its own builder's arguments for the
// others. `which` 0 is the first (or only) one, 1 the one the current
// geometry chooses instead (types 1, 2, 20, 21, 22). None where the residual
// is not built from one template.
const char* DBconstraint_template(int type, int which);
// What a command answers for a branch whose elements are not built yet.
constexpr int DBconstraint_not_available = -1;

// ---------------------------------------------------------------------------
// Building. Nothing here links: a built constraint is in no drawing yet.

// Room for the argument slots a..v of up to three elements.
constexpr int DBslot_count = 26;

// A constraint with the residual and the three element references, class 2,
// type 0. None when memory is exhausted.
Constraint* DBnew_constraint(Genobj* residual, Genobj* e1, Genobj* e2, Genobj* e3);

// The argument slots of the geometric builder: slot a the value parameter,
// then each element in turn from slot b on, three slots each (an object line
// four, an object arc seven): a point gives x and y, a horizontal or
// vertical line its position, an angled line its chang's A and B and its
// offset K, a construction circle its centre's x and y and its radius.
// False (after an assertion) for an element no slot rule covers.
bool DBconstraint_slots(Param* value, Genobj* e1, Genobj* e2, Genobj* e3, Genobj* slots[DBslot_count]);

// The stored type of a generic one: a point on (13) becomes 14..17, 45 or
// 46 by the type of the second element, a tangency (18) becomes 19..22 by
// the type of the element that is no circle. Other types are themselves; an
// element a generic type cannot take gives an assertion and 0.
int DBspecialize_constraint_type(int type, Genobj* e1, Genobj* e2);

// Builds, without linking, the constraint of `type` between the elements:
// generic types are specialised, a tangency puts its construction circle
// first, the template is chosen by the current geometry where the type
// offers two, and the residual is built over the argument slots. For the
// dimension types 1..12 slot a is a new DBdim_value parameter (constant,
// value 0) of `drawing`, the dimension's (freeing the constraint leaves it).
// Class 1 for types 1..12, else 2. None when no residual is built: an
// element the template cannot use (an assertion), a type whose elements are
// not built yet, or memory exhausted.
Constraint* DBmake_geom_constraint(int type, Drawing* drawing, Genobj* e1, Genobj* e2, Genobj* e3);
// The same for a dimension type, reusing `value` as slot a (copying
// dimensions).
Constraint* DBmake_dimension_constraint(int type, Drawing* drawing, Genobj* e1, Genobj* e2, Genobj* e3, Param* value);
// "Goes through": the point-on constraint of the point on a construction
// line, construction circle, object line or object arc. None for a point or
// an object circle (nothing goes through them) and for a spline (its
// point-on constraints are the spline layer's).
Constraint* DBmake_thru_constraint(Drawing* drawing, Genobj* element, Char_pt* point);
// The unit length "Uab" of a chang's normal (element 1 the chang), and the
// perpendicularity "Rabcd" of two changs (elements the two); class 3.
Constraint* DBmake_chang_norm_constraint(Chang* chang, Drawing* drawing);
Constraint* DBmake_perp_changs_constraint(Chang* c1, Chang* c2, Drawing* drawing);
// The equality a - b (type DBequality_constr), linked into `drawing` with an
// undo record (and substitution). None when it cannot be made or linked.
Constraint* DBmake_equality(Param* a, Param* b, Drawing* drawing);

// The implicit constraint of a point at the crossing of a horizontal and a
// vertical line: type 15 ties the point's y to a horizontal line, 16 its x
// to a vertical one ("-ab" over the point's parameter and the line's
// position). It is entered as already substituted (the point's parameter
// becomes an alias of the line's, a ring of one) and evaluated once, then
// added to `drawing` without solving, with an undo record. With implicit
// constraints switched off (a debug switch) the point takes the line's
// parameter instead and the constraint carries no residual. A point whose
// parameter is not free is linked with ordinary substitution. None when it
// cannot be done.
Constraint* DBadd_implicit_constraint(int type, Char_pt* point, Genobj* line, Drawing* drawing);
void DBset_implicit_constraints(bool on);
bool DBimplicit_constraints();

// Frees a constraint that is in no drawing, with its residual (the
// parameters it names have other owners).
void DBfree_unlinked_constraint(Constraint* constraint);

// ---------------------------------------------------------------------------
// Linking. A constraint is on one drawing's list at most; new ones go on the
// front. Linking does not make the constraint the solver's check target:
// only the add protocols below set it, and they clear it again, so that no
// later solve checks a constraint that was not being added; unlinking a
// constraint that is the target clears it.

// Pushes `c` on the drawing's list and runs substitution on it; nothing is
// recorded for undo. A parameter substitution defines keeps its value until
// it is next evaluated, so a solve that fails and puts every value back
// leaves the design where it was. 1 when done.
int DBlink_constraint(Drawing* drawing, Constraint* c);
// The same without substitution.
int DBlink_constraint_unsubstituted(Drawing* drawing, Constraint* c);
// The same with substitution and an undo record of the addition (what
// DBadd does with a constraint).
int DBlink_constraint_recorded(Drawing* drawing, Constraint* c);
// Undoes the substitution ring of `c` and takes it off the drawing's list;
// nothing is recorded. 0 when `c` is not on the list.
int DBunlink_constraint(Drawing* drawing, Constraint* c);
// Puts `c` (on no list) back on the drawing's list right after `after` (at
// the head when `after` is none or no longer listed), with substitution
// when `substitute` is set; nothing is recorded. What a refused edit uses to
// put an equation's constraint back where it was. 1 when done.
int DBrelink_constraint(Drawing* drawing, Constraint* c, Constraint* after, int substitute);
// The same with an undo record of the removal (what DBremove does with a
// constraint): the undo chain owns `c` from then on.
int DBunlink_constraint_recorded(Drawing* drawing, Constraint* c);
// Undoes the ring, removes `c` from the drawing with an undo record and
// frees its residual and `c` (the frees wait while the undo chain keeps
// them). 1 when done, 0 when `c` is not in the drawing.
int DBremove_constraint(Constraint* c, Drawing* drawing);
// Removes and frees, as DBremove_constraint, every constraint of the drawing
// that carries mflg 0x1. 1 when done.
int DBdelete_marked_constraints(Drawing* drawing);

// Adds `c` if the drawing can be solved with it: links it without an undo
// record, makes it the check target, solves the drawing, unlinks it, and on
// success adds it properly (undo record, substitution); the check target is
// cleared in every case, and the trial link is taken off also when a raised
// failure passes through. Returns the solver's code, with the solve's report
// in `*report` when given; on failure the caller reports and frees `c`.
int DBadd_constraint_and_solve(Constraint* c, Drawing* drawing, DBsolve_report* report = nullptr);
// The same with only the independence check instead of the solve. A
// dimension constraint (types 1..12) while new dimensions are reference
// dimensions gives 1 at once.
int DBadd_constraint_checked(Constraint* c, Drawing* drawing, DBsolve_report* report = nullptr);

// Merges the parameter `p` (not dependent) into `q`: the constraints whose
// residuals use `p` are unlinked, every reference to `p` in the drawing's
// records becomes one to `q` (undoable), the constraints are linked again
// and `p` leaves the drawing and is freed. 1 when done.
int DBdelete_param_and_merge(Param* p, Param* q, Drawing* drawing);

// ---------------------------------------------------------------------------
// Substitution (substitute.cpp). DBfind_substitution and DBsubstitute_all
// are declared in constr_types.h.

// The debug switch "Substitution": off, no constraint is substituted.
void DBset_substitution_enabled(bool on);
bool DBsubstitution_enabled();
// Undoes the substitution ring of `c`: every constraint on it gives up the
// parameter it defines (the definition goes, the parameter is free again)
// and leaves the ring.
void DBundo_ring(Constraint* c);
// The constraint gives up its substitution (its ring is undone), because the
// parameter it defined is no longer free. 1 when done.
int DBgive_up_substitution(Constraint* c, Drawing* drawing);
// The constraints on the ring of `c`, `c` first; just `c` when it is on none.
std::vector<Constraint*> DBring_of(Constraint* c);

// The rule table, in the order the rules are tried. A pattern is a template
// (a function code and one letter per argument, matched against a residual)
// or a geometric pattern: a constraint type and nine binding characters, one
// per argument slot of its three elements (' ': the slot must be empty). A
// template of a group reads: the parameter bound to its first letter becomes
// defined by the expression built from the rest.
struct DBsubst_pattern {
  const char* text;
  int geometric_type;  // 0 for a template
};
struct DBsubst_rule {
  int npatterns;
  DBsubst_pattern patterns[3];
  int ngroups;
  int nalternatives;
  int ntemplates;             // per group and alternative
  const char* templates[6];   // index ntemplates × (ngroups × alternative + group) + template
};
const DBsubst_rule* DBsubst_rules(int* count);
// The nine argument slots of a constraint's three elements (three each) for
// a geometric pattern; false when an element does not fit three slots.
bool DBsubst_geometric_slots(Constraint* c, Genobj* slots[DBslot_count]);
// The rule the last successful substitution applied (-1 when none has), and
// how many constraints the searches for the other pattern slots have looked
// at since start-up (what the index saves).
int DBlast_substitution_rule();
long DBsubstitution_candidates_seen();

// ---------------------------------------------------------------------------
// The index of linked constraints that substitution searches. Kept up to
// date by the linking functions above; a list changed behind their back (a
// constraint pushed directly, a drawing read from a file) is noticed and the
// index built again from the list.

// What an index key names: a top-level argument of a residual with its
// function (tag: the Function), or an argument slot of a constraint of a
// geometric pattern's type (tag: DBindex_slot_tag(type)). Only the functions
// and types that the patterns of several-pattern rules name are indexed.
const void* DBindex_slot_tag(int type);
// The linked constraints that the key names, in list order (newest first).
std::vector<Constraint*> DBindexed_constraints(Drawing* drawing, const void* tag, const Genobj* object);
// How many linked constraints the key names (what a search would look at).
long DBindexed_count(Drawing* drawing, const void* tag, const Genobj* object);
// The index no longer trusts itself for `drawing` (after references inside
// constraints were rewritten): the next search builds it again.
void DBindex_invalidate(Drawing* drawing);
// For the linking functions: `c` was just pushed on / is about to leave the
// drawing's list.
void DBindex_linked(Drawing* drawing, Constraint* c, Genobj* old_head);
void DBindex_unlinking(Drawing* drawing, Constraint* c);
void DBindex_unlinked(Drawing* drawing);

// ---------------------------------------------------------------------------
// The operations behind the constraint commands (relations.cpp; the commands
// themselves are CL/constraint_commands.h).
// Each adds its constraint only if the drawing can be solved with it and,
// when it cannot, reports the failure (DBreport_constraint_failure); 1 when
// added, 0 when refused or failed.

// The construction elements `p` lies on include `element`.
bool DBpoint_lies_on(Drawing* drawing, const Char_pt* p, const Genobj* element);
// Some constraint names both `a` and `b`.
bool DBconstrained_together(Drawing* drawing, const Genobj* a, const Genobj* b);
// The construction line through both end points of an object line, none
// when there is none.
Genobj* DBcline_of_oline(Drawing* drawing, Oline* line);
// Adds a built constraint with a solve; on failure (or none built) frees it
// and reports with the given messages.
int DBadd_constraint_or_report(Drawing* drawing, Constraint* c, int over_id, int no_solution_id);
// A tangency between `e1` and `e2`; when `to_make` is one of them (an object
// line with no construction line through its ends) that line is made first
// and goes again on failure.
int DBadd_tangency(Drawing* drawing, Genobj* e1, Genobj* e2, Oline* to_make);
// Two angled construction lines' directions made perpendicular, or one line
// turned parallel to the other and moved onto its chang (the constraints of
// the moved lines built again); DBconstraint_not_available when one of those
// constraints has no builder yet.
int DBmake_perpendicular(Drawing* drawing, Cline* l1, Cline* l2);
int DBmake_parallel(Drawing* drawing, Cline* l1, Cline* l2);

// Merges the point `p` into `q` (which survives), as the Merge points
// command and Go through with two points do once the selection is checked: 1 done, 0 failed (reported).
int DBmerge_points(Drawing* drawing, Char_pt* p, Char_pt* q);

// The failure report of a command that adds a constraint, for the solver's
// code and the report of the same solve (an empty one when nothing was
// solved): `over_id` for 1 (431, or 126), `no_solution_id` for 2 (430, or
// 126), 90 for an interrupt, 905 when the solve ran out of memory; when the
// solve left conflict-flagged constraints the text is followed by "  Show
// related constraints?" and asked, Yes entering the conflict display.
// Afterwards the undo chain is discarded.
void DBreport_constraint_failure(Drawing* drawing, int code, const DBsolve_report& report, int over_id,
                                 int no_solution_id);
