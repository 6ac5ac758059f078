// The solver: finds values for the free parameters of a drawing such that
// every active constraint's residual is zero within the drawing's tolerance.
//
// Sections:
//   result codes        DBsolved .. DBinterrupted, the report of a solve
//   solving             DBsolve_drawing, DBsolve_system
//   checks              the check target, DBcheck_independence, constraint
//                       checking
//   conflicts           DBmark_conflicts
//   recalculation       the recalc modes
//   hooks               what other layers do around a solve
//   tuning              the random generator, the size limits (tests)
//
// A system is split into independent subsets (a maximum matching between
// equations and free variables, the under-determined part, the strongly
// connected blocks in dependency order); a 1×1 block is solved by a
// safeguarded one-variable Newton method, any other by minimum-norm
// Gauss–Newton steps: a pivoted Cholesky factor of J·Jᵀ for blocks of up to
// a few hundred equations, a sparse LDLᵀ factor of it in a fill-reducing
// order, refined through J, above that. A failed solve leaves every
// parameter value exactly as it was, also when a failure raised through the
// failure trap leaves it half way.
#pragma once

#include <cstdint>

struct Drawing;
struct Constraint;
struct List;

// ---------------------------------------------------------------------------
// Result codes, used by every caller.

enum : int {
  DBsolved = 0,
  DBover_constrained = 1,  // structurally, singular, or a constraint that is not independent
  DBno_solution = 2,       // iteration limit, math domain error, degenerate geometry, out of memory
  DBinterrupted = 4,       // the user pressed Pause
};

// What a solve tells its caller besides the code: every entry point that
// solves fills one when given it.
struct DBsolve_report {
  // The working storage could not be had (the code is 2): callers show 905
  // instead of their no-solution message.
  bool out_of_memory = false;
};

// ---------------------------------------------------------------------------
// Solving.

// Solves the whole drawing (which becomes the active drawing for the
// duration). Returns 0 at once while the drawing's recalc flag is off. On
// success the new values stay, each parameter's saved value is its old value,
// the changed values are recorded for undo when recording is on, and the
// post-solve constraints are evaluated. On failure every value and saved
// value is as before the call and the constraints involved carry the
// conflict flag (mflg 0x80); a failure raised through the failure trap
// leaves the values so too. The check target is cleared on the way out.
int DBsolve_drawing(Drawing* drawing, DBsolve_report* report = nullptr);

// Solves the listed constraints for the free variables among the listed
// parameters (list-node lists; parameters outside the list are constants).
// With `check_only` every listed value is put back afterwards and nothing is
// recorded; otherwise a success is recorded for undo when recording is on.
// Each listed parameter's saved value is its value before the call.
int DBsolve_system(Drawing* drawing, List* constraints, List* params, int check_only,
                   DBsolve_report* report = nullptr);

// ---------------------------------------------------------------------------
// Checks of a constraint being added.

// Remembers the constraint being added: its substituted parameter if it has
// one, else its residual, is the object the independence check offsets. A
// tangency (types 18..22) is offset less.
void DBset_check_target(Constraint* constraint);
void DBclear_check_target();
Constraint* DBcheck_target();
// The check target set is offset by 15 × tolerance, as a tangency is (an
// equation that brings new variables). Cleared with the target.
void DBset_check_small_offset();

// After a successful solve while a check target is set: solves the drawing
// twice more (check only) with the target offset by +δ and by −δ. Both
// failing means the constraint repeats what the others say: the conflicts
// are marked and the answer is 1. 0 otherwise (also without a target); 4
// when the user interrupted; 2 when memory ran out. However it ends (also by
// a raised failure), the target is cleared, the tolerance is the drawing's
// own again and every value is as before the check.
int DBcheck_independence(Drawing* drawing, DBsolve_report* report = nullptr);

// Constraint checking: solves the drawing, then `trials` check-only solves
// with every residual offset by a small random amount. The code of the solve
// or check that failed, else 0; the values of a successful solve stay.
int DBsolve_with_checking(Drawing* drawing, int trials, DBsolve_report* report = nullptr);
// The same as 1 when any of them failed, else 0.
int DBrobust_recalc(Drawing* drawing, int trials, DBsolve_report* report = nullptr);

// The parallel and perpendicular commands ask for it while their solve runs:
// a block solved by Gauss–Newton steps starts from a perturbed point, because
// the current values are a degenerate start.
void DBrequest_initial_perturbation(bool on);

// ---------------------------------------------------------------------------
// Conflicts.

// Marks (mflg 0x80, the conflict flag) the constraints and parameters of the
// over-determined part of the drawing, frozen parameters counting as
// constants; the constraints already flagged by a failed solve stay flagged
// and their parameters are marked. The others lose the mark. Returns 1.
int DBmark_conflicts(Drawing* drawing);

// ---------------------------------------------------------------------------
// Recalculation.

// Modes of the macro language's set(dwg, CN_RECALC, mode).
enum : int {
  CN_RECALC_OFF = 101,         // recalc flag 0
  CN_RECALC_CALC_NOW = 102,    // solve now
  CN_RECALC_ON_CHECK = 103,    // flag on and solve with constraint checking
  CN_RECALC_ON_NOCHECK = 104,  // flag on and solve
  CN_RECALC_ON_NOSOLVE = 105,  // flag on and substitute, without solving
  CN_RECALC_ON_NOSUBST = 106,  // flag on only
};
// Runs a mode; the result is a solver code (0 for the modes that do not
// solve, and for an unknown mode after the assertion). A mode that turns the
// flag on and fails to solve turns it off again.
int DBrecalc_mode(Drawing* drawing, int mode, DBsolve_report* report = nullptr);

// ---------------------------------------------------------------------------
// Hooks other layers register (each at most once; registering again is
// harmless).

// Called by DBsolve_drawing after every solve that ran, with its result:
// outgoing links, fillets and chamfers, cached screen data, the feedback.
void DBadd_post_solve_hook(void (*hook)(Drawing* drawing, int result));
// Called after a successful solve while the drawing still shows the old
// values (the ghost image is taken from it); the new values come back after.
void DBadd_old_geometry_hook(void (*hook)(Drawing* drawing));
// Called after each accepted Gauss–Newton step ("Draw during solve").
void DBset_solve_step_hook(void (*hook)(Drawing* drawing));

// ---------------------------------------------------------------------------
// The random generator and the size limits.

// The generator of the perturbations and of the constraint checking's trial
// seeds: state = state × 214013 + 2531011 (mod 2³²), output bits 16..30.
void DBsolver_seed(uint32_t seed);
int DBsolver_random();

// Blocks of at most `dense_max` equations (and at most 16384 rows of
// unknowns and equations together) are factored dense; larger ones sparse,
// up to `row_limit` rows, above which message 113 is shown and the result
// is 2. Zero leaves a limit as it is. Returns nothing; for tests and tuning.
void DBset_solver_limits(long dense_max, long row_limit);
long DBsolver_dense_max();
long DBsolver_row_limit();
