// Equations as constraints and function definitions: the constraint type of
// a text, committing an edited text, user functions, the Animate step, and
// the equation elements themselves.
//
// A commit is a trial: the old constraints step off the drawing's list
// (remembering where they stood), the new ones step on, and the drawing is
// solved. Only when that succeeds are the changes made for good (recorded
// for undo); otherwise every old constraint goes back to its place, and
// every name, number, tree and function symbol the trial made is freed,
// so that a refused equation leaves the drawing as it was.
#include "DB/TEXTELEM/equation.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/eq_internal.h"
#include "DB/TEXTELEM/text.h"
#include "DB/context.h"
#include "DB/lists.h"
#include "DB/pending_hooks.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/message_ids.h"
#include "EI/ei.h"
#include "EI/separators.h"
#include <cmath>

namespace {

constexpr int kNew_prefix = 4044;  // "new_"
constexpr int kOld_prefix = 4045;  // "old_"

long g_last_error_position = 0;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

const char* text_of(const Equation* e) {
  const char* s = e && e->text ? DBstring_text(e->text) : nullptr;
  return s ? s : "";
}

Constraint* constraint_of(const Equation* e) {
  return e && e->object && e->object->type == DBconstraint ? static_cast<Constraint*>(e->object) : nullptr;
}

Symbol* function_of(const Equation* e) {
  if (!e || !e->object || e->object->type != DBsymbol) return nullptr;
  auto* s = static_cast<Symbol*>(e->object);
  return s->symbol_class == DBsym_user_function ? s : nullptr;
}

bool blank(const char* s) {
  for (; s && *s; ++s)
    if (!is_space(*s)) return false;
  return true;
}

int solver_message(int code, const DBsolve_report& report) {
  if (report.out_of_memory) return EImsg_solve_out_of_memory;
  if (code == DBover_constrained) return DBeqmsg_overconstrains;
  if (code == DBinterrupted) return EImsg_interrupted;
  return DBeqmsg_no_solution;
}

// The equation elements of the drawing, in chain order.
std::vector<Equation*> equations_of(Drawing* d) {
  std::vector<Equation*> out;
  for (Genobj* g = d && d->grelem_set ? d->grelem_set->texts : nullptr; g; g = g->next)
    if (g->type == DBequation) out.push_back(static_cast<Equation*>(g));
  return out;
}

// A new constraint for an equation element from a residual.
Constraint* new_equation_constraint(Equation* e, const char* text, Genobj* residual) {
  Constraint* c = DBnew_constraint(residual, e, nullptr, nullptr);
  if (!c) return nullptr;
  c->constr_type = DBequation_constraint_type(text);
  c->constr_class = DBconstr_class_structural;
  return c;
}

// --- the trial -------------------------------------------------------------------------------

class Trial {
 public:
  explicit Trial(Drawing* d) : d_(d), var_head_(d->variables), param_head_(d->params) {
    // What a failure puts back: the solver restores the values it moved,
    // but the constraints stepping off and on may touch dependent ones.
    for (Genobj* g = d->params; g; g = g->next)
      if (g->type == DBparam) {
        auto* p = static_cast<Param*>(g);
        values_.push_back({p, p->value, p->saved_value});
      }
  }

  // The equation's constraint steps off; `fresh` (built, not linked) steps
  // on in its place. An element tried twice keeps only the newest.
  void swap_constraint(Equation* e, Constraint* fresh) {
    Swap* s = open(e);
    if (s->new_c) {
      DBunlink_constraint(d_, s->new_c);
      DBfree_unlinked_constraint(s->new_c);
    }
    if (s->new_f) drop_function(s->new_f);
    s->new_f = nullptr;
    s->new_c = fresh;
    if (fresh && fresh->constr_type != DBpost_solve_constr) DBlink_constraint(d_, fresh);
    else if (fresh) DBlink_constraint_unsubstituted(d_, fresh);
  }

  // The element's meaning becomes the function `fresh` (already on the
  // functions table, hiding the old one).
  void swap_function(Equation* e, Symbol* fresh) {
    Swap* s = open(e);
    if (s->new_c) {
      DBunlink_constraint(d_, s->new_c);
      DBfree_unlinked_constraint(s->new_c);
      s->new_c = nullptr;
    }
    if (s->new_f) drop_function(s->new_f);
    s->new_f = fresh;
  }

  // The element's old function goes when the trial succeeds.
  void drop_old_function(Equation* e) { open(e)->drop_f = true; }

  // The text an element has as the trial stands.
  void set_text(Equation* e, const char* text) { texts_[e] = text ? text : ""; }
  const char* text(Equation* e) {
    auto it = texts_.find(e);
    return it != texts_.end() ? it->second.c_str() : text_of(e);
  }

  // The function the element defines as the trial stands.
  Symbol* current_function(Equation* e) {
    Swap* s = find(e);
    if (!s) return function_of(e);
    return s->new_f ? s->new_f : s->old_f;
  }

  Constraint* new_constraint_of(Equation* e) {
    Swap* s = find(e);
    return s ? s->new_c : nullptr;
  }

  // Everything goes back as it was.
  void rollback() {
    for (auto s = swaps_.rbegin(); s != swaps_.rend(); ++s) {
      if (s->new_c) {
        DBunlink_constraint(d_, s->new_c);
        DBfree_unlinked_constraint(s->new_c);
      }
      if (s->new_f) drop_function(s->new_f);
    }
    for (auto s = swaps_.rbegin(); s != swaps_.rend(); ++s)
      if (s->old_c) DBrelink_constraint(d_, s->old_c, s->after, 1);
    swaps_.clear();
    DBdiscard_symbols_since(d_, var_head_);
    free_new_params();
    for (const Value& v : values_) {
      v.p->value = v.value;
      v.p->saved_value = v.saved;
    }
    DBinvalidate_dependents();
  }

  // The changes are made for good, recorded for undo.
  void commit() {
    for (auto s = swaps_.rbegin(); s != swaps_.rend(); ++s)
      if (s->new_c) DBunlink_constraint(d_, s->new_c);
    for (auto s = swaps_.rbegin(); s != swaps_.rend(); ++s)
      if (s->old_c) DBrelink_constraint(d_, s->old_c, s->after, 0);
    // The new names become the drawing's variables, and are offered to
    // the programs linked with us.
    std::vector<std::string> names;
    for (Genobj* g = d_->variables; g && g != var_head_; g = g->next) {
      auto* sym = static_cast<Symbol*>(g);
      if (g->type == DBsymbol && sym->value && sym->value->type == DBparam &&
          static_cast<Param*>(sym->value)->kind == DBvirgin_label)
        names.push_back(DBsymbol_name(sym));
    }
    DBcommit_virgin_labels(d_);
    for (const std::string& n : names) DBdde_publish_name(n.c_str());
    for (Swap& s : swaps_) {
      if (s.old_c) DBremove_constraint(s.old_c, d_);
      if (s.new_c) DBlink_constraint_recorded(d_, s.new_c);
      if (s.new_f) DBnote_function_body_added(s.new_f);
      if ((s.new_f || s.drop_f) && s.old_f) DBremove_user_function(d_, s.old_f);
      Genobj* now = s.new_f ? static_cast<Genobj*>(s.new_f) : s.new_c;
      if (s.e->object != now) DBset_ref(&s.e->object, now);
    }
    swaps_.clear();
  }

 private:
  struct Swap {
    Equation* e;
    Constraint* old_c;
    Constraint* after;  // where old_c stood
    Constraint* new_c;
    Symbol* old_f;
    Symbol* new_f;
    bool drop_f = false;
  };
  Drawing* d_;
  Genobj* var_head_;
  Genobj* param_head_;
  std::vector<Swap> swaps_;
  std::unordered_map<Equation*, std::string> texts_;
  struct Value {
    Param* p;
    double value, saved;
  };
  std::vector<Value> values_;

  Swap* find(Equation* e) {
    for (Swap& s : swaps_)
      if (s.e == e) return &s;
    return nullptr;
  }
  // The element's entry; its old constraint steps off the list on the way in.
  Swap* open(Equation* e) {
    if (Swap* s = find(e)) return s;
    swaps_.push_back(Swap{e, constraint_of(e), nullptr, nullptr, function_of(e), nullptr});
    Swap* s = &swaps_.back();
    if (s->old_c) {
      s->after = predecessor(s->old_c);
      DBunlink_constraint(d_, s->old_c);
    }
    return s;
  }
  Constraint* predecessor(Constraint* c) {
    Constraint* before = nullptr;
    for (Genobj* g = d_->constraints; g && g != c; g = g->next) before = static_cast<Constraint*>(g);
    return before;
  }
  void drop_function(Symbol* f) {
    if (f->value && f->value->type == DBexpression) DBfree_expression(f->value);
    f->value = nullptr;
    DBremove_user_function(d_, f);
  }
  // Numbers and formal parameters the trial made: nothing refers to them
  // once its trees are gone.
  void free_new_params() {
    std::vector<Genobj*> fresh;
    for (Genobj* p = d_->params; p && p != param_head_; p = p->next) fresh.push_back(p);
    d_->params = param_head_;
    for (Genobj* p : fresh) {
      p->next = nullptr;
      DBfree_genobj(p);
    }
  }
};

// Parses `text` for element `e` into the trial; 0 or the message.
int try_text(Trial& t, Equation* e, const char* text, int mode, long* position, Symbol** defined) {
  Drawing* d = DBactive_drawing();
  DBequation_parse pr;
  Symbol* replacing = t.current_function(e);
  if (int m = DBparse_equation(text, mode, d, &pr, replacing)) {
    if (position) *position = pr.position;
    return m;
  }
  t.set_text(e, text);
  if (defined) *defined = nullptr;
  if (pr.definition) {
    auto* f = static_cast<Symbol*>(pr.result);
    t.swap_function(e, f);
    if (defined) *defined = f;
    return 0;
  }
  Constraint* c = new_equation_constraint(e, text, pr.result);
  if (!c) {
    DBfree_expression(pr.result);
    return DBeqmsg_no_memory;
  }
  t.swap_constraint(e, c);
  return 0;
}

// Re-parses the equations that mention the function `f` (defined by
// `definer`), and in turn the dependents of functions so redefined.
int reparse_dependents(Trial& t, Drawing* d, Symbol* f, Equation* definer, std::vector<std::string>& stack) {
  const std::string name = DBsymbol_name(f);
  if (stack.size() > static_cast<size_t>(DBeq_max_function_depth)) return DBeqmsg_definitions_looped;
  stack.push_back(name);
  for (Equation* e : equations_of(d)) {
    if (e == definer || !EQmentions_word(t.text(e), name)) continue;
    Symbol* g = function_of(e);
    if (g && std::find(stack.begin(), stack.end(), DBsymbol_name(g)) != stack.end()) return DBeqmsg_definitions_looped;
    Symbol* redefined = nullptr;
    const std::string again = t.text(e);
    if (int m = try_text(t, e, again.c_str(), DBeq_reparse, nullptr, &redefined)) return m;
    if (redefined)
      if (int m = reparse_dependents(t, d, redefined, e, stack)) return m;
  }
  stack.pop_back();
  return 0;
}

// The new variables of the parse: the virgin labels of the table.
std::vector<Param*> virgin_params(Drawing* d) {
  std::vector<Param*> out;
  for (Genobj* g = d->variables; g; g = g->next) {
    auto* s = static_cast<Symbol*>(g);
    if (g->type == DBsymbol && s->value && s->value->type == DBparam &&
        static_cast<Param*>(s->value)->kind == DBvirgin_label)
      out.push_back(static_cast<Param*>(s->value));
  }
  return out;
}

// The system of one constraint and the new variables alone, then the
// independence check of the constraint with the small offset.
int solve_new_variables(Drawing* d, Constraint* c, const std::vector<Param*>& vars, DBsolve_report* report) {
  if (!d->settings.recalc) return DBsolved;
  List* constraints = UTcons(c, nullptr);
  List* params = nullptr;
  for (Param* p : vars) params = UTcons(p, params);
  Drawing* before = DBactive_drawing();
  DBset_active_drawing(d);
  DBset_check_target(c);
  DBset_check_small_offset();
  int code = DBsolve_system(d, constraints, params, 0, report);
  if (code == DBsolved) code = DBcheck_independence(d, report);
  DBclear_check_target();
  DBset_active_drawing(before);
  UTfree_list(constraints);
  UTfree_list(params);
  return code;
}

}  // namespace

// ---------------------------------------------------------------------------
// Constraints.

int DBequation_constraint_type(const char* text) {
  if (!text) return DBequation_constr;
  while (is_space(*text)) ++text;
  auto starts = [&](const char* word) {
    const size_t n = std::strlen(word);
    if (EQlower(std::string(text, strnlen(text, n))) != word) return false;
    return !is_alnum(text[n]);
  };
  if (starts(EQlower(EIstring(4060)).c_str()) || starts(EQlower(EIstring(4059)).c_str()) || starts("beep") ||
      starts("warn"))
    return DBpost_solve_constr;
  if (starts("if")) return DBif_constr;
  if (std::strchr(text, '>')) return DBgreater_than_constr;
  if (std::strchr(text, '<')) return DBless_than_constr;
  return DBequation_constr;
}

long DBlast_equation_error_position() { return g_last_error_position; }

int DBcommit_equation(Equation* eq, const char* new_text, int mode, long* error_position) {
  g_last_error_position = 0;
  if (error_position) *error_position = 0;
  Drawing* d = DBactive_drawing();
  if (!FW_ASSERT(eq != nullptr && d != nullptr)) return DBeqmsg_cannot_understand;
  if (!new_text) new_text = "";
  if (std::strcmp(new_text, text_of(eq)) == 0 && (eq->object || blank(new_text))) return 0;
  if (DBis_frozen(eq) || (eq->object && DBis_frozen(eq->object))) return DBeqmsg_frozen;

  Symbol* old_f = function_of(eq);
  Trial t(d);
  if (blank(new_text)) {
    // No meaning any more: the old one goes, unless others call it.
    if (old_f && DBfunction_is_called(d, old_f, eq)) return DBeqmsg_function_called;
    t.drop_old_function(eq);
    t.commit();
    return 0;
  }

  long position = 0;
  Symbol* defined = nullptr;
  if (int m = try_text(t, eq, new_text, mode, &position, &defined)) {
    t.rollback();
    g_last_error_position = position;
    if (error_position) *error_position = position;
    return m;
  }
  const bool redefinition = defined && old_f && std::strcmp(DBsymbol_name(defined), DBsymbol_name(old_f)) == 0;
  if (old_f && !redefinition) {
    if (DBfunction_is_called(d, old_f, eq)) {
      t.rollback();
      return DBeqmsg_function_called;
    }
    t.drop_old_function(eq);
  }
  if (!defined) t.drop_old_function(eq);  // a constraint takes the place of a function

  DBsolve_report report;
  int code = DBsolved;
  if (defined) {
    std::vector<std::string> stack;
    if (int m = reparse_dependents(t, d, defined, eq, stack)) {
      t.rollback();
      return m;
    }
    code = DBsolve_drawing(d, &report);
  } else {
    Constraint* c = t.new_constraint_of(eq);
    const std::vector<Param*> vars = virgin_params(d);
    if (c && c->constr_type != DBpost_solve_constr && !vars.empty()) {
      code = solve_new_variables(d, c, vars, &report);
    } else if (c && c->constr_type != DBpost_solve_constr) {
      DBset_check_target(c);
      code = DBsolve_drawing(d, &report);
      DBclear_check_target();
    } else {
      code = DBsolve_drawing(d, &report);
    }
  }
  if (code != DBsolved) {
    t.rollback();
    // A definition that the drawing cannot be solved with has no solution,
    // whatever the solver's reason, unless the user stopped it.
    if (defined && code != DBinterrupted) return DBeqmsg_no_solution;
    return solver_message(code, report);
  }
  t.commit();
  return 0;
}

// ---------------------------------------------------------------------------
// User functions.

Symbol* DBdefine_function(const char* name, const std::vector<Param*>& formals, Genobj* body, Drawing* d,
                          int* message, Symbol* replacing) {
  int none = 0;
  if (!message) message = &none;
  *message = 0;
  if (!FW_ASSERT(d != nullptr) || !name || !body) {
    *message = DBeqmsg_cannot_understand;
    return nullptr;
  }
  (void)formals;  // they ride in the body, by position
  const std::string lname = EQlower(name);
  if (!DBis_valid_name(lname.c_str()) || DBis_remote_name(lname.c_str())) {
    *message = DBeqmsg_bad_function_name;
    return nullptr;
  }
  if (DBname_too_long(lname.c_str())) {
    *message = DBeqmsg_function_name_too_long;
    return nullptr;
  }
  Symbol* user = DBlookup_user_function(lname.c_str(), d);
  if (DBlookup_function(lname.c_str()) || (user && user != replacing)) {
    *message = DBeqmsg_function_name_used;
    return nullptr;
  }
  // Depth and size of the body, walked with a stack of our own.
  struct Item {
    Genobj* g;
    int depth;
  };
  std::vector<Item> todo{{body, 1}};
  long visited = 0;
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (!it.g || it.g->type != DBexpression) continue;
    if (++visited > DBeq_max_function_nodes || it.depth > DBeq_max_function_depth) {
      *message = DBeqmsg_function_too_complex;
      return nullptr;
    }
    auto* e = static_cast<Expression*>(it.g);
    for (int i = 0; i < e->arg_count; ++i) todo.push_back({e->args()[i], it.depth + 1});
  }
  Symbol* s = DBpush_user_function(lname.c_str(), d);
  if (!s) {
    *message = DBeqmsg_no_memory;
    return nullptr;
  }
  s->value = body;
  return s;
}

Genobj* DBexpand_function(Symbol* function, const std::vector<Genobj*>& arguments, int* message) {
  int none = 0;
  if (!message) message = &none;
  *message = 0;
  if (!FW_ASSERT(function != nullptr) || !function->value) {
    *message = DBeqmsg_no_such_function;
    return nullptr;
  }
  auto actual = [&](Genobj* g, bool* bad) -> Genobj* {
    if (!g || g->type != DBparam) return g;
    const int pos = DBformal_position(static_cast<Param*>(g));
    if (pos < 0) return g;
    if (static_cast<size_t>(pos) >= arguments.size() || !arguments[static_cast<size_t>(pos)]) {
      *bad = true;
      return g;
    }
    return arguments[static_cast<size_t>(pos)];
  };
  bool bad = false;
  if (function->value->type != DBexpression) {
    Genobj* g = actual(function->value, &bad);
    if (bad) *message = DBeqmsg_wrong_argument_count;
    return bad ? nullptr : g;
  }
  bool too_large = false;
  Genobj* copy = DBcopy_expression(function->value, DBeq_max_function_nodes, &too_large);
  if (!copy) {
    *message = too_large ? DBeqmsg_function_too_complex : DBeqmsg_no_memory;
    return nullptr;
  }
  // Every formal parameter in the copy becomes the argument of its position.
  std::unordered_set<const Genobj*> seen;
  std::vector<Genobj*> todo{copy};
  while (!todo.empty() && !bad) {
    Genobj* g = todo.back();
    todo.pop_back();
    if (!g || g->type != DBexpression || !seen.insert(g).second) continue;
    auto* e = static_cast<Expression*>(g);
    for (int i = 0; i < e->arg_count; ++i) {
      Genobj*& a = e->args()[i];
      if (a && a->type == DBexpression) todo.push_back(a);
      else a = actual(a, &bad);
    }
  }
  if (bad) {
    // Arguments already put in must not go with the copy.
    for (const Genobj* g : seen) {
      auto* e = const_cast<Expression*>(static_cast<const Expression*>(g));
      for (int i = 0; i < e->arg_count; ++i)
        if (std::find(arguments.begin(), arguments.end(), e->args()[i]) != arguments.end()) e->args()[i] = nullptr;
    }
    DBfree_expression(copy);
    *message = DBeqmsg_wrong_argument_count;
    return nullptr;
  }
  return copy;
}

bool DBfunction_is_called(Drawing* d, const Symbol* function, const Equation* except, bool skip_selected) {
  if (!d || !function) return false;
  const std::string name = DBsymbol_name(function);
  for (Equation* e : equations_of(d))
    if (e != except && e->object != function && !(skip_selected && e->sel > 0) &&
        EQmentions_word(text_of(e), name))
      return true;
  return false;
}

Symbol* DBequation_function(const Equation* e) { return function_of(e); }

bool DBremove_function(Equation* eq, Drawing* d) {
  Symbol* f = function_of(eq);
  if (!f || !d) return true;
  if (DBfunction_is_called(d, f, eq)) {
    EIwarning(DBeqmsg_function_called);
    return false;
  }
  DBremove_user_function(d, f);
  DBset_ref(&eq->object, nullptr);
  return true;
}

int DBreparse_dependents(Equation* eq, Drawing* d) {
  Symbol* f = function_of(eq);
  if (!f || !d) return 0;
  Drawing* before = DBactive_drawing();
  DBset_active_drawing(d);
  Trial t(d);
  std::vector<std::string> stack;
  int m = reparse_dependents(t, d, f, eq, stack);
  if (m) t.rollback();
  else t.commit();
  DBset_active_drawing(before);
  return m;
}

// ---------------------------------------------------------------------------
// Animate.

int DBapply_new_values(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return -1;
  const std::string new_prefix = EIstring(kNew_prefix), old_prefix = EIstring(kOld_prefix);
  struct Hold {
    Param* variable;
    double value;
  };
  std::vector<Hold> holds;
  bool any_new = false;
  for (Genobj* g = d->variables; g; g = g->next) {
    auto* s = static_cast<Symbol*>(g);
    if (g->type != DBsymbol || !s->value || s->value->type != DBparam) continue;
    const std::string name = DBsymbol_name(s);
    auto* p = static_cast<Param*>(s->value);
    if (name.rfind(new_prefix, 0) == 0 && name.size() > new_prefix.size()) {
      if (Param* n = DBlookup_variable(name.c_str() + new_prefix.size(), d)) {
        any_new = true;
        holds.push_back({n, DBeval(p)});  // n is held at new_n's value
      }
    } else if (name.rfind(old_prefix, 0) == 0 && name.size() > old_prefix.size()) {
      if (Param* n = DBlookup_variable(name.c_str() + old_prefix.size(), d)) holds.push_back({p, DBeval(n)});
    }
  }
  if (!any_new) {
    EIbeep();
    EIwarning(DBeqmsg_no_new_equations);
    return -1;
  }
  // Temporary constants and equalities, taken away again without a trace.
  std::vector<Constraint*> temporary;
  std::vector<Param*> constants;
  {
    DBundo_pause pause;
    for (const Hold& h : holds) {
      Param* k = DBnew_param(DBcoefficient, DBparam_permanent_constant, h.value, nullptr);
      Genobj* r = k ? DBbuild_from_template("-ab", {h.variable, k}, d) : nullptr;
      Constraint* c = r ? DBnew_constraint(r, nullptr, nullptr, nullptr) : nullptr;
      if (!c) {
        if (r) DBfree_expression(r);
        if (k) DBfree_genobj(k);
        continue;
      }
      c->constr_type = DBequality_constr;
      constants.push_back(k);
      temporary.push_back(c);
      DBlink_constraint(d, c);
    }
  }
  DBsolve_report report;
  const int code = DBsolve_drawing(d, &report);
  {
    DBundo_pause pause;
    for (auto c = temporary.rbegin(); c != temporary.rend(); ++c) {
      DBunlink_constraint(d, *c);
      DBfree_unlinked_constraint(*c);
    }
    for (Param* k : constants) DBfree_genobj(k);
  }
  if (code == DBsolved) d->settings.modified = 1;
  return code;
}

// ---------------------------------------------------------------------------
// Elements.

Equation* DBnew_equation(DBpoint position) {
  Drawing* d = DBactive_drawing();
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  auto* e = DBnew<Equation>(DBequation);
  if (!e) return nullptr;
  e->text = DBnew_string(8, "");
  if (!e->text) {
    DBfree_genobj(e);
    return nullptr;
  }
  DBnote_added(e->text);
  e->font = d->fonts;
  e->x = position.x;
  e->y = position.y;
  e->box = Text_box{-1, -1, -1, -1};
  DBset_int(&e->color, d->settings.equation_color);
  return e;
}

namespace {

// The same exchange as the drawing file makes: one character for another.
std::string exchange(const char* text, bool to_file) {
  std::string s = text ? text : "";
  const char* dec = EIdecimal_separator();
  const char* list = EIlist_separator();
  if (std::strlen(dec) != 1 || std::strlen(list) != 1) return s;
  auto replace = [&](char from, char to) { std::replace(s.begin(), s.end(), from, to); };
  if (to_file) {
    replace(dec[0], '.');
    replace(list[0], ',');
  } else {
    replace(',', list[0]);
    replace('.', dec[0]);
  }
  return s;
}

}  // namespace

std::string DBequation_text_from_file(const char* text) { return exchange(text, false); }
std::string DBequation_text_to_file(const char* text) { return exchange(text, true); }

std::vector<Equation*> DBequation_list(Drawing* d) {
  struct Entry {
    Equation* e;
    long top, left;
  };
  std::vector<Entry> entries;
  for (Equation* e : equations_of(d)) {
    const DBbox b = DBtext_box(d, e);
    const double s = d->dwg_to_gs_scale > 0 ? d->dwg_to_gs_scale : 100.0;
    entries.push_back({e, std::lround(b.ymax * s), std::lround(b.xmin * s)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.top != b.top) return a.top > b.top;
    return a.left > b.left;
  });
  std::vector<Equation*> out;
  for (const Entry& en : entries) out.push_back(en.e);
  return out;
}
