// The system level of the solver: the decomposition of a system into
// independent blocks, solving them in dependency order, the re-evaluation of
// the dependent parameters, the post-solve geometry check, undo and restore;
// and the conflict marking, which shares the graph.
//
// The graph is kept in flat arrays: constraints and free variables are
// numbered in list order, edges are offset tables both ways. The maximum
// matching augments along shortest paths in phases (a breadth-first layering,
// then depth-first searches along it); the under-determined part grows from
// the unmatched variables along matched edges; the rest splits into strongly
// connected components (index and low-link). Every search keeps its own
// stack: a chain of a hundred thousand equations is an ordinary drawing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "DB/CONSTRNT/constr_types.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/solver_impl.h"
#include "DB/context.h"
#include "DB/genobj.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "DB/lists.h"

namespace fwsolve {

// --- module state and working storage ----------------------------------------------

Module& mod() {
  static Module m;
  return m;
}

void* work_alloc(size_t bytes) {
  void* p = EIalloc(bytes);
  if (p) ++mod().blocks_live;
  return p;
}

void work_free(void* block) {
  if (!block) return;
  EIfree(block);
  --mod().blocks_live;
}

Active_drawing::Active_drawing(Drawing* d) : was_(DBctx().active_drawing) { DBctx().active_drawing = d; }
Active_drawing::~Active_drawing() { DBctx().active_drawing = was_; }

bool is_free(const Param* p) {
  return p->type == DBparam && p->state == DBparam_variable && (p->chg & DBchg_freeze_mask) == 0 &&
         !p->defining_expression;
}

bool is_active(const Constraint* c) {
  return c->type == DBconstraint && c->residual && !c->substituted_param && c->constr_type != DBpost_solve_constr &&
         (c->chg & DBchg_freeze_mask) == 0;
}

namespace {

constexpr int none = -1;

bool is_outside_type(int t) { return t == DBgreater_than_constr || t == DBless_than_constr || t == DBif_constr; }

// --- the graph -----------------------------------------------------------------------------

uint64_t g_walk_stamp = 0;
std::vector<Genobj*> g_walk_stack;
std::vector<Genobj*> g_tree_stack;

// A residual of the program's own templates is a small tree over
// parameters: it is walked here without the general walk's set of the
// nodes seen, up to this many nodes; a larger one, or one that reads a
// spline, takes the general walk.
constexpr int small_tree = 64;

// Calls `fn` on the place of every variable of the graph that `root`
// reaches: through expression arguments, and through the definitions of
// dependent parameters that are not frozen (a frozen one is its own value).
template <class Fn>
void reach_variables(Genobj* root, Fn&& fn) {
  const uint64_t stamp = ++g_walk_stamp;
  std::vector<Genobj*>& pending = g_walk_stack;  // trees still to walk: the root, then definitions
  pending.clear();
  pending.push_back(root);
  auto visit = [&](Param* p) {
    if (p->solver.walk_stamp == stamp) return;
    p->solver.walk_stamp = stamp;
    if (p->mflg & DBparam_in_system) fn(p->solver.index);
    else if (p->defining_expression && (p->chg & DBchg_freeze_mask) == 0) pending.push_back(p->defining_expression);
  };
  std::vector<Genobj*>& stack = g_tree_stack;
  while (!pending.empty()) {
    Genobj* tree = pending.back();
    pending.pop_back();
    stack.assign(1, tree);
    bool general = false;
    for (int nodes = 0; !stack.empty() && !general;) {
      Genobj* g = stack.back();
      stack.pop_back();
      if (!g) continue;
      if (g->type == DBparam) {
        visit(static_cast<Param*>(g));
      } else if (g->type == DBexpression) {
        auto* e = static_cast<Expression*>(g);
        if (++nodes > small_tree || e->arg_count < 0 || e->arg_count > 16) {
          general = true;
          break;
        }
        for (int i = e->arg_count; i-- > 0;) {
          Genobj* a = e->args()[i];
          if (a && a->type == DBspline) general = true;
          else if (a && (a->type == DBparam || a->type == DBexpression)) stack.push_back(a);
        }
      }
    }
    // What the small walk visited is stamped: the general walk passes it by.
    if (general) DBfor_each_param(tree, visit);
  }
}

struct Graph {
  std::vector<Param*> var;
  std::vector<Constraint*> con;
  std::vector<char> outside;             // per constraint: takes no part in the matching
  std::vector<int> cv_start{0}, cv;      // constraint -> its variables, ascending
  std::vector<int> vc_start, vc;         // variable -> the constraints using it
  std::vector<int> mate_c, mate_v;       // the matching, none when unmatched
  long counted = 0;                      // constraints that take part

  Graph() = default;
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;
  ~Graph() { release(); }
  // The variables leave the system (another may be gathered after).
  void release() {
    for (Param* p : var) p->mflg &= ~DBparam_in_system;
    var.clear();
  }

  int nc() const { return static_cast<int>(con.size()); }
  int nv() const { return static_cast<int>(var.size()); }

  void add_variable(Param* p) {
    if (p->mflg & DBparam_in_system) return;  // listed twice
    p->mflg |= DBparam_in_system;
    p->solver.index = static_cast<int32_t>(var.size());
    var.push_back(p);
  }

  void add_constraint(Constraint* c, bool out) {
    con.push_back(c);
    outside.push_back(out);
    if (!out) ++counted;
    const size_t first = cv.size();
    reach_variables(c->residual, [&](int v) { cv.push_back(v); });
    std::sort(cv.begin() + static_cast<long>(first), cv.end());
    cv_start.push_back(static_cast<int>(cv.size()));
  }

  // The reverse edges.
  void finish() {
    vc_start.assign(static_cast<size_t>(nv()) + 1, 0);
    for (int v : cv) ++vc_start[static_cast<size_t>(v) + 1];
    for (int v = 0; v < nv(); ++v) vc_start[v + 1] += vc_start[v];
    vc.resize(cv.size());
    std::vector<int> fill(vc_start.begin(), vc_start.end() - 1);
    for (int c = 0; c < nc(); ++c)
      for (int p = cv_start[c]; p < cv_start[c + 1]; ++p) vc[fill[cv[p]]++] = c;
  }

  // A maximum matching between the constraints that take part and the
  // variables; returns its size.
  long match() {
    mate_c.assign(con.size(), none);
    mate_v.assign(var.size(), none);
    long size = 0;
    // A first pass takes the obvious pairs; the phases find the rest.
    for (int c = 0; c < nc(); ++c) {
      if (outside[c]) continue;
      for (int p = cv_start[c]; p < cv_start[c + 1]; ++p)
        if (mate_v[cv[p]] == none) {
          mate_c[c] = cv[p];
          mate_v[cv[p]] = c;
          ++size;
          break;
        }
    }
    if (size == counted) return size;
    constexpr int unreached = 1 << 30;
    std::vector<int> level(con.size());
    std::vector<int> queue;
    std::vector<int> next_edge(con.size());
    std::vector<int> stack;
    for (;;) {
      // Layers from the unmatched constraints, up to the first layer that
      // reaches an unmatched variable.
      queue.clear();
      for (int c = 0; c < nc(); ++c) {
        level[c] = unreached;
        if (!outside[c] && mate_c[c] == none) {
          level[c] = 0;
          queue.push_back(c);
        }
      }
      int found_at = unreached;
      for (size_t head = 0; head < queue.size(); ++head) {
        const int c = queue[head];
        if (level[c] >= found_at) break;
        for (int p = cv_start[c]; p < cv_start[c + 1]; ++p) {
          const int owner = mate_v[cv[p]];
          if (owner == none) found_at = std::min(found_at, level[c] + 1);
          else if (level[owner] == unreached) {
            level[owner] = level[c] + 1;
            queue.push_back(owner);
          }
        }
      }
      if (found_at == unreached) break;
      // Disjoint shortest augmenting paths, depth first along the layers.
      long grown = 0;
      for (int c = 0; c < nc(); ++c) next_edge[c] = cv_start[c];
      for (int start = 0; start < nc(); ++start) {
        if (outside[start] || mate_c[start] != none || level[start] != 0) continue;
        stack.assign(1, start);
        while (!stack.empty()) {
          const int c = stack.back();
          if (next_edge[c] == cv_start[c + 1]) {
            level[c] = unreached;  // a dead end for the rest of the phase
            stack.pop_back();
            continue;
          }
          const int v = cv[next_edge[c]++];
          const int owner = mate_v[v];
          if (owner == none) {
            if (level[c] + 1 != found_at) continue;
            // Flip the path: each constraint on the stack takes the variable
            // that led on from it.
            int take = v;
            for (size_t i = stack.size(); i-- > 0;) {
              const int ci = stack[i];
              const int had = mate_c[ci];
              mate_c[ci] = take;
              mate_v[take] = ci;
              take = had;
            }
            ++grown;
            stack.clear();
          } else if (level[owner] == level[c] + 1) {
            stack.push_back(owner);
          }
        }
      }
      if (grown == 0) break;
      size += grown;
    }
    return size;
  }
};

// --- decomposition ----------------------------------------------------------------------------

// The blocks in the order they are solved: block b holds the constraints
// con_of[con_start[b] ..] and the variables var_of[var_start[b] ..], each in
// list order.
struct Blocks {
  std::vector<int> con_start{0}, con_of;
  std::vector<int> var_start{0}, var_of;
  int count() const { return static_cast<int>(con_start.size()) - 1; }
  void emit(std::vector<int>& cs, std::vector<int>& vs) {
    std::sort(cs.begin(), cs.end());
    std::sort(vs.begin(), vs.end());
    con_of.insert(con_of.end(), cs.begin(), cs.end());
    var_of.insert(var_of.end(), vs.begin(), vs.end());
    con_start.push_back(static_cast<int>(con_of.size()));
    var_start.push_back(static_cast<int>(var_of.size()));
  }
  // Emission order reversed: each new block went to the head of the list.
  void reverse() {
    Blocks r;
    for (int b = count(); b-- > 0;) {
      r.con_of.insert(r.con_of.end(), con_of.begin() + con_start[b], con_of.begin() + con_start[b + 1]);
      r.var_of.insert(r.var_of.end(), var_of.begin() + var_start[b], var_of.begin() + var_start[b + 1]);
      r.con_start.push_back(static_cast<int>(r.con_of.size()));
      r.var_start.push_back(static_cast<int>(r.var_of.size()));
    }
    *this = std::move(r);
  }
};

// Splits the matched graph into blocks. False when the equations cannot all
// be matched with distinct free variables.
bool decompose(Graph& g, Blocks& blocks) {
  if (g.match() != g.counted) return false;
  const int nc = g.nc(), nv = g.nv();

  // The under-determined part: from the unmatched variables, every
  // constraint that uses a marked variable, and the variable it is matched
  // to. The constraints outside the matching are in it from the start.
  std::vector<char> mark_c(g.outside.begin(), g.outside.end());
  std::vector<char> mark_v(static_cast<size_t>(nv), 0);
  std::vector<int> queue;
  for (int v = 0; v < nv; ++v)
    if (g.mate_v[v] == none) {
      mark_v[v] = 1;
      queue.push_back(v);
    }
  for (size_t head = 0; head < queue.size(); ++head) {
    const int v = queue[head];
    for (int p = g.vc_start[v]; p < g.vc_start[v + 1]; ++p) {
      const int c = g.vc[p];
      if (mark_c[c]) continue;
      mark_c[c] = 1;
      const int w = g.mate_c[c];
      if (w != none && !mark_v[w]) {
        mark_v[w] = 1;
        queue.push_back(w);
      }
    }
  }

  // Its connected components, each from a constraint.
  std::vector<char> seen_c(static_cast<size_t>(nc), 0), seen_v(static_cast<size_t>(nv), 0);
  std::vector<int> cs, vs;
  for (int start = 0; start < nc; ++start) {
    if (!mark_c[start] || seen_c[start]) continue;
    cs.assign(1, start);
    vs.clear();
    seen_c[start] = 1;
    // cs and vs are the queue: constraints and variables in the order met.
    size_t hc = 0, hv = 0;
    while (hc < cs.size() || hv < vs.size()) {
      if (hc < cs.size()) {
        const int c = cs[hc++];
        for (int p = g.cv_start[c]; p < g.cv_start[c + 1]; ++p) {
          const int v = g.cv[p];
          if (mark_v[v] && !seen_v[v]) {
            seen_v[v] = 1;
            vs.push_back(v);
          }
        }
      } else {
        const int v = vs[hv++];
        for (int p = g.vc_start[v]; p < g.vc_start[v + 1]; ++p) {
          const int c = g.vc[p];
          if (mark_c[c] && !seen_c[c]) {
            seen_c[c] = 1;
            cs.push_back(c);
          }
        }
      }
    }
    blocks.emit(cs, vs);
  }

  // The perfectly matched rest: c leads to every constraint that uses the
  // variable matched to c; its strongly connected components are blocks,
  // each complete before any block that leads to it.
  std::vector<int> index(static_cast<size_t>(nc), none), low(static_cast<size_t>(nc), 0);
  std::vector<int> edge(static_cast<size_t>(nc), 0);
  std::vector<char> on_stack(static_cast<size_t>(nc), 0);
  std::vector<int> component, calls;
  int counter = 0;
  for (int root = 0; root < nc; ++root) {
    if (mark_c[root] || index[root] != none) continue;
    calls.assign(1, root);
    index[root] = low[root] = counter++;
    edge[root] = g.vc_start[g.mate_c[root]];
    component.push_back(root);
    on_stack[root] = 1;
    while (!calls.empty()) {
      const int c = calls.back();
      const int w = g.mate_c[c];
      if (edge[c] < g.vc_start[w + 1]) {
        const int next = g.vc[edge[c]++];
        if (mark_c[next]) continue;
        if (index[next] == none) {
          index[next] = low[next] = counter++;
          edge[next] = g.vc_start[g.mate_c[next]];
          component.push_back(next);
          on_stack[next] = 1;
          calls.push_back(next);
        } else if (on_stack[next]) {
          low[c] = std::min(low[c], index[next]);
        }
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back()] = std::min(low[calls.back()], low[c]);
      if (low[c] != index[c]) continue;
      cs.clear();
      vs.clear();
      int member;
      do {
        member = component.back();
        component.pop_back();
        on_stack[member] = 0;
        cs.push_back(member);
        vs.push_back(g.mate_c[member]);
      } while (member != c);
      blocks.emit(cs, vs);
    }
  }
  blocks.reverse();
  return true;
}

// --- the pieces of a system solve -------------------------------------------------------------------

// Every dependent parameter evaluated afresh; false on a math domain error.
bool reevaluate(const std::vector<Param*>& dependents) {
  DBclear_math_domain_error();
  DBinvalidate_dependents();
  for (Param* p : dependents) DBeval(p);
  return !DBmath_domain_error();
}

double distance(Genobj* x1, Genobj* y1, Genobj* x2, Genobj* y2) {
  if (!x1 || !y1 || !x2 || !y2) return 0;
  return std::hypot(DBeval(x1) - DBeval(x2), DBeval(y1) - DBeval(y2));
}

// A variable some active constraint uses: it is in a block, and a solve
// that succeeds has solved every block.
bool in_a_block(const Graph& g, int v) { return g.vc_start[v + 1] > g.vc_start[v]; }

// Whether the solve could have changed the radius `r`: a variable of a
// block, or a dependent parameter whose definition reaches one or whose
// value the solve changed (its definition reads a constant a command set).
// Other radii keep their values, tiny or not: a small circle elsewhere is no
// reason to refuse this solve.
bool solve_reaches(const Graph& g, Param* r) {
  if (r->mflg & DBparam_in_system) return in_a_block(g, r->solver.index);
  if (!r->defining_expression || (r->chg & DBchg_freeze_mask) != 0) return false;
  if (r->value != r->saved_value) return true;
  bool reached = false;
  reach_variables(r->defining_expression, [&](int v) { reached = reached || in_a_block(g, v); });
  return reached;
}

// Radii this solve could change of at least 100 × tolerance, and angle
// dimensions whose arms are at least that long.
bool geometry_sound(Drawing* d, const Graph& g, const std::vector<Param*>& radii,
                    const std::vector<Constraint*>& angles) {
  const double least = 100 * d->settings.tolerance;
  for (Param* r : radii)
    if (r->value < least && solve_reaches(g, r)) return false;
  for (Constraint* c : angles) {
    if (!c->residual || c->residual->type != DBexpression) continue;
    auto* e = static_cast<Expression*>(c->residual);
    if (e->arg_count < 7) continue;
    Genobj** a = e->args();  // value, first arm point, vertex, second arm point
    if (distance(a[3], a[4], a[1], a[2]) < least || distance(a[3], a[4], a[5], a[6]) < least) return false;
  }
  return true;
}

class Running {
 public:
  Running() { ++mod().running; }
  ~Running() { --mod().running; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

// Solves the blocks in order. On the first failure the block's constraints
// get the conflict flag, unless a singular factor flagged its own.
Outcome solve_blocks(Drawing* d, const Graph& g, const Blocks& blocks) {
  std::vector<int> local(static_cast<size_t>(g.nv()), none);
  std::vector<Param*> vars;
  std::vector<Constraint*> cons;
  std::vector<int> col_start, cols;
  for (int b = 0; b < blocks.count(); ++b) {
    // Many small blocks make a long solve too: the Pause key is looked at
    // now and then between them as well.
    if ((b & 4095) == 4095 && EIpause_pending()) return Outcome{DBinterrupted};
    const int* bc = blocks.con_of.data() + blocks.con_start[b];
    const int nbc = blocks.con_start[b + 1] - blocks.con_start[b];
    const int* bv = blocks.var_of.data() + blocks.var_start[b];
    const int nbv = blocks.var_start[b + 1] - blocks.var_start[b];
    vars.clear();
    cons.clear();
    col_start.assign(1, 0);
    cols.clear();
    for (int j = 0; j < nbv; ++j) {
      local[bv[j]] = j;
      vars.push_back(g.var[bv[j]]);
    }
    for (int i = 0; i < nbc; ++i) {
      const int c = bc[i];
      cons.push_back(g.con[c]);
      for (int p = g.cv_start[c]; p < g.cv_start[c + 1]; ++p)
        if (local[g.cv[p]] != none) cols.push_back(local[g.cv[p]]);
      col_start.push_back(static_cast<int>(cols.size()));
    }
    for (int j = 0; j < nbv; ++j) local[bv[j]] = none;

    Block block;
    block.d = d;
    block.var = vars.data();
    block.nu = nbv;
    block.con = cons.data();
    block.nc = nbc;
    block.col_start = col_start.data();
    block.cols = cols.data();
    Outcome out = solve_block(block);
    if (out.code != DBsolved) {
      if (out.code != DBinterrupted && !out.flagged) {
        for (Constraint* c : cons) c->mflg |= DBmark_scratch;
        out.flagged = true;
      }
      return out;
    }
  }
  return Outcome{};
}

// Puts the values of a system solve back from their saved values unless
// the solve is kept: after a failure or a check, and when a raised failure
// leaves the solve half way.
class Restore_saved {
 public:
  Restore_saved(Param* const* params, long n) : params_(params), n_(n) {}
  ~Restore_saved() {
    if (keep_) return;
    for (long i = 0; i < n_; ++i) params_[i]->value = params_[i]->saved_value;
    DBinvalidate_dependents();
  }
  Restore_saved(const Restore_saved&) = delete;
  Restore_saved& operator=(const Restore_saved&) = delete;
  void keep() { keep_ = true; }

 private:
  Param* const* params_;
  long n_;
  bool keep_ = false;
};

}  // namespace

// --- the system solve ---------------------------------------------------------------------------------

struct System::Parts {
  Graph g;
  std::vector<Param*> dependents, radii;
  std::vector<Constraint*> angles;
};

System::System() : parts_(new Parts) {}
System::~System() { delete parts_; }

void System::add_param(Param* p) {
  p->saved_value = p->value;
  if (is_free(p)) parts_->g.add_variable(p);
  else if (p->defining_expression) parts_->dependents.push_back(p);
  if (p->kind == DBradius) parts_->radii.push_back(p);
}

void System::add_constraint(Constraint* c) {
  if (is_active(c)) parts_->g.add_constraint(c, is_outside_type(c->constr_type));
  if (c->type == DBconstraint && c->constr_type == DBang_dim_constr) parts_->angles.push_back(c);
}

Outcome System::solve(Drawing* d, Param* const* params, long nparams, bool check_only) {
  Module& m = mod();
  if (!FW_ASSERT(d != nullptr) || !FW_ASSERT(m.running == 0)) return Outcome{DBno_solution};
  Running running;
  Active_drawing active(d);
  Restore_saved restore(params, nparams);
  m.blocks_live = 0;

  Outcome out;
  Graph& g = parts_->g;
  g.finish();
  {
    Blocks blocks;
    if (!decompose(g, blocks)) {
      out.code = DBover_constrained;
    } else {
      DBinvalidate_dependents();
      out = solve_blocks(d, g, blocks);
      if (out.code == DBsolved && !reevaluate(parts_->dependents)) out.code = DBno_solution;
      if (out.code == DBsolved && !geometry_sound(d, g, parts_->radii, parts_->angles)) out.code = DBno_solution;
    }
  }
  g.release();

  if (out.code == DBsolved && !check_only) {
    restore.keep();
    // The solve's writes went past the undo layer: record them now, each
    // change from the value before the solve.
    if (DBundo_recording()) {
      for (long i = 0; i < nparams; ++i) {
        Param* p = params[i];
        if (p->state != DBparam_variable || p->value == p->saved_value) continue;
        const double now = p->value;
        p->value = p->saved_value;
        DBset_double(&p->value, now);
      }
    }
  }
  FW_ASSERT(m.blocks_live == 0 || out.out_of_memory);
  return out;
}

Outcome solve_system(Drawing* d, Constraint* const* cons, long ncons, Param* const* params, long nparams,
                     bool check_only) {
  System system;
  for (long i = 0; i < nparams; ++i) system.add_param(params[i]);
  for (long i = 0; i < ncons; ++i) system.add_constraint(cons[i]);
  return system.solve(d, params, nparams, check_only);
}

}  // namespace fwsolve

// --- entry points ---------------------------------------------------------------------------------------

int DBsolve_system(Drawing* drawing, List* constraints, List* params, int check_only, DBsolve_report* report) {
  std::vector<Constraint*> cons;
  std::vector<Param*> ps;
  for (List* n = constraints; n; n = n->next)
    if (n->data && n->data->type == DBconstraint) cons.push_back(static_cast<Constraint*>(n->data));
  for (List* n = params; n; n = n->next)
    if (n->data && n->data->type == DBparam) ps.push_back(static_cast<Param*>(n->data));
  const fwsolve::Outcome out = fwsolve::solve_system(drawing, cons.data(), static_cast<long>(cons.size()), ps.data(),
                                                     static_cast<long>(ps.size()), check_only != 0);
  if (report) report->out_of_memory = out.out_of_memory;
  return out.code;
}

int DBmark_conflicts(Drawing* d) {
  using namespace fwsolve;
  if (!FW_ASSERT(d != nullptr)) return 0;
  auto equality = [](const Constraint* c) {
    return c->type == DBconstraint && !is_outside_type(c->constr_type) && c->constr_type != DBpost_solve_constr;
  };
  auto user_frozen = [](const Genobj* g) { return (g->chg & DBchg_freeze_mask) == DBchg_frozen_user; };

  // The constraints a failed solve flagged keep their flag (they take no
  // part in the matching), and the parameters of the equalities among them
  // are marked; every other mark is worked out afresh.
  for (Genobj* p = d->params; p; p = p->next) p->mflg &= ~DBparam_mark;
  for (Genobj* g = d->constraints; g; g = g->next) {
    if (g->type != DBconstraint || !(g->mflg & DBmark_scratch)) continue;
    auto* c = static_cast<Constraint*>(g);
    if (equality(c) && !user_frozen(c) && c->residual)
      DBfor_each_param_deep(c->residual, [](Param* p) { p->mflg |= DBparam_mark; });
  }

  Graph graph;
  for (Genobj* g = d->params; g; g = g->next) {
    auto* p = static_cast<Param*>(g);
    if (g->type == DBparam && p->state == DBparam_variable && !(g->mflg & DBparam_mark) && !user_frozen(g) &&
        !p->defining_expression)
      graph.add_variable(p);
  }
  for (Genobj* g = d->constraints; g; g = g->next) {
    auto* c = static_cast<Constraint*>(g);
    if (g->type == DBconstraint && !(g->mflg & DBmark_scratch) && equality(c) && c->residual &&
        !c->substituted_param && !user_frozen(g))
      graph.add_constraint(c, false);
  }
  graph.finish();
  graph.match();

  // The unmatched constraints, spread along alternating paths.
  std::vector<char> mark_c(static_cast<size_t>(graph.nc()), 0), mark_v(static_cast<size_t>(graph.nv()), 0);
  std::vector<int> queue;
  for (int c = 0; c < graph.nc(); ++c)
    if (graph.mate_c[c] == none) {
      mark_c[c] = 1;
      queue.push_back(c);
    }
  for (size_t head = 0; head < queue.size(); ++head) {
    const int c = queue[head];
    for (int p = graph.cv_start[c]; p < graph.cv_start[c + 1]; ++p) {
      const int v = graph.cv[p];
      if (mark_v[v]) continue;
      mark_v[v] = 1;
      const int owner = graph.mate_v[v];
      if (owner != none && !mark_c[owner]) {
        mark_c[owner] = 1;
        queue.push_back(owner);
      }
    }
  }
  for (int c = 0; c < graph.nc(); ++c) {
    if (mark_c[c]) graph.con[c]->mflg |= DBmark_scratch;
    else graph.con[c]->mflg &= ~DBmark_scratch;
  }
  for (int v = 0; v < graph.nv(); ++v) {
    if (mark_v[v]) graph.var[v]->mflg |= DBparam_mark;
    else graph.var[v]->mflg &= ~DBparam_mark;
  }
  return 1;
}
