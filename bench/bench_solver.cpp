// Solving whole drawings of three families, built through the database as a
// user's drawing would be (construction lines, points at their crossings
// and on them, dimensions, fixed points; recalc and substitution on), from a
// start moved by up to 0.2 in every free coordinate. Only DBsolve_drawing
// is timed; its result must be 0.
//
//   rects/N  N independent rectangles: corner 0 fixed, the sides on
//            horizontal and vertical construction lines (the corners at
//            their crossings), width 3 and height 2 held by horizontal and
//            vertical distance dimensions between corners.
//   chain/N  an open chain of N links from a fixed point, each held by a
//            point-to-point distance of 1 and lying on a horizontal (even
//            links) or vertical (odd links) construction line through its
//            start.
//   strip/N  a zigzag strip of triangles P0..PN, Pi at (i, 0.8·(i mod 2)),
//            P0 and PN fixed, every link and every diagonal over one point
//            but the last held by a distance: one coupled block of 2(N−1)
//            unknowns.
//
// Counters: the free variables (unknowns) and active constraints the solver
// sees, and the result code.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/CELEM/intersect.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"

namespace {

struct Sketch {
  Drawing* d = nullptr;
  std::mt19937 rng{2024};
  std::vector<Param*> moved;  // the free coordinates, in the order they were moved
  std::vector<double> start;  // their values at the perturbed start

  Sketch() {
    d = DBnew_drawing();
    DBset_active_drawing(d);
  }
  ~Sketch() {
    DBset_active_drawing(nullptr);
    DBfree_drawing(d);
  }
  Sketch(const Sketch&) = delete;
  Sketch& operator=(const Sketch&) = delete;

  Char_pt* point(double x, double y) { return DBcreate_cpt(d, x, y); }
  // A construction line at a position (the point it is drawn through is
  // only read).
  Cline* hline(double y) {
    Char_pt at{};
    Param py{};
    py.value = y;
    at.yparam = &py;
    Cline* l = DBnew_hcline(d, &at);
    DBinsert(d, l);
    return l;
  }
  Cline* vline(double x) {
    Char_pt at{};
    Param px{};
    px.value = x;
    at.xparam = &px;
    Cline* l = DBnew_vcline(d, &at);
    DBinsert(d, l);
    return l;
  }
  // A line through a point of the drawing, with the point on it.
  Cline* line_through(Char_pt* p, bool horizontal) {
    Cline* l = horizontal ? static_cast<Cline*>(DBnew_hcline(d, p)) : static_cast<Cline*>(DBnew_vcline(d, p));
    DBinsert(d, l);
    on(p, l);
    return l;
  }
  void on(Char_pt* p, Genobj* element) { DBlink_constraint(d, DBmake_thru_constraint(d, element, p)); }
  void dimension(int type, Char_pt* a, Char_pt* b, double value) {
    Param* v = DBnew_param(DBdim_value, DBparam_constant, value, d);
    DBlink_constraint(d, DBmake_dimension_constraint(type, d, a, b, nullptr, v));
  }
  void fix(Char_pt* p) { p->fixed_point = 1; }

  // Freezes what the fixed points hold, then moves every free coordinate.
  void finish() {
    DBpropagate_freeze(d);
    std::uniform_real_distribution<double> offset(-0.2, 0.2);
    for (Genobj* g = d->params; g; g = g->next) {
      auto* p = static_cast<Param*>(g);
      const bool coordinate = p->kind == DBxcoordinate || p->kind == DBycoordinate;
      if (coordinate && DBparam_is_free(p) && !p->defining_expression) {
        p->value += offset(rng);
        moved.push_back(p);
        start.push_back(p->value);
      }
    }
  }
  void restart() {
    for (size_t i = 0; i < moved.size(); ++i) moved[i]->value = start[i];
    DBinvalidate_dependents();
  }

  long unknowns() const {
    long n = 0;
    for (Genobj* g = d->params; g; g = g->next)
      n += DBparam_is_free(static_cast<Param*>(g)) && !static_cast<Param*>(g)->defining_expression;
    return n;
  }
  long constraints() const {
    long n = 0;
    for (Genobj* g = d->constraints; g; g = g->next) {
      auto* c = static_cast<Constraint*>(g);
      n += c->residual && !c->substituted_param && c->constr_type != DBpost_solve_constr &&
           (c->chg & DBchg_freeze_mask) == 0;
    }
    return n;
  }
};

void build_rects(Sketch& s, long n) {
  for (long i = 0; i < n; ++i) {
    const double x = 5.0 * static_cast<double>(i % 1000), y = 4.0 * static_cast<double>(i / 1000);
    Cline* bottom = s.hline(y);
    Cline* top = s.hline(y + 2);
    Cline* left = s.vline(x);
    Cline* right = s.vline(x + 3);
    Char_pt* c0 = DBcpt_at_intersection(s.d, bottom, left, x, y);
    Char_pt* c1 = DBcpt_at_intersection(s.d, bottom, right, x + 3, y);
    DBcpt_at_intersection(s.d, top, right, x + 3, y + 2);
    Char_pt* c3 = DBcpt_at_intersection(s.d, top, left, x, y + 2);
    s.fix(c0);
    s.dimension(DBhor_dim_constr, c0, c1, 3);
    s.dimension(DBver_dim_constr, c0, c3, 2);
  }
}

void build_chain(Sketch& s, long n) {
  Char_pt* p = s.point(0, 0);
  s.fix(p);
  double x = 0, y = 0;
  for (long i = 0; i < n; ++i) {
    const bool horizontal = i % 2 == 0;
    Cline* l = s.line_through(p, horizontal);
    (horizontal ? x : y) += 1;
    Char_pt* q = s.point(x, y);
    s.on(q, l);
    s.dimension(DBptp_dim_constr, p, q, 1);
    p = q;
  }
}

void build_strip(Sketch& s, long n) {
  std::vector<Char_pt*> p;
  for (long i = 0; i <= n; ++i) p.push_back(s.point(static_cast<double>(i), 0.8 * static_cast<double>(i % 2)));
  s.fix(p.front());
  s.fix(p.back());
  auto length = [&](long a, long b) {
    const double dx = static_cast<double>(b - a), dy = 0.8 * static_cast<double>(b % 2 - a % 2);
    return std::hypot(dx, dy);
  };
  for (long i = 0; i < n; ++i) s.dimension(DBptp_dim_constr, p[i], p[i + 1], length(i, i + 1));
  for (long i = 0; i + 2 < n; ++i) s.dimension(DBptp_dim_constr, p[i], p[i + 2], length(i, i + 2));
}

void run(benchmark::State& state, void (*build)(Sketch&, long)) {
  Sketch s;
  build(s, state.range(0));
  s.finish();
  int result = -1;
  for (auto _ : state) {
    state.PauseTiming();
    s.restart();
    state.ResumeTiming();
    result = DBsolve_drawing(s.d);
  }
  state.counters["unknowns"] = static_cast<double>(s.unknowns());
  state.counters["constraints"] = static_cast<double>(s.constraints());
  state.counters["result"] = result;
  if (result != DBsolved) state.SkipWithError("the solve did not succeed");
}

void BM_rects(benchmark::State& state) { run(state, build_rects); }
void BM_chain(benchmark::State& state) { run(state, build_chain); }
void BM_strip(benchmark::State& state) { run(state, build_strip); }

BENCHMARK(BM_rects)->Name("rects")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chain)->Name("chain")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strip)->Name("strip")->Arg(101)->Arg(1001)->Arg(2001)->Unit(benchmark::kMillisecond);

}  // namespace
