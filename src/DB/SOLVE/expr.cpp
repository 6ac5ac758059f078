// Expressions and the function table (see expr.h).
//
// Evaluation. The evaluators of the function library read their arguments
// with DBeval and the derivatives with DBderiv, which by itself would recurse
// as deep as the tree. Instead, DBeval and DBderiv of an expression run an
// engine over an explicit stack of frames: it evaluates a node's arguments
// first (post-order), keeps their results in slots, and only then calls the
// node's evaluator or derivative, under a memo naming that node and its
// slots; the library's DBeval/DBderiv calls on its arguments are answered
// from the memo. Only "if" is lazy: its condition first, then just the chosen
// branch. A dependent parameter is a frame of its own whose one argument is
// its defining expression.
//
// Walks (the dependency test, the parameter walks, copying and freeing) use
// explicit stacks as well, and a set of the nodes seen, so that a shared
// sub-expression is walked once.
#include "DB/SOLVE/expr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DB/SOLVE/funclib.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/symbols.h"
#include "DB/genobj.h"
#include "DB/index_tables.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/ei.h"

namespace {

// --- small helpers ----------------------------------------------------------------

Function* g_code_index[256] = {};
bool g_table_complete = false;

bool frozen(const Genobj* g) { return (g->chg & DBchg_freeze_mask) != 0; }
bool current(const Param* p) { return DBvalue_current(p); }

// Argument count of a node, within what a record can hold.
constexpr int max_args = 16;
int arg_count(const Expression* e) {
  int n = e->arg_count;
  if (n < 0 || n > max_args) {
    FW_ASSERT(false);
    return n < 0 ? 0 : max_args;
  }
  return n;
}
Genobj** args_of(Genobj* e) { return static_cast<Expression*>(e)->args(); }

// A value asked of something that is neither a parameter nor an expression:
// the database is corrupt.
double bad_object() {
  FW_DB_PROBLEM();
  if (EItrap_armed()) EIraise(DBfail_corrupt);
  return 0;
}

// --- the check offset -------------------------------------------------------------

Genobj* g_check_object = nullptr;
double g_check_delta = 0;

double check_offset(const Genobj* obj) { return obj == g_check_object ? g_check_delta : 0; }

// --- parameters -------------------------------------------------------------------

// A parameter whose value comes from its defining expression right now.
bool needs_definition(const Param* p) { return !current(p) && p->defining_expression && !frozen(p); }

// The value of a parameter that needs no evaluation of its definition.
double plain_value(const Param* p) { return current(p) ? p->value : p->value + check_offset(p); }

// The derivative ring of dependent parameters: filled in ring order, searched
// over the entries filled so far, emptied by each top-level DBderiv.
struct Ring {
  static constexpr int size = 10;
  const Param* param[size] = {};
  double deriv[size] = {};
  int filled = 0;
  int next = 0;
  void clear() { filled = next = 0; }
  bool find(const Param* p, double* out) const {
    for (int i = 0; i < filled; ++i)
      if (param[i] == p) {
        *out = deriv[i];
        return true;
      }
    return false;
  }
  void put(const Param* p, double d) {
    param[next] = p;
    deriv[next] = d;
    next = (next + 1) % size;
    if (filled < size) ++filled;
  }
};
Ring g_ring;

// The derivative of a parameter when it takes no work: 0 for anything but a
// free variable, 1 or 0 for an independent one, the ring's entry for a
// dependent one. False when a dependent one must be worked out.
bool simple_deriv(const Param* q, const Param* wrt, double* out) {
  if (q->state != DBparam_variable || frozen(q)) {
    *out = 0;
    return true;
  }
  if (q->defining_expression) return g_ring.find(q, out);
  *out = q == wrt ? 1 : 0;
  return true;
}

// --- the memo of the node whose function runs -------------------------------------

struct Memo {
  Expression* node;
  const double* vals;
  const double* ders;
  uint32_t have_v;
  uint32_t have_d;
  const Param* wrt;
  const Memo* outer;
};
const Memo* g_memo = nullptr;

// Installs a memo for the duration of a function's call (also when the
// failure trap unwinds through it).
class Memo_scope {
 public:
  explicit Memo_scope(const Memo* m) : m_(m) { g_memo = m; }
  ~Memo_scope() { g_memo = m_->outer; }
  Memo_scope(const Memo_scope&) = delete;
  Memo_scope& operator=(const Memo_scope&) = delete;

 private:
  const Memo* m_;
};

bool memo_value(const Genobj* obj, double* out) {
  const Memo* m = g_memo;
  Genobj** args = m->node->args();
  for (int i = 0, n = std::min(m->node->arg_count, max_args); i < n; ++i)
    if (args[i] == obj && (m->have_v >> i & 1)) {
      *out = m->vals[i];
      return true;
    }
  return false;
}

bool memo_deriv(const Genobj* obj, const Param* p, double* out) {
  const Memo* m = g_memo;
  if (m->wrt != p) return false;
  Genobj** args = m->node->args();
  for (int i = 0, n = std::min(m->node->arg_count, max_args); i < n; ++i)
    if (args[i] == obj && (m->have_d >> i & 1)) {
      *out = m->ders[i];
      return true;
    }
  return false;
}

// --- the engine ---------------------------------------------------------------------

enum : uint8_t { want_value = 1, want_deriv = 2 };

struct Frame {
  Genobj* obj;
  uint32_t base;    // its argument slots in vals/ders
  uint16_t have_v;  // slots holding a value
  uint16_t have_d;  // slots holding a derivative
  uint8_t slot;     // its place among the arguments of the frame below
  uint8_t mode;     // what the frame below wants of it
  uint8_t next;     // expression: next argument to look at; parameter: 1 once started
  uint8_t work;     // parameter: what its definition is asked for
};

struct Workspace {
  std::vector<Frame> frames;
  std::vector<double> vals;
  std::vector<double> ders;
};

// One workspace per nesting level: an evaluator that asks for something
// outside its memo starts an engine of its own.
std::vector<std::unique_ptr<Workspace>> g_workspaces;
int g_engine_depth = 0;
int g_deriv_depth = 0;  // derivative engines running

// No realistic tree comes near this many pending frames; only a cyclic
// definition would, and it must not eat the memory.
constexpr size_t max_frames = 1u << 20;

struct Result {
  double v = 0;
  double d = 0;
};

class Engine {
 public:
  Engine(Param* wrt, uint8_t mode) : wrt_(wrt), mode_(mode) {
    if (g_engine_depth == static_cast<int>(g_workspaces.size())) g_workspaces.push_back(std::make_unique<Workspace>());
    w_ = g_workspaces[g_engine_depth++].get();
    w_->frames.clear();
    w_->vals.clear();
    w_->ders.clear();
    if (mode & want_deriv) ++g_deriv_depth;
  }
  ~Engine() {
    --g_engine_depth;
    if (mode_ & want_deriv) --g_deriv_depth;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Result run(Genobj* root) {
    push(root, mode_, 0);
    while (!w_->frames.empty() && !aborted_) {
      if (w_->frames.back().obj->type == DBparam) step_param();
      else step_expression();
    }
    return aborted_ ? Result{} : result_;
  }

 private:
  void push(Genobj* obj, uint8_t mode, int slot) {
    if (w_->frames.size() >= max_frames) {
      FW_DB_PROBLEM();
      aborted_ = true;
      return;
    }
    auto base = static_cast<uint32_t>(w_->vals.size());
    size_t n = obj->type == DBexpression ? static_cast<size_t>(arg_count(static_cast<Expression*>(obj))) : 1;
    w_->vals.resize(base + n);
    w_->ders.resize(base + n);
    w_->frames.push_back(Frame{obj, base, 0, 0, static_cast<uint8_t>(slot), mode, 0, 0});
  }

  // Pops the top frame and hands its result to the frame below.
  void finish(Result r) {
    Frame f = w_->frames.back();
    w_->frames.pop_back();
    w_->vals.resize(f.base);
    w_->ders.resize(f.base);
    if (w_->frames.empty()) {
      result_ = r;
      return;
    }
    Frame& below = w_->frames.back();
    w_->vals[below.base + f.slot] = r.v;
    w_->ders[below.base + f.slot] = r.d;
    if (f.mode & want_value) below.have_v |= static_cast<uint16_t>(1u << f.slot);
    if (f.mode & want_deriv) below.have_d |= static_cast<uint16_t>(1u << f.slot);
  }

  bool param_needs_frame(const Param* p, uint8_t mode) const {
    double ignored;
    return ((mode & want_value) && needs_definition(p)) || ((mode & want_deriv) && !simple_deriv(p, wrt_, &ignored));
  }

  // Pushes an argument that takes work; false for one the function can read
  // directly (a parameter without work, a String, a spline, none).
  bool push_if_needed(Genobj* a, uint8_t mode, int slot) {
    if (!a) return false;
    if (a->type == DBexpression || (a->type == DBparam && param_needs_frame(static_cast<Param*>(a), mode))) {
      push(a, mode, slot);
      return true;
    }
    return false;
  }

  void step_param() {
    Frame& f = w_->frames.back();
    auto* p = static_cast<Param*>(f.obj);
    if (f.next == 0) {
      f.next = 1;
      double ignored;
      f.work = static_cast<uint8_t>(((f.mode & want_value) && needs_definition(p) ? want_value : 0) |
                                    ((f.mode & want_deriv) && !simple_deriv(p, wrt_, &ignored) ? want_deriv : 0));
      if (f.work) {
        Genobj* def = p->defining_expression;
        if (def->type == DBexpression || def->type == DBparam) {
          if (push_if_needed(def, f.work, 0)) return;
          // An alias of a parameter that takes no work.
          auto* q = static_cast<Param*>(def);
          if (f.work & want_value) w_->vals[f.base] = plain_value(q);
          if (f.work & want_deriv) simple_deriv(q, wrt_, &w_->ders[f.base]);
        } else {
          w_->vals[f.base] = w_->ders[f.base] = bad_object();
        }
      }
    }
    Result r;
    if (f.mode & want_value) {
      if (f.work & want_value) {
        // The result, with the check offset, is cached until the solver
        // clears the flag.
        r.v = w_->vals[f.base] + check_offset(p);
        p->value = r.v;
        DBset_value_current(p);
      } else {
        r.v = plain_value(p);
      }
    }
    if (f.mode & want_deriv) {
      if (f.work & want_deriv) {
        r.d = w_->ders[f.base];
        g_ring.put(p, r.d);
      } else {
        simple_deriv(p, wrt_, &r.d);
      }
    }
    finish(r);
  }

  void step_expression() {
    Frame& f = w_->frames.back();
    auto* e = static_cast<Expression*>(f.obj);
    Function* fn = e->function;
    const int n = arg_count(e);
    Genobj** args = e->args();
    if (fn && fn->evaluator == DBeval_if) {
      // The condition, then only the branch it chooses, wanted as the
      // "if" itself is.
      if (f.next == 0) {
        f.next = 1;
        if (n > 0 && push_if_needed(args[0], want_value, 0)) return;
      }
      if (f.next == 1) {
        f.next = 2;
        double c = (f.have_v & 1) ? w_->vals[f.base] : n > 0 && args[0] ? DBeval(args[0]) : 0;
        int b = DBis_true(c) ? 1 : 2;
        if (b < n && push_if_needed(args[b], f.mode, b)) return;
      }
    } else if (fn) {
      const uint8_t child = (f.mode & want_deriv) && fn->derivative ? want_value | want_deriv : want_value;
      while (f.next < n) {
        int i = f.next++;
        if (push_if_needed(args[i], child, i)) return;
      }
    }

    Result r;
    if (!FW_ASSERT(fn != nullptr)) {
      finish(r);
      return;
    }
    FW_ASSERT(e->redirect == nullptr);
    Memo memo{e, w_->vals.data() + f.base, w_->ders.data() + f.base, f.have_v, f.have_d, wrt_, g_memo};
    const uint8_t mode = f.mode;
    {
      Memo_scope scope(&memo);
      if (mode & want_value) r.v = fn->evaluator(e) + check_offset(e);
      if (mode & want_deriv) {
        if (FW_ASSERT(fn->derivative != nullptr)) r.d = fn->derivative(e, wrt_);
      }
    }
    finish(r);
  }

  Workspace* w_;
  Param* wrt_;
  uint8_t mode_;
  bool aborted_ = false;
  Result result_;
};

// --- a set of the records a walk has seen ----------------------------------------------

// Open addressing with an epoch per slot, so that starting a new walk costs
// nothing however large an earlier one made the table.
class Seen {
 public:
  void begin() {
    if (++epoch_ == 0) {
      for (Slot& s : slots_) s.epoch = 0;
      epoch_ = 1;
    }
    used_ = 0;
  }
  // True when `p` was not seen yet (and is now).
  bool insert(const void* p) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(p) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.epoch != epoch_) {
        s = Slot{p, epoch_};
        ++used_;
        return true;
      }
      if (s.key == p) return false;
    }
  }

 private:
  struct Slot {
    const void* key = nullptr;
    uint32_t epoch = 0;
  };
  static size_t hash(const void* p) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 3) * 0x9E3779B97F4A7C15ull >> 20);
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    uint32_t e = epoch_;
    epoch_ = 1;
    used_ = 0;
    for (const Slot& s : old)
      if (s.epoch == e) insert(s.key);
  }
  std::vector<Slot> slots_;
  uint32_t epoch_ = 1;
  size_t used_ = 0;
};

struct Walk_space {
  Seen seen;
  std::vector<Genobj*> stack;
};
std::vector<std::unique_ptr<Walk_space>> g_walk_spaces;
int g_walk_depth = 0;

// A walk's stack and seen set, for the duration of the walk; walks may nest
// (a visitor may start one).
class Walk {
 public:
  Walk() {
    if (g_walk_depth == static_cast<int>(g_walk_spaces.size())) g_walk_spaces.push_back(std::make_unique<Walk_space>());
    s_ = g_walk_spaces[g_walk_depth++].get();
    s_->seen.begin();
    s_->stack.clear();
  }
  ~Walk() { --g_walk_depth; }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  Seen& seen() { return s_->seen; }
  std::vector<Genobj*>& stack() { return s_->stack; }
  void restart(Genobj* root) {
    s_->seen.begin();
    s_->stack.clear();
    s_->stack.push_back(root);
  }

 private:
  Walk_space* s_;
};

// Pushes the coordinates of a spline's points, so that the last point comes
// off the stack first, x before y.
void push_spline_points(Spline* s, std::vector<Genobj*>& stack) {
  long n = std::min<long>(s->npoints, DBgroup_capacity(s));
  for (long i = 0; i < n; ++i) {
    Char_pt* c = s->points()[i];
    if (!c) continue;
    stack.push_back(c->yparam);
    stack.push_back(c->xparam);
  }
}

// Pushes a node's arguments, so that the last comes off the stack first.
void push_args(Genobj* e, std::vector<Genobj*>& stack) {
  Genobj** args = args_of(e);
  for (int i = 0, n = arg_count(static_cast<Expression*>(e)); i < n; ++i) stack.push_back(args[i]);
}

void for_each_param(Genobj* obj, bool deep, UTfn_ref<void(Param*)> fn) {
  Walk walk;
  auto& stack = walk.stack();
  stack.push_back(obj);
  while (!stack.empty()) {
    Genobj* g = stack.back();
    stack.pop_back();
    if (!g) continue;
    switch (g->type) {
      case DBparam: {
        if (!walk.seen().insert(g)) break;
        auto* p = static_cast<Param*>(g);
        fn(p);
        if (deep && p->defining_expression) stack.push_back(p->defining_expression);
        break;
      }
      case DBexpression: {
        if (!walk.seen().insert(g)) break;
        auto* e = static_cast<Expression*>(g);
        // A spline function's call covers only some of the spline's
        // segments; the spline layer knows which.
        if (arg_count(e) >= 2 && e->args()[0] && e->args()[0]->type == DBspline &&
            DBspline_call_params(e, [&](Param* p) { stack.push_back(p); }))
          break;
        push_args(g, stack);
        break;
      }
      case DBspline:
        if (walk.seen().insert(g)) push_spline_points(static_cast<Spline*>(g), stack);
        break;
      case DBstring:
        break;
      default:
        FW_DB_PROBLEM();
        break;
    }
  }
}

// The nodes of a tree, each once: expressions and, with `strings`, their
// String arguments.
void collect_nodes(Genobj* obj, bool strings, std::vector<Genobj*>& out) {
  Walk walk;
  auto& stack = walk.stack();
  stack.push_back(obj);
  while (!stack.empty()) {
    Genobj* g = stack.back();
    stack.pop_back();
    if (!g) continue;
    if (g->type == DBexpression) {
      if (!walk.seen().insert(g)) continue;
      out.push_back(g);
      push_args(g, stack);
    } else if (g->type == DBstring && strings) {
      if (walk.seen().insert(g)) out.push_back(g);
    }
  }
}

}  // namespace

// --- the table ---------------------------------------------------------------------

void DBinit_functions() {
  Function* plus = g_code_index[static_cast<unsigned char>('+')];
  if (g_table_complete && plus && DBlookup_function("+") == plus) return;
  // A table freed behind our back, or left half built: start afresh.
  DBfree_functions();
  int count = 0;
  const DBfunction_entry* entries = DBfunction_entries(&count);
  for (int i = 0; i < count; ++i) {
    const DBfunction_entry& entry = entries[i];
    Function* f = entry.code ? g_code_index[entry.code & 0xFF] : nullptr;
    const bool made = f == nullptr;
    if (made) {
      f = DBnew<Function>(DBfunction);
      if (!FW_ASSERT(f != nullptr)) {
        DBfree_functions();
        return;
      }
      f->evaluator = entry.evaluator;
      f->derivative = entry.derivative;
      f->arity = entry.arity;
      f->code = entry.code;
    }
    const char* name = entry.name ? entry.name : EIstring(entry.name_id);
    if (!DBadd_builtin_function(name, f)) {
      if (made) DBfree_genobj(f);
      FW_ASSERT(false);
      DBfree_functions();
      return;
    }
    if (entry.code) g_code_index[entry.code & 0xFF] = f;
  }
  g_table_complete = true;
}

void DBfree_functions() {
  g_table_complete = false;
  std::fill(std::begin(g_code_index), std::end(g_code_index), nullptr);
  DBfree_function_table();
}

Function* DBfunction_by_code(int code) { return code > 0 && code < 256 ? g_code_index[code] : nullptr; }

const char* DBfunction_name(const Function* f) {
  if (!f) return "";
  for (Genobj* g = *DBfunction_table(); g; g = g->next) {
    auto* s = static_cast<Symbol*>(g);
    if (g->type == DBsymbol && s->value == f) return DBsymbol_name(s);
  }
  return "";
}

// --- nodes -------------------------------------------------------------------------

Expression* DBnew_expression(Function* f) {
  if (!FW_ASSERT(f != nullptr && f->arity >= 0 && f->arity <= 9)) return nullptr;
  auto* e = static_cast<Expression*>(DBnew_genobj(DBexpression, DBvariable_length(DBexpression, f->arity)));
  if (!e) return nullptr;
  e->arg_count = f->arity;
  e->function = f;
  return e;
}

Genobj* DBcopy_expression(Genobj* obj, long max_nodes, bool* too_large) {
  if (too_large) *too_large = false;
  if (!obj || obj->type != DBexpression) return obj;
  std::vector<Genobj*> nodes;
  collect_nodes(obj, true, nodes);
  long expressions = 0;
  for (Genobj* g : nodes) expressions += g->type == DBexpression;
  if (max_nodes >= 0 && expressions > max_nodes) {
    if (too_large) *too_large = true;
    return nullptr;
  }
  std::unordered_map<const Genobj*, Genobj*> copy_of;
  copy_of.reserve(nodes.size());
  std::vector<Genobj*> made;
  for (Genobj* g : nodes) {
    Genobj* c;
    if (g->type == DBexpression) {
      auto* e = static_cast<Expression*>(g);
      auto* ce = static_cast<Expression*>(DBnew_genobj(DBexpression, DBvariable_length(DBexpression, arg_count(e))));
      if (ce) {
        ce->arg_count = arg_count(e);
        ce->function = e->function;
      }
      c = ce;
    } else {
      c = DBnew_string(DBstring_text(static_cast<String*>(g)));
    }
    if (!c) {
      for (Genobj* m : made) DBfree_genobj(m);
      return nullptr;
    }
    made.push_back(c);
    copy_of.emplace(g, c);
  }
  for (Genobj* g : nodes) {
    if (g->type != DBexpression) continue;
    Genobj** from = args_of(g);
    Genobj** to = args_of(copy_of[g]);
    for (int i = 0, n = arg_count(static_cast<Expression*>(g)); i < n; ++i) {
      auto it = from[i] ? copy_of.find(from[i]) : copy_of.end();
      to[i] = it != copy_of.end() ? it->second : from[i];
    }
  }
  return copy_of[obj];
}

void DBfree_expression(Genobj* obj) {
  if (!obj || obj->type != DBexpression) return;
  std::vector<Genobj*> nodes;
  collect_nodes(obj, true, nodes);
  for (Genobj* g : nodes) DBfree_genobj(g);
}

void DBfree_template_expression(Genobj* built, const char* tmpl) {
  if (!built || !tmpl) return;
  struct Open {
    Expression* e;
    int next;
  };
  std::vector<Open> open;
  std::vector<Genobj*> nodes;
  for (const char* c = tmpl; *c; ++c) {
    Genobj* node = open.empty() ? built : open.back().e->args()[open.back().next++];
    if (!std::islower(static_cast<unsigned char>(*c))) {
      // A node the template made: it must be what the template says.
      if (!FW_ASSERT(node && node->type == DBexpression &&
                     static_cast<Expression*>(node)->function == DBfunction_by_code(static_cast<unsigned char>(*c))))
        break;
      auto* e = static_cast<Expression*>(node);
      nodes.push_back(e);
      if (arg_count(e) > 0) open.push_back(Open{e, 0});
    }
    while (!open.empty() && open.back().next >= arg_count(open.back().e)) open.pop_back();
    if (open.empty()) break;
  }
  for (Genobj* g : nodes) DBfree_genobj(g);
}

// --- evaluation ----------------------------------------------------------------------

namespace {

// The fast paths of the commonest shapes, a dependent parameter that is an
// alias of a plain one and a node over such parameters, give what the
// engine gives without starting it: the solver asks for them hundreds of
// thousands of times in a large drawing.

// How far the fast paths follow a chain of aliases (deeper ones take the
// engine).
constexpr int max_alias_chain = 8;

// The parameter a chain of aliases from the dependent parameter `p` ends in,
// when each link is an alias and the last one's value and derivative take
// no work (it has no definition, or is frozen); none otherwise.
const Param* alias_end(const Param* p) {
  for (int depth = 0; depth < max_alias_chain; ++depth) {
    const Genobj* def = p->defining_expression;
    if (!def || def->type != DBparam) return nullptr;
    p = static_cast<const Param*>(def);
    if (!p->defining_expression || frozen(p)) return p;
  }
  return nullptr;
}

// The value of a dependent parameter that is an alias: each alias along
// the chain caches its value, with the check offset where it applies, as
// the engine would.
bool alias_value(Param* p, double* out) {
  Param* chain[max_alias_chain + 1];
  int n = 0;
  Param* q = p;
  while (needs_definition(q)) {
    Genobj* def = q->defining_expression;
    if (n == max_alias_chain || def->type != DBparam) return false;
    chain[n++] = q;
    q = static_cast<Param*>(def);
  }
  double v = plain_value(q);
  while (n > 0) {
    Param* alias = chain[--n];
    v += check_offset(alias);
    alias->value = v;
    DBset_value_current(alias);
  }
  *out = v;
  return true;
}

// The derivative of a parameter along a chain of aliases; false when the
// chain ends in an expression or runs too deep.
bool alias_deriv(const Param* q, const Param* wrt, double* out) {
  for (int depth = 0; depth <= max_alias_chain; ++depth) {
    if (q->state != DBparam_variable || frozen(q)) {
      *out = 0;
      return true;
    }
    const Genobj* def = q->defining_expression;
    if (!def) {
      *out = q == wrt ? 1 : 0;
      return true;
    }
    if (def->type != DBparam) return false;
    q = static_cast<const Param*>(def);
  }
  return false;
}

// An argument whose value and derivative the function may ask for directly.
bool simple_argument(const Genobj* a) {
  if (!a || a->type != DBparam) return false;
  auto* p = static_cast<const Param*>(a);
  return !p->defining_expression || frozen(p) || alias_end(p);
}

bool flat_node(const Expression* e) {
  const Function* fn = e->function;
  if (!fn || fn->evaluator == DBeval_if || e->redirect || e->arg_count < 0 || e->arg_count > max_args) return false;
  Genobj* const* args = const_cast<Expression*>(e)->args();
  for (int i = 0; i < e->arg_count; ++i)
    if (!simple_argument(args[i])) return false;
  return true;
}

}  // namespace

double DBeval(Genobj* obj) {
  if (!FW_ASSERT(obj != nullptr)) return 0;
  if (obj->type == DBparam) {
    auto* p = static_cast<Param*>(obj);
    if (!needs_definition(p)) return plain_value(p);
    double v;
    if (alias_value(p, &v)) return v;
  } else if (obj->type != DBexpression) {
    return bad_object();
  }
  double v;
  if (g_memo && memo_value(obj, &v)) return v;
  if (obj->type == DBexpression && flat_node(static_cast<Expression*>(obj))) {
    auto* e = static_cast<Expression*>(obj);
    return e->function->evaluator(e) + check_offset(e);
  }
  return Engine(nullptr, want_value).run(obj).v;
}

double DBderiv(Genobj* obj, Param* p) {
  if (g_deriv_depth == 0) g_ring.clear();
  if (!FW_ASSERT(p != nullptr && p->type == DBparam)) return 0;
  if (!FW_ASSERT(obj != nullptr)) return 0;
  double d;
  if (obj->type == DBparam) {
    auto* q = static_cast<Param*>(obj);
    if (simple_deriv(q, p, &d)) return d;
    if (alias_deriv(q, p, &d)) return d;
  } else if (obj->type != DBexpression) {
    return bad_object();
  }
  if (g_memo && memo_deriv(obj, p, &d)) return d;
  if (obj->type == DBexpression && flat_node(static_cast<Expression*>(obj)) &&
      static_cast<Expression*>(obj)->function->derivative) {
    auto* e = static_cast<Expression*>(obj);
    return e->function->derivative(e, p);
  }
  return Engine(p, want_deriv).run(obj).d;
}

void DBset_check_object(Genobj* target) { g_check_object = target; }
void DBset_check_delta(double delta) { g_check_delta = delta; }
Genobj* DBcheck_object() { return g_check_object; }
double DBcheck_delta() { return g_check_delta; }
void DBclear_check_object() {
  g_check_object = nullptr;
  g_check_delta = 0;
}

bool DBreevaluate_dependents(Drawing* drawing) {
  DBclear_math_domain_error();
  if (!drawing) return true;
  DBinvalidate_dependents();
  for (Genobj* g = drawing->params; g; g = g->next)
    if (g->type == DBparam && static_cast<Param*>(g)->defining_expression) DBeval(g);
  return !DBmath_domain_error();
}

// --- templates -------------------------------------------------------------------------

Genobj* DBbuild_from_template(const char* tmpl, Genobj* const* args, int nargs, Drawing*) {
  if (!FW_ASSERT(tmpl != nullptr && *tmpl != '\0')) return nullptr;
  struct Open {
    Expression* e;
    int next;
  };
  std::vector<Open> open;
  std::vector<Genobj*> made;
  Genobj* root = nullptr;
  auto fail = [&]() -> Genobj* {
    for (Genobj* m : made) DBfree_genobj(m);
    return nullptr;
  };
  for (const char* c = tmpl; *c; ++c) {
    Genobj* node;
    Expression* made_now = nullptr;
    if (std::islower(static_cast<unsigned char>(*c))) {
      int i = *c - 'a';
      node = args && i < nargs ? args[i] : nullptr;  // taken as it is
    } else {
      Function* f = DBfunction_by_code(static_cast<unsigned char>(*c));
      if (!FW_ASSERT(f != nullptr)) return fail();
      made_now = DBnew_expression(f);
      if (!made_now) return fail();
      made.push_back(made_now);
      node = made_now;
    }
    if (open.empty()) root = node;
    else open.back().e->args()[open.back().next++] = node;
    if (made_now && made_now->arg_count > 0) open.push_back(Open{made_now, 0});
    while (!open.empty() && open.back().next >= open.back().e->arg_count) open.pop_back();
    if (open.empty()) return root;  // the tree is complete; the rest is ignored
  }
  FW_ASSERT(false);  // the template ended inside a node
  return fail();
}

Genobj* DBbuild_from_template(const char* tmpl, std::initializer_list<Genobj*> args, Drawing* drawing) {
  return DBbuild_from_template(tmpl, args.begin(), static_cast<int>(args.size()), drawing);
}

bool DBmatch_template(const Genobj* e, const char* tmpl, Genobj* bindings[26]) {
  if (!e || e->type != DBexpression || !tmpl || !*tmpl || !bindings) return false;
  auto* x = const_cast<Expression*>(static_cast<const Expression*>(e));
  Function* f = DBfunction_by_code(static_cast<unsigned char>(tmpl[0]));
  if (!f || x->function != f) return false;
  const int n = arg_count(x);
  for (int i = 0; i < n; ++i) {
    char letter = tmpl[1 + i];
    if (!FW_ASSERT(letter >= 'a' && letter <= 'z')) return false;
    Genobj*& slot = bindings[letter - 'a'];
    if (!slot) slot = x->args()[i];
    else if (slot != x->args()[i]) return false;
  }
  return true;
}

// --- walks -----------------------------------------------------------------------------

bool DBdepends_on(Genobj* obj, Param* p) {
  if (!obj || !FW_ASSERT(p != nullptr)) return false;
  Walk walk;
  auto& stack = walk.stack();
  // Walks the tree; `at_param` says whether to go on through a parameter.
  auto walk_from = [&](auto&& at_param) {
    walk.restart(obj);
    while (!stack.empty()) {
      Genobj* g = stack.back();
      stack.pop_back();
      if (!g) continue;
      switch (g->type) {
        case DBparam: {
          auto* q = static_cast<Param*>(g);
          if (!at_param(q)) return;
          break;
        }
        case DBexpression:
          if (walk.seen().insert(g)) push_args(g, stack);
          break;
        case DBspline:
          if (walk.seen().insert(g)) push_spline_points(static_cast<Spline*>(g), stack);
          break;
        default:
          break;  // a String ends the branch
      }
    }
  };
  bool found = false;
  long set = 0;
  walk_from([&](Param* q) {
    if (q->mflg & DBparam_depends_mark) return true;  // walked already
    q->mflg |= DBparam_depends_mark;
    ++set;
    if (q == p) {
      found = true;
      return false;
    }
    if (q->defining_expression) stack.push_back(q->defining_expression);
    return true;
  });
  long removed = 0;
  walk_from([&](Param* q) {
    if (q->mflg & DBparam_depends_mark) {
      q->mflg &= ~DBparam_depends_mark;
      ++removed;
      if (q->defining_expression) stack.push_back(q->defining_expression);
    }
    return true;
  });
  FW_ASSERT(set == removed);
  return found;
}

void DBfor_each_param(Genobj* obj, UTfn_ref<void(Param*)> fn) { for_each_param(obj, false, fn); }
void DBfor_each_param_deep(Genobj* obj, UTfn_ref<void(Param*)> fn) { for_each_param(obj, true, fn); }

// --- values --------------------------------------------------------------------------------

bool DBset_param_value(Genobj* obj, double value) {
  if (!obj || obj->type != DBparam) return false;
  auto* p = static_cast<Param*>(obj);
  // Along the aliases to the parameter that holds the value.
  std::vector<Param*> chain{p};
  Walk walk;
  walk.seen().insert(p);
  while (p->defining_expression) {
    Genobj* def = p->defining_expression;
    if (def->type != DBparam) return false;  // computed: nothing to set
    p = static_cast<Param*>(def);
    if (!FW_ASSERT(walk.seen().insert(p))) return false;  // a cycle of aliases
    chain.push_back(p);
  }
  if (p->state != DBparam_constant) return false;
  DBset_double(&p->value, value);
  // The aliases' cached values are stale now.
  for (Param* q : chain) DBclear_value_current(q);
  return true;
}
