// Inside the solver: the module-wide state, the counted working storage, and
// what the drawing level, the system level and the block solvers share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DB/records.h"

namespace fwsolve {

// The rows (unknowns and equations together) a dense block may have.
constexpr long dense_row_limit = 16384;

// What a solve found besides its code. Each level returns it to the one
// above, so nothing reads what an earlier solve left behind.
struct Outcome {
  int code = 0;
  bool out_of_memory = false;  // working storage could not be had (the code is then 2)
  bool flagged = false;        // conflict flags were set: by a block, the ones of its singular
                               // system; by a system, any
};

struct Module {
  long blocks_live = 0;          // working blocks of block solves not freed yet
  int divergence_count = 0;      // independence check: rises of r above 0.1 seen
  uint32_t rng = 0;              // state of the linear congruential generator
  int trial_seed = 0;            // constraint checking: non-zero during a trial
  bool initial_perturbation = false;
  long dense_max = 300;          // equations of the largest block factored dense
  long row_limit = 1L << 20;     // rows of the largest block solved at all
  int running = 0;               // a system solve is under way (no re-entry)
  Constraint* check_constraint = nullptr;
  bool check_tangency = false;
  void (*step_hook)(Drawing*) = nullptr;
};
Module& mod();

// Makes `d` the active drawing while it lives: the function library reads
// the units and tolerances of the active drawing, which must be the one
// being solved.
class Active_drawing {
 public:
  explicit Active_drawing(Drawing* d);
  ~Active_drawing();
  Active_drawing(const Active_drawing&) = delete;
  Active_drawing& operator=(const Active_drawing&) = delete;

 private:
  Drawing* was_;
};

// Working storage of a block solve: EIalloc blocks, counted, so that the end
// of the system solve can assert that none is left. None when memory ran
// out.
void* work_alloc(size_t bytes);
void work_free(void* block);
template <class T>
T* work_array(size_t n) {
  return static_cast<T*>(work_alloc(n ? n * sizeof(T) : sizeof(T)));
}

// A free variable: variable, not frozen, no defining expression.
bool is_free(const Param* p);
// An active constraint: a residual, not substituted, not a post-solve
// constraint, not frozen.
bool is_active(const Constraint* c);

// A system to solve, its lists taken in one pass each: first every
// parameter, then every constraint, each in list order. A large drawing's
// records lie all over memory, so each is touched as few times as may be.
class System {
 public:
  System();
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;
  // Keeps the value as the saved value and notes what the solve needs.
  void add_param(Param* p);
  void add_constraint(Constraint* c);
  // DBsolve_system's algorithm; `params` are the parameters added, in
  // order, whose values are put back from their saved values after a
  // failure or a check, and when a raised failure leaves the solve.
  Outcome solve(Drawing* d, Param* const* params, long nparams, bool check_only);

 private:
  struct Parts;
  Parts* parts_;
};

// The system solve behind DBsolve_system, over arrays.
Outcome solve_system(Drawing* d, Constraint* const* cons, long ncons, Param* const* params, long nparams,
                     bool check_only);

// One block of the decomposition: its free variables and active constraints,
// each in list order, and for each constraint the columns (places in `var`)
// of the variables its residual reaches.
struct Block {
  Drawing* d = nullptr;
  Param* const* var = nullptr;
  int nu = 0;
  Constraint* const* con = nullptr;
  int nc = 0;
  const int* col_start = nullptr;  // nc + 1 offsets into `cols`
  const int* cols = nullptr;
};
// A solver code; with 1 from a singular system `flagged` is set (the block
// flagged the equations that depend on each other).
Outcome solve_block(const Block& b);

// The random perturbation of free variables (the same offsets every time).
void perturb(Param* const* vars, int n);

// The sparse factorization of a large block (solver_sparse.cpp): J·Jᵀ by a
// sparse LDLᵀ in a fill-reducing order, the step refined once through J;
// the first pivot below the dense factor's threshold ends the rank.
class Sparse_factor {
 public:
  Sparse_factor();
  ~Sparse_factor();
  Sparse_factor(const Sparse_factor&) = delete;
  Sparse_factor& operator=(const Sparse_factor&) = delete;
  // Factors J·Jᵀ for the m rows of J listed in `rows` (constraint places);
  // row k has the entries vals[p] in columns cols[p] for p from
  // col_start[rows[k]] to col_start[rows[k] + 1]. Returns the rank, or -1
  // when memory ran out.
  int factor(int nu, int m, const int* rows, const int* col_start, const int* cols, const double* vals);
  // The minimum-norm D with J·D = F (after a factor of full rank).
  bool solve(const double* F, double* D);
  // A null vector of J·Jᵀ for the first dependent row (length m).
  bool null_vector(double* v);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace fwsolve
