// Symbols and symbol tables (see symbols.h).
//
// Tables are owner chains through the header link. Symbols of a drawing's
// tables are put in and taken out here directly, each change recorded as a
// record event exactly as the drawing's own add and remove would record it,
// so that removing many symbols (and their parameters) costs one pass over
// each chain rather than one per symbol.
#include "DB/SOLVE/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/params.h"
#include "DB/context.h"
#include "DB/genobj.h"
#include "DB/pending_hooks.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/separators.h"
#include "DB/olists.h"

namespace {

// --- names -------------------------------------------------------------------

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Characters a remote reference may hold besides letters, digits and '_'.
constexpr const char* remote_chars = "|!.:\\-$/[]";

bool names_match(const char* wanted, const char* have, int max_length, bool ignore_case) {
  if (max_length == -1) return ignore_case ? strcasecmp(wanted, have) == 0 : std::strcmp(wanted, have) == 0;
  if (max_length < -1) return false;
  size_t n = static_cast<size_t>(max_length) + 1;
  return ignore_case ? strncasecmp(wanted, have, n) == 0 : std::strncmp(wanted, have, n) == 0;
}

// --- tables ------------------------------------------------------------------

// Whether changes to `drawing`'s tables go to the undo chain: only the
// active drawing records.
bool records_for(const Drawing* drawing) { return drawing && drawing == DBctx().active_drawing; }

// The drawing whose table `table` is, when it is one of the active drawing's.
Drawing* owner_of(Genobj** table) {
  Drawing* d = DBctx().active_drawing;
  if (d && (table == &d->variables || table == &d->functions)) return d;
  return nullptr;
}

// A new symbol on the head of `table`, with a copy of `name`.
Symbol* push_symbol(const char* name, int symbol_class, Genobj** table, Drawing* drawing) {
  String* copy = DBnew_string(name);
  if (!copy) return nullptr;
  auto* s = DBnew<Symbol>(DBsymbol);
  if (!s) {
    DBfree_genobj(copy);
    return nullptr;
  }
  s->name = copy;
  s->symbol_class = symbol_class;
  *table = OLpush(s, *table);
  if (records_for(drawing)) {
    // The name is an event of its own, so that the chain frees it with the
    // symbol when an undone creation is discarded.
    DBnote_added(s);
    DBnote_added(copy);
  }
  return s;
}

// The body of a user function that goes is garbage once the step can no
// longer be undone: the undo chain owns its nodes (and gives them up on an
// undo, which brings the function back); without recording they go at once.
std::vector<Genobj*> body_nodes(Symbol* f) {
  std::unordered_set<Genobj*> seen;
  std::vector<Genobj*> todo{f->value};
  std::vector<Genobj*> nodes;
  while (!todo.empty()) {
    Genobj* g = todo.back();
    todo.pop_back();
    if (!g || !DBis_live(g) || g->type != DBexpression || !seen.insert(g).second) continue;
    nodes.push_back(g);
    auto* e = static_cast<Expression*>(g);
    for (int i = 0; i < e->arg_count; ++i) todo.push_back(e->args()[i]);
  }
  return nodes;
}

void release_body(Symbol* f) {
  for (Genobj* g : body_nodes(f)) DBnote_created(g);
}

// Takes the `doomed` symbols out of `*table` in one pass and frees each with
// its name; with `free_params`, a symbol's Param leaves the drawing's
// parameter list (in one pass too) and is freed. Every removal is recorded as
// the drawing's own removal would be, so that the frees wait for the chain.
void remove_symbols(Drawing* drawing, Genobj** table, const std::vector<Symbol*>& doomed, bool free_params) {
  if (doomed.empty()) return;
  std::unordered_set<const Genobj*> out(doomed.begin(), doomed.end());
  std::unordered_set<const Genobj*> params;
  for (Symbol* s : doomed) {
    // Remote references stop their link as the symbol goes.
    if (DBis_remote_name(DBsymbol_name(s))) DBdde_drop_link(DBsymbol_name(s));
    if (free_params && s->value && s->value->type == DBparam) params.insert(s->value);
  }
  OLremove_if([&](Genobj* m) { return static_cast<int>(out.count(m)); }, table);
  std::vector<Genobj*> gone_params;
  if (!params.empty()) {
    OLremove_if(
        [&](Genobj* m) {
          if (!params.count(m)) return 0;
          gone_params.push_back(m);
          return 1;
        },
        &drawing->params);
  }
  std::vector<Genobj*> names;
  for (Symbol* s : doomed) names.push_back(s->name);
  const bool record = records_for(drawing);
  for (Symbol* s : doomed) {
    s->next = nullptr;
    if (record) {
      DBnote_removed(s);
      if (s->name) DBnote_removed(s->name);
    }
  }
  for (Genobj* p : gone_params) {
    p->next = nullptr;
    if (record) DBnote_removed(p);
  }
  // Should memory for an undo record run out on the way, the chain is
  // discarded and frees what it already owned: those are gone already.
  auto free_if_live = [](Genobj* r) {
    if (r && DBis_live(r)) DBfree_genobj(r);
  };
  for (Genobj* n : names) free_if_live(n);
  for (Symbol* s : doomed) free_if_live(s);
  for (Genobj* p : gone_params) free_if_live(p);
}

// --- the global table of built-in functions -----------------------------------

Genobj* g_function_table = nullptr;
bool g_function_root_registered = false;

void function_table_roots(UTfn_ref<void(Genobj*)> visit) {
  for (Genobj* s = g_function_table; s; s = s->next) visit(s);
}

Param* param_value(const Symbol* s) {
  return s && s->value && s->value->type == DBparam ? static_cast<Param*>(s->value) : nullptr;
}

}  // namespace

// --- names -------------------------------------------------------------------

bool DBis_remote_name(const char* s) { return s && (std::strchr(s, '|') || std::strchr(s, '!')); }

bool DBis_valid_name(const char* s) {
  if (!s || !*s) return false;
  const bool remote = DBis_remote_name(s);
  if (!remote && !is_letter(s[0])) return false;
  bool in_span = false;  // between a '|' and the '!' that follows it
  for (const char* c = s; *c; ++c) {
    if (*c == '|') {
      // '-' and '/' count as inside only when the span is closed.
      in_span = std::strchr(c + 1, '!') != nullptr;
    } else if (*c == '!') {
      in_span = false;
    }
    if ((*c == '-' || *c == '/') && !in_span) return false;
    if (c == s) continue;  // the first character was judged above
    if (is_letter(*c) || is_digit(*c) || *c == '_') continue;
    if (remote && std::strchr(remote_chars, *c)) continue;
    return false;
  }
  return true;
}

bool DBis_number(const char* s) {
  if (!s) return false;
  const char* sep = EIdecimal_separator();
  const size_t sep_len = std::strlen(sep);
  int digits = 0;
  bool seen_sep = false;
  while (*s) {
    if (is_digit(*s)) {
      ++digits;
      ++s;
    } else if (!seen_sep && std::strncmp(s, sep, sep_len) == 0) {
      seen_sep = true;
      s += sep_len;
    } else {
      return false;
    }
  }
  return digits > 0;
}

bool DBname_too_long(const char* s) { return s && std::strlen(s) > static_cast<size_t>(DBmax_name_length); }

const char* DBsymbol_name(const Symbol* s) {
  const char* text = s ? DBstring_text(s->name) : nullptr;
  return text ? text : "";
}

// --- tables ------------------------------------------------------------------

Symbol* DBfind_symbol(const char* name, int create, int max_length, Genobj** table) {
  if (!FW_ASSERT(name != nullptr && table != nullptr)) return nullptr;
  const bool ignore_case = DBis_remote_name(name);
  for (Genobj* g = *table; g; g = g->next) {
    if (g->type != DBsymbol) {
      FW_DB_PROBLEM();
      continue;
    }
    auto* s = static_cast<Symbol*>(g);
    if (names_match(name, DBsymbol_name(s), max_length, ignore_case)) return s;
  }
  if (!create) return nullptr;
  Drawing* d = owner_of(table);
  const int symbol_class = d && table == &d->functions ? DBsym_user_function : DBsym_builtin_function;
  return push_symbol(name, symbol_class, table, d);
}

Symbol* DBdefine_label(int kind, int state, const char* name, double value, Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr && name != nullptr)) return nullptr;
  Symbol* s = DBfind_symbol(name, 1, -1, &drawing->variables);
  if (!s) return nullptr;
  if (s->value) return s;
  Param* p = DBnew_param(kind, state, value, drawing);
  if (!p) return nullptr;  // the symbol stays without a value; collection takes it
  DBset_ref(&s->value, p);
  DBset_int(&s->symbol_class, DBsym_parameter);
  return s;
}

Param* DBlookup_variable(const char* name, Drawing* drawing) {
  if (!drawing || !name) return nullptr;
  return param_value(DBfind_symbol(name, 0, -1, &drawing->variables));
}

Function* DBlookup_function(const char* name) {
  if (!name) return nullptr;
  Symbol* s = DBfind_symbol(name, 0, -1, &g_function_table);
  if (!s || !s->value || s->value->type != DBfunction) return nullptr;
  return static_cast<Function*>(s->value);
}

Symbol* DBlookup_user_function(const char* name, Drawing* drawing) {
  if (!drawing || !name) return nullptr;
  Symbol* s = DBfind_symbol(name, 0, -1, &drawing->functions);
  return s && s->symbol_class == DBsym_user_function ? s : nullptr;
}

Genobj** DBfunction_table() {
  if (!g_function_root_registered) {
    g_function_root_registered = true;
    DBadd_global_roots(function_table_roots);
  }
  return &g_function_table;
}

Symbol* DBadd_builtin_function(const char* name, Function* f) {
  if (!FW_ASSERT(name != nullptr && f != nullptr)) return nullptr;
  Symbol* s = push_symbol(name, DBsym_builtin_function, DBfunction_table(), nullptr);
  if (s) s->value = f;
  return s;
}

void DBfree_function_table() {
  Genobj* g = g_function_table;
  g_function_table = nullptr;
  while (g) {
    Genobj* following = g->next;
    g->next = nullptr;
    if (g->type == DBsymbol) {
      auto* s = static_cast<Symbol*>(g);
      if (s->value && s->value->type == DBfunction) DBfree_genobj(s->value);
      if (s->name) DBfree_genobj(s->name);
    }
    DBfree_genobj(g);
    g = following;
  }
}

// --- labels, literals, formal parameters ---------------------------------------

Param* DBequation_variable(const char* name, Drawing* drawing, int* message, int* dde_result) {
  if (message) *message = 0;
  if (dde_result) *dde_result = -1;
  if (!FW_ASSERT(drawing != nullptr) || !name) return nullptr;
  if (DBname_too_long(name)) {
    if (message) *message = 310;
    return nullptr;
  }
  if (!DBis_valid_name(name)) return nullptr;
  if (Param* known = param_value(DBfind_symbol(name, 0, -1, &drawing->variables))) return known;
  const bool remote = DBis_remote_name(name);
  Symbol* s = remote ? DBdefine_label(DBlabel, DBparam_permanent_constant, name, DBnew_label_value, drawing)
                     : DBdefine_label(DBvirgin_label, DBparam_variable, name, DBnew_label_value, drawing);
  Param* p = param_value(s);
  if (p && remote) {
    int answer = DBdde_request_link(name);
    if (dde_result) *dde_result = answer;
  }
  return p;
}

Param* DBnew_literal(double value, Drawing* drawing) {
  return DBnew_param(DBlabel, DBparam_permanent_constant, value, drawing);
}

int DBcommit_virgin_labels(Drawing* drawing) {
  if (!drawing) return 0;
  int n = 0;
  for (Genobj* g = drawing->variables; g; g = g->next) {
    Param* p = g->type == DBsymbol ? param_value(static_cast<Symbol*>(g)) : nullptr;
    if (p && p->kind == DBvirgin_label) {
      DBset_int(&p->kind, DBlabel);
      ++n;
    }
  }
  return n;
}

void DBcommit_label(Symbol* label) {
  Param* p = param_value(label);
  if (p && p->kind == DBvirgin_label) DBset_int(&p->kind, DBlabel);
}

int DBdiscard_virgin_labels(Drawing* drawing) {
  if (!drawing) return 0;
  std::vector<Symbol*> doomed;
  for (Genobj* g = drawing->variables; g; g = g->next) {
    Param* p = g->type == DBsymbol ? param_value(static_cast<Symbol*>(g)) : nullptr;
    if (p && p->kind == DBvirgin_label) doomed.push_back(static_cast<Symbol*>(g));
  }
  remove_symbols(drawing, &drawing->variables, doomed, true);
  return static_cast<int>(doomed.size());
}

Symbol* DBdefine_formal_parameter(const char* name, int position, Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr && name != nullptr) || position < 0) return nullptr;
  // Always a new symbol at the head, so that inside the body the formal
  // hides a variable of the same name until the definition ends.
  Symbol* s = push_symbol(name, DBsym_parameter, &drawing->variables, drawing);
  if (!s) return nullptr;
  // Constant, so that nothing counts it as a free variable; the position
  // rides in the value, which nobody evaluates.
  Param* p = DBnew_param(DBformal_parameter, DBparam_constant, static_cast<double>(position), drawing);
  if (!p) {
    remove_symbols(drawing, &drawing->variables, {s}, false);
    return nullptr;
  }
  s->value = p;
  return s;
}

int DBformal_position(const Param* p) {
  if (!p || p->kind != DBformal_parameter) return -1;
  return static_cast<int>(p->value);
}

int DBremove_formal_parameters(Drawing* drawing, int free_params) {
  if (!drawing) return 0;
  std::vector<Symbol*> doomed;
  for (Genobj* g = drawing->variables; g; g = g->next) {
    Param* p = g->type == DBsymbol ? param_value(static_cast<Symbol*>(g)) : nullptr;
    if (p && p->kind == DBformal_parameter) doomed.push_back(static_cast<Symbol*>(g));
  }
  remove_symbols(drawing, &drawing->variables, doomed, free_params != 0);
  return static_cast<int>(doomed.size());
}

int DBdiscard_symbols_since(Drawing* drawing, Genobj* old_head) {
  if (!drawing) return 0;
  std::vector<Symbol*> doomed;
  for (Genobj* g = drawing->variables; g && g != old_head; g = g->next)
    if (g->type == DBsymbol) doomed.push_back(static_cast<Symbol*>(g));
  remove_symbols(drawing, &drawing->variables, doomed, true);
  return static_cast<int>(doomed.size());
}

Symbol* DBpush_user_function(const char* name, Drawing* drawing) {
  if (!FW_ASSERT(drawing != nullptr && name != nullptr)) return nullptr;
  return push_symbol(name, DBsym_user_function, &drawing->functions, drawing);
}

void DBnote_function_body_added(Symbol* function) {
  if (!function || !DBundo_recording()) return;
  for (Genobj* g : body_nodes(function)) DBnote_added(g);
}

int DBremove_user_function(Drawing* drawing, Symbol* function) {
  if (!drawing || !function) return 0;
  bool found = false;
  for (Genobj* g = drawing->functions; g && !found; g = g->next) found = g == function;
  if (!found) return 0;
  release_body(function);
  remove_symbols(drawing, &drawing->functions, {function}, false);
  return 1;
}

// --- walks -------------------------------------------------------------------

void DBvisit_residual_params(Genobj* root, int deep, UTfn_ref<void(Param*)> visit) {
  if (deep) DBfor_each_param_deep(root, visit);
  else DBfor_each_param(root, visit);
}

// --- collection --------------------------------------------------------------

int DBcollect_unused_symbols(Drawing* drawing) {
  if (!drawing) return 0;
  std::unordered_set<const Genobj*> used;
  auto mark_used = [&](Param* p) { used.insert(p); };

  // Every parameter a constraint's residual reaches.
  for (Genobj* c = drawing->constraints; c; c = c->next)
    if (c->type == DBconstraint) DBfor_each_param_deep(static_cast<Constraint*>(c)->residual, mark_used);

  // User functions that an equation still defines, with their bodies.
  if (Grelem_set* gs = drawing->grelem_set) {
    for (Genobj* t = gs->texts; t; t = t->next) {
      if (t->type != DBequation) continue;
      Genobj* object = static_cast<Equation*>(t)->object;
      if (!object || object->type != DBsymbol) continue;
      auto* f = static_cast<Symbol*>(object);
      if (f->symbol_class == DBsym_user_function && f->value) {
        used.insert(f->value);
        DBfor_each_param_deep(f->value, mark_used);
      }
    }
    // A dimension's label stays while the dimension names it, even should
    // its label constraint be missing: the dimension refers to the symbol.
    for (Genobj* g = gs->dims; g; g = g->next) {
      auto* dim = static_cast<Dimension*>(g);
      if (DBis_dim(g->type) && dim->label && dim->label->value) used.insert(dim->label->value);
    }
  }

  int removed = 0;
  for (Genobj** table : {&drawing->variables, &drawing->functions}) {
    std::vector<Symbol*> doomed;
    for (Genobj* g = *table; g; g = g->next) {
      if (g->type != DBsymbol) continue;
      auto* s = static_cast<Symbol*>(g);
      if (!s->value || !used.count(s->value)) doomed.push_back(s);
    }
    // A variable's parameter goes with it; so does a function's body.
    if (table == &drawing->functions)
      for (Symbol* f : doomed) release_body(f);
    remove_symbols(drawing, table, doomed, table == &drawing->variables);
    removed += static_cast<int>(doomed.size());
  }
  return removed;
}
