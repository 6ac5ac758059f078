// Solving one block of the decomposition: the safeguarded one-variable
// Newton method for a 1×1 block, and minimum-norm Gauss–Newton steps for
// every other block, with restarts from a reproducible perturbation, the
// step limit, and the conflict flags of a singular system.
//
// The step of a pass solves J·D = F for the D of least norm, D = Jᵀ·y with
// (J·Jᵀ)·y = F. Up to `dense_max` equations J·Jᵀ is formed and factored by a
// Cholesky factorization with symmetric diagonal pivoting; its first pivot
// below 1e-10 ends the factor, and the null vector of that row names the
// equations that depend on each other. Larger blocks keep J·Jᵀ sparse and
// factor it in a fill-reducing order (solver_sparse.cpp).
#include <algorithm>
#include <cmath>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/solver_impl.h"
#include "DB/genobj.h"
#include "EI/ei.h"

namespace fwsolve {
namespace {

constexpr double pivot_min = 1e-10;
constexpr double four_over_pi = 1.2732395447351628;
constexpr int max_restarts = 3;

// --- what every block reads of its drawing -------------------------------------

struct Setting {
  int max_iters;
  double tol;
  double bound;  // L of the step limit
  bool radians;
};

Setting setting_of(Drawing* d) {
  Setting s;
  s.max_iters = d->settings.max_iters;
  s.tol = d->settings.tolerance;
  s.bound = ((d->Dwg_xmax - d->Dwg_xmin) + (d->Dwg_ymax - d->Dwg_ymin)) * 0.25;
  s.radians = d->settings.angle == DBangle_radians;
  return s;
}

// Steps of coordinates and radii are bounded smoothly by (4/π)·L·atan(step/L).
double limited(const Param* p, double step, double bound) {
  const bool limited_kind = p->kind == DBxcoordinate || p->kind == DBycoordinate || p->kind == DBradius;
  if (limited_kind && bound > 0 && std::fabs(step) >= bound) return four_over_pi * bound * std::atan(step / bound);
  return step;
}

// --- constraint checking: the trial offset of a residual -----------------------------

// A stable identity of a record: its allocation sequence, its four low bytes
// folded together.
unsigned identity_hash(const Genobj* g) {
  auto s = static_cast<uint32_t>(DBsequence_of(g));
  return (s ^ (s >> 8) ^ (s >> 16) ^ (s >> 24)) & 0xFF;
}

double trial_offset(const Constraint* c, const Setting& s) {
  const int seed = mod().trial_seed;
  if (seed == 0) return 0;
  if (c->constr_type == DBhermite_spline_constr || c->constr_type == DBchang_norm_constr) return 0;
  const Genobj* r = c->residual;
  if (!r) return 0;
  double size = 1000 * s.tol;
  int sign = 0;  // 0: from the hash
  if (r->type == DBparam) {
    size = 15 * s.tol;
  } else if (const Function* f = DBexpression_function(r)) {
    switch (f->code) {
      case 'X': case 'Y': case 'Z': size = 2000 * s.tol; sign = 1; break;
      case 'G': size = (s.radians ? 175 : 1000) * s.tol; break;
      case '>': case '.': sign = 1; break;
      case '<': case ',': case '_': case '$': sign = -1; break;
      default: break;
    }
  }
  if (sign == 0) sign = ((identity_hash(r) * static_cast<unsigned>(seed)) & 0x80) ? 1 : -1;
  return sign * size;
}

// The value of a constraint's effective residual with the trial offset; 0
// when it has none (a satisfied inequality).
double residual_value(Constraint* c, const Setting& s, bool* counted) {
  Genobj* e = DBconstraint_residual(c);
  if (counted) *counted = e != nullptr;
  return e ? DBeval(e) + trial_offset(c, s) : 0;
}

// --- 1×1: the one-variable method ------------------------------------------------------

int one_variable(Drawing*, Constraint* c, Param* x, const Setting& s) {
  auto value = [&]() {
    DBclear_math_domain_error();
    return residual_value(c, s, nullptr);
  };
  auto slope = [&]() {
    Genobj* e = DBconstraint_residual(c);
    return e ? DBderiv(e, x) : 0.0;
  };
  auto move_to = [&](double v) {
    x->value = v;
    DBinvalidate_dependents();
  };
  // A domain error in the value that ends the search fails it.
  auto converged = [&]() { return DBmath_domain_error() ? DBno_solution : DBsolved; };

  double F = value();
  bool have_low = false, have_high = false;
  double low = 0, high = 0;
  bool rising = false;  // which sign of F lies on the low side
  for (int k = 0; k < s.max_iters; ++k) {
    if (std::fabs(F) < s.tol) return std::isfinite(x->value) ? converged() : DBno_solution;
    double d = slope();
    if (d == 0) {
      perturb(&x, 1);
      DBinvalidate_dependents();
      F = value();
      d = slope();
      if (d == 0) return DBover_constrained;
    }
    if (!have_low && !have_high) {
      rising = d > 0;
      if ((F < 0) == rising) {
        low = x->value;
        have_low = true;
      } else {
        high = x->value;
        have_high = true;
      }
    }
    double xn = x->value - F / d;
    if (have_low && have_high) {
      if (!(low <= xn && xn <= high)) xn = (low + high) * 0.5;
    } else {
      xn = x->value - limited(x, F / d, s.bound);
    }
    move_to(xn);
    F = value();
    if (have_low && have_high) {
      if ((F > 0) == rising) high = xn;
      else low = xn;
    } else if (have_low) {
      if ((F > 0) == rising) {
        high = xn;
        have_high = true;
      }
    } else if ((F < 0) == rising) {
      low = xn;
      have_low = true;
    }
    if (!(have_low && have_high)) {
      // Still no bracket: start again from this point.
      rising = d > 0;
      have_low = (F < 0) == rising;
      have_high = !have_low;
      (have_low ? low : high) = xn;
    }
  }
  return DBno_solution;
}

// --- dense: pivoted Cholesky of J·Jᵀ -------------------------------------------------------

// Factors the m×m matrix held in the rows A[0..m) in place (the factor below
// and on the diagonal), choosing at each step the largest remaining
// diagonal entry (the first of equals). Returns the number of completed
// steps; perm[k] is the original row at place k.
int pivoted_cholesky(double** A, int m, int* perm) {
  for (int i = 0; i < m; ++i) perm[i] = i;
  for (int k = 0; k < m; ++k) {
    int p = k;
    for (int j = k + 1; j < m; ++j)
      if (A[j][j] > A[p][p]) p = j;
    if (p != k) {
      std::swap(A[p], A[k]);
      for (int i = 0; i < m; ++i) std::swap(A[i][p], A[i][k]);
      std::swap(perm[p], perm[k]);
    }
    if (!(A[k][k] >= pivot_min)) return k;
    const double lkk = std::sqrt(A[k][k]);
    A[k][k] = lkk;
    const double* lk = A[k];
    for (int i = k + 1; i < m; ++i) {
      double* li = A[i];
      double sum = li[k];
      for (int j = 0; j < k; ++j) sum -= li[j] * lk[j];
      li[k] = sum / lkk;
      li[i] -= li[k] * li[k];
    }
  }
  return m;
}

// y with (J·Jᵀ)·y = F from the complete factor.
void cholesky_solve(double* const* L, int m, const int* perm, const double* F, double* w, double* y) {
  for (int i = 0; i < m; ++i) {
    double sum = F[perm[i]];
    for (int j = 0; j < i; ++j) sum -= L[i][j] * w[j];
    w[i] = sum / L[i][i];
  }
  for (int i = m - 1; i >= 0; --i) {
    double sum = w[i];
    for (int j = i + 1; j < m; ++j) sum -= L[j][i] * w[j];
    w[i] = sum / L[i][i];
  }
  for (int i = 0; i < m; ++i) y[perm[i]] = w[i];
}

// The null vector of J·Jᵀ for row r, the first that did not factor: its
// partial row of the factor, then 1, then zeros, back-substituted and
// returned to the original order.
void cholesky_null_vector(double* const* L, int m, int r, const int* perm, double* w, double* v) {
  for (int i = 0; i < m; ++i) w[i] = 0;
  w[r] = 1;
  for (int i = r - 1; i >= 0; --i) {
    double sum = -L[r][i];
    for (int j = i + 1; j < r; ++j) sum -= L[j][i] * w[j];
    w[i] = sum / L[i][i];
  }
  for (int i = 0; i < m; ++i) v[perm[i]] = w[i];
}

// --- the working storage of a Gauss–Newton block ----------------------------------------------

struct Storage {
  bool dense = false;
  int nu = 0, nc = 0;
  double* FD = nullptr;    // F (nc), then D (nu)
  double** rows = nullptr; // dense: nu rows of Jᵀ, then nc rows of A
  int* pivot = nullptr;    // dense: the pivot permutation
  double* work = nullptr;  // y, then the solve's scratch (2 nc)
  int* counted = nullptr;  // the constraint place of each counted row
  double* jval = nullptr;  // the Jacobian's entries, by the block's columns
  int* nz = nullptr;       // dense: the rows of one Jᵀ row that are not 0
  double* history = nullptr;  // r of each pass

  bool allocate(const Block& b, int passes) {
    nu = b.nu;
    nc = b.nc;
    const size_t entries = static_cast<size_t>(b.col_start[nc]);
    FD = work_array<double>(static_cast<size_t>(nc) + nu);
    work = work_array<double>(2 * static_cast<size_t>(nc));
    counted = work_array<int>(nc);
    jval = work_array<double>(entries);
    history = work_array<double>(passes > 0 ? passes : 1);
    bool ok = FD && work && counted && jval && history;
    if (dense && ok) {
      pivot = work_array<int>(nc);
      nz = work_array<int>(nc);
      rows = work_array<double*>(static_cast<size_t>(nu) + nc);
      ok = pivot && nz && rows;
      if (rows) {
        for (int i = 0; i < nu + nc; ++i) rows[i] = nullptr;
        for (int i = 0; ok && i < nu + nc; ++i) ok = (rows[i] = work_array<double>(nc)) != nullptr;
      }
    }
    return ok;
  }
  void release() {
    if (rows) {
      for (int i = 0; i < nu + nc; ++i) work_free(rows[i]);
      work_free(rows);
    }
    for (void* p : {static_cast<void*>(FD), static_cast<void*>(pivot), static_cast<void*>(work),
                    static_cast<void*>(counted), static_cast<void*>(jval), static_cast<void*>(nz),
                    static_cast<void*>(history)})
      work_free(p);
    *this = Storage{};
  }
  double* F() const { return FD; }
  double* D() const { return FD + nc; }
  double** JT() const { return rows; }
  double** A() const { return rows + nu; }
};

class Storage_scope {
 public:
  explicit Storage_scope(Storage& s) : s_(s) {}
  ~Storage_scope() { s_.release(); }
  Storage_scope(const Storage_scope&) = delete;
  Storage_scope& operator=(const Storage_scope&) = delete;

 private:
  Storage& s_;
};

// Sets the conflict flag of every constraint whose null-vector entry is not
// negligible.
void flag_null_vector(const Block& b, const Storage& st, int m, const double* v, double tol) {
  for (int k = 0; k < m; ++k)
    if (std::fabs(v[k]) >= tol) b.con[st.counted[k]]->mflg |= DBmark_scratch;
}

// --- Gauss–Newton ---------------------------------------------------------------------------------

class Gauss_newton {
 public:
  Gauss_newton(const Block& b, const Setting& s) : b_(b), s_(s) {}
  Outcome run();

 private:
  // The residuals of the equations that have one now; their largest size.
  double residuals(int* m);
  // The rows of J, each with its residual scaled to a largest entry of 1;
  // false when the user interrupted.
  bool jacobian(int m);
  // The rank of the factor of J·Jᵀ; -1 when memory ran out.
  int factor(int m);
  // The minimum-norm step into D; false when memory ran out.
  bool step(int m);
  // The null vector of the first dependent row flags its equations; false
  // when memory ran out.
  bool flag_conflicts(int m, int rank);

  const Block& b_;
  const Setting& s_;
  Storage st_;
  Sparse_factor sparse_;
  long polls_ = 0;
};

double Gauss_newton::residuals(int* m) {
  double r = 0;
  *m = 0;
  for (int i = 0; i < b_.nc; ++i) {
    bool counted = false;
    const double f = residual_value(b_.con[i], s_, &counted);
    if (!counted) continue;
    st_.counted[*m] = i;
    st_.F()[(*m)++] = f;
    if (!(std::fabs(f) <= r)) r = std::fabs(f);  // a NaN is never small
  }
  return r;
}

bool Gauss_newton::jacobian(int m) {
  double* F = st_.F();
  for (int k = 0; k < m; ++k) {
    const int i = st_.counted[k];
    Genobj* e = DBconstraint_residual(b_.con[i]);
    double big = 0;
    for (int p = b_.col_start[i]; p < b_.col_start[i + 1]; ++p) {
      if ((++polls_ & 3) == 0 && EIpause_pending()) return false;
      const double j = e ? DBderiv(e, b_.var[b_.cols[p]]) : 0;
      st_.jval[p] = j;
      big = std::max(big, std::fabs(j));
    }
    if (big != 0) {
      F[k] /= big;
      for (int p = b_.col_start[i]; p < b_.col_start[i + 1]; ++p) st_.jval[p] /= big;
    }
  }
  return true;
}

int Gauss_newton::factor(int m) {
  if (!st_.dense) return sparse_.factor(b_.nu, m, st_.counted, b_.col_start, b_.cols, st_.jval);
  double** JT = st_.JT();
  double** A = st_.A();
  for (int u = 0; u < b_.nu; ++u) std::fill(JT[u], JT[u] + m, 0.0);
  for (int k = 0; k < m; ++k) {
    const int i = st_.counted[k];
    for (int p = b_.col_start[i]; p < b_.col_start[i + 1]; ++p) JT[b_.cols[p]][k] = st_.jval[p];
  }
  // A = J·Jᵀ: the upper triangle over each variable's non-zero entries, then
  // mirrored.
  for (int k = 0; k < m; ++k) std::fill(A[k], A[k] + m, 0.0);
  for (int u = 0; u < b_.nu; ++u) {
    const double* ju = JT[u];
    int n = 0;
    for (int k = 0; k < m; ++k)
      if (ju[k] != 0) st_.nz[n++] = k;
    for (int x = 0; x < n; ++x) {
      double* ax = A[st_.nz[x]];
      const double jx = ju[st_.nz[x]];
      for (int y = x; y < n; ++y) ax[st_.nz[y]] += jx * ju[st_.nz[y]];
    }
  }
  for (int k = 0; k < m; ++k)
    for (int l = k + 1; l < m; ++l) A[l][k] = A[k][l];
  return pivoted_cholesky(A, m, st_.pivot);
}

bool Gauss_newton::step(int m) {
  double* D = st_.D();
  if (!st_.dense) return sparse_.solve(st_.F(), D);
  double* y = st_.work;
  cholesky_solve(st_.A(), m, st_.pivot, st_.F(), st_.work + b_.nc, y);
  double** JT = st_.JT();
  for (int u = 0; u < b_.nu; ++u) {
    double sum = 0;
    for (int k = 0; k < m; ++k) sum += JT[u][k] * y[k];
    D[u] = sum;
  }
  return true;
}

bool Gauss_newton::flag_conflicts(int m, int rank) {
  double* v = st_.work;
  if (st_.dense) cholesky_null_vector(st_.A(), m, rank, st_.pivot, st_.work + b_.nc, v);
  else if (!sparse_.null_vector(v)) return false;
  flag_null_vector(b_, st_, m, v, s_.tol);
  return true;
}

Outcome Gauss_newton::run() {
  const int nu = b_.nu, nc = b_.nc;
  const long rows = static_cast<long>(nu) + nc;
  Outcome out;
  out.code = DBno_solution;
  st_.dense = nc <= mod().dense_max && rows <= dense_row_limit;
  if (!st_.dense && rows > mod().row_limit) {
    EIwarning(113);
    return out;
  }
  Storage_scope scope(st_);
  if (!st_.allocate(b_, s_.max_iters)) {
    out.out_of_memory = true;
    return out;
  }
  if (mod().initial_perturbation) {
    DBinvalidate_dependents();
    perturb(b_.var, nu);
  }

  int result = DBno_solution;
  int restarts_left = max_restarts;
  bool restart_tried = false;  // since the last complete factor
  bool restart_pass = false;
  int passes = 0;
  for (int pass = 0; pass < s_.max_iters; ++pass) {
    if (EIpause_pending()) {
      result = DBinterrupted;
      break;
    }
    EIprogress_step();
    DBclear_math_domain_error();
    int m = 0;
    const double r = residuals(&m);
    // The independence check gives up on a perturbed system that diverges.
    if (DBcheck_delta() != 0 && !restart_pass && passes > 0 && r > st_.history[passes - 1] && r > 0.1 &&
        ++mod().divergence_count >= 2) {
      result = DBno_solution;
      break;
    }
    restart_pass = false;
    st_.history[passes++] = r;
    if (r <= s_.tol) {
      result = DBsolved;
      for (int u = 0; u < nu; ++u)
        if (!std::isfinite(b_.var[u]->value)) result = DBno_solution;
      break;
    }
    if (!jacobian(m)) {
      result = DBinterrupted;
      break;
    }
    const int rank = factor(m);
    if (rank < 0) {
      out.out_of_memory = true;
      break;
    }
    if (rank == m) {
      if (!step(m)) {
        out.out_of_memory = true;
        break;
      }
      restart_tried = false;
      for (int u = 0; u < nu; ++u) b_.var[u]->value -= limited(b_.var[u], st_.D()[u], s_.bound);
      DBinvalidate_dependents();
      if (mod().step_hook) mod().step_hook(b_.d);
      continue;
    }
    // Singular: one restart from a perturbed start, unless one was tried
    // since the last complete factor or none is left; then the null vector
    // names the equations that depend on each other.
    if (restart_tried || restarts_left == 0) {
      if (!flag_conflicts(m, rank)) {
        out.out_of_memory = true;
      } else {
        result = DBover_constrained;
        out.flagged = true;
      }
      break;
    }
    --restarts_left;
    restart_tried = true;
    restart_pass = true;
    perturb(b_.var, nu);
    DBinvalidate_dependents();
  }
  if (result != DBinterrupted && DBmath_domain_error()) result = DBno_solution;
  if (out.out_of_memory) result = DBno_solution;
  out.code = result;
  return out;
}

}  // namespace

// --- shared ----------------------------------------------------------------------------------

void perturb(Param* const* vars, int n) {
  DBsolver_seed(0);
  for (int i = 0; i < n; ++i) {
    const int g = DBsolver_random();
    const double amount = 0.1 + (g & 0x3FFF) / 160000.0;
    vars[i]->value += (DBsolver_random() & 1) ? amount : -amount;
  }
}

Outcome solve_block(const Block& b) {
  Setting s = setting_of(b.d);
  Outcome out;
  if (b.nc == 0) return out;
  if (b.nu == 0) {
    for (int i = 0; i < b.nc && out.code == DBsolved; ++i)
      if (DBconstraint_residual(b.con[i])) out.code = DBover_constrained;
    return out;
  }
  if (b.nc == 1 && b.nu == 1) {
    out.code = one_variable(b.d, b.con[0], b.var[0], s);
    return out;
  }
  return Gauss_newton(b, s).run();
}

}  // namespace fwsolve
