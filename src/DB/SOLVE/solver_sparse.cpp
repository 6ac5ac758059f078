// The sparse path of large blocks: J·Jᵀ is formed sparse and factored by a
// sparse LDLᵀ in a fill-reducing (minimum degree) order; the step is
// refined once against J itself.
//
// J·Jᵀ squares the condition of J. For a long structure closed at both ends
// (a strip of triangles between two fixed points) the condition of J grows
// as the square of its length, so the factor's step alone loses digits as
// the fourth power: about 2·10⁻⁶ of the step at 2,000 links. One
// refinement, y += (J·Jᵀ)⁻¹·(F − J·(Jᵀ·y)), with the residual taken through
// J and Jᵀ apart, brings the step back to within 10⁻¹⁰ of a QR of Jᵀ,
// which costs thousands of times more to factor here.
//
// The rank: a block whose equations depend on each other makes J·Jᵀ
// singular, and its LDLᵀ then has a pivot at rounding level, which the
// threshold of the dense factor (1e-10 on rows scaled to a largest entry of
// 1) catches; a merely long structure keeps its pivots many orders above
// it. The null vector of the first such pivot, L⁻ᵀ·e_k in the factor's
// order, names the equations in conflict as the dense factor's does.
#include <Eigen/OrderingMethods>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "DB/SOLVE/solver_impl.h"

namespace fwsolve {
namespace {

constexpr double pivot_min = 1e-10;

}  // namespace

using Sparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

struct Sparse_factor::Impl {
  Sparse JT;  // the variables some counted row reaches × the counted rows
  Sparse A;   // J·Jᵀ
  Eigen::SimplicialLDLT<Sparse, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt;
  std::vector<Eigen::Triplet<double, int>> triplets;
  std::vector<int> var_place;  // block column -> row of JT, -1 when no counted row reaches it
  int vars = 0;                // rows of JT
  std::vector<int> pattern;    // the rows the analysis was made for
  int m = 0, rank = 0;
  bool analysed = false;
};

Sparse_factor::Sparse_factor() : impl_(nullptr) {}
Sparse_factor::~Sparse_factor() { delete impl_; }

int Sparse_factor::factor(int nu, int m, const int* rows, const int* col_start, const int* cols, const double* vals) {
  try {
    if (!impl_) impl_ = new Impl;
    Impl& f = *impl_;
    f.m = m;
    // Only the variables some counted row reaches take part: one that only
    // a satisfied inequality uses gets no step.
    f.var_place.assign(static_cast<size_t>(nu), -1);
    f.vars = 0;
    f.triplets.clear();
    std::vector<int> pattern(rows, rows + m);
    for (int k = 0; k < m; ++k) {
      const int i = rows[k];
      for (int p = col_start[i]; p < col_start[i + 1]; ++p) {
        int& place = f.var_place[static_cast<size_t>(cols[p])];
        if (place < 0) place = f.vars++;
        f.triplets.emplace_back(place, k, vals[p]);
      }
    }
    f.JT.resize(f.vars, m);
    f.JT.setFromTriplets(f.triplets.begin(), f.triplets.end());
    f.A = Sparse(f.JT.transpose()) * f.JT;
    f.A.makeCompressed();
    // The pattern stays from pass to pass while the same rows count: the
    // order and the symbolic factor are worked out once for it.
    if (!f.analysed || pattern != f.pattern) {
      f.ldlt.analyzePattern(f.A);
      f.pattern.swap(pattern);
      f.analysed = true;
    }
    f.ldlt.factorize(f.A);
    // An exact zero pivot stops the factor there; the pivots up to it are
    // sound either way.
    const Eigen::VectorXd& D = f.ldlt.vectorD();
    f.rank = m;
    for (int k = 0; k < m; ++k)
      if (!(std::fabs(D[k]) >= pivot_min)) {
        f.rank = k;
        break;
      }
    return f.rank;
  } catch (const std::bad_alloc&) {
    delete impl_;
    impl_ = nullptr;
    return -1;
  }
}

bool Sparse_factor::solve(const double* F, double* D) {
  if (!impl_) return false;
  try {
    Impl& f = *impl_;
    Eigen::Map<const Eigen::VectorXd> rhs(F, f.m);
    Eigen::VectorXd y = f.ldlt.solve(rhs);
    Eigen::VectorXd residual = rhs - f.JT.transpose() * (f.JT * y);
    y += f.ldlt.solve(residual);
    Eigen::VectorXd step = f.JT * y;
    for (size_t u = 0; u < f.var_place.size(); ++u) {
      const int place = f.var_place[u];
      D[u] = place < 0 ? 0 : step[place];
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool Sparse_factor::null_vector(double* v) {
  if (!impl_) return false;
  try {
    Impl& f = *impl_;
    const int m = f.m, k = f.rank;
    if (k >= m) return false;
    // Lᵀ·w = e_k over the rows the factor completed, backwards by columns.
    const Sparse& L = f.ldlt.matrixL().nestedExpression();
    Eigen::VectorXd w = Eigen::VectorXd::Zero(m);
    w[k] = 1;
    for (int i = k - 1; i >= 0; --i) {
      double sum = 0;
      for (Sparse::InnerIterator it(L, i); it; ++it)
        if (it.row() > i && it.row() <= k) sum += it.value() * w[it.row()];
      w[i] = -sum;
    }
    const auto& perm = f.ldlt.permutationP().indices();
    for (int i = 0; i < m; ++i) v[i] = w[perm[i]];
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace fwsolve
