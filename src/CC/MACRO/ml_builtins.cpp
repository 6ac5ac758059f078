// The built-in commands' table, and the commands that do not make elements:
// the math functions, lists, messages, `set` and `get`, drawing symbols,
// purging, freezing and the small helpers.
//
// Every built-in pops its arguments (the last one on top) and pushes one
// result. A built-in whose layer is not built yet stops the run with "Not yet
// available:" and its name.
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "CC/MACRO/ml.h"
#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_library_numbers.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/symbols.h"
#include "DB/attribute.h"
#include "DB/registry.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"

double MLmilltime(double);
void MLbi_set_field();
void MLbi_get_field();
void MLbi_set_default();
void MLbi_create_point();
void MLbi_get_point();
void MLbi_get_hor_cline();
void MLbi_get_ver_cline();
void MLbi_get_ang_cline();
void MLbi_get_acline();
void MLbi_get_acline_chang();
void MLbi_get_chang();
void MLbi_get_ccircle();
void MLbi_create_line();
void MLbi_get_oline();
void MLbi_get_ocircle();
void MLbi_get_oarc();
void MLbi_get_fillet();
void MLbi_get_tangency();
void MLbi_get_gothru();
void MLbi_get_perpto();
void MLbi_get_text();
void MLbi_get_text_note();
void MLbi_get_eq_text_note();
void MLbi_get_string();
void MLbi_get_font();
void MLbi_get_hor_dim();
void MLbi_get_ver_dim();
void MLbi_get_ptp_dim();
void MLbi_get_rad_dim();
void MLbi_get_diam_dim();
void MLbi_get_ang_dim();
void MLbi_make_dim_constraining();
void MLbi_make_dim_reference();
void MLbi_set_dim_value();
void MLbi_set_dim_label();
void MLbi_set_dim_suffix();
int MLrecalc(Drawing* d, int mode);

double MLpicking_tolerance = MLinitial_picking_tolerance;

namespace {

using namespace MLlibrary;

bool g_gc_requested = false;

// --- helpers ---------------------------------------------------------------------------

double number_of(const MLvalue& v) {
  if (v.kind != MLkind_number) MLfatal(MLmsg_not_value);
  return v.value;
}

const char* string_argument(const MLvalue& v) {
  if (v.kind != MLkind_handle || !v.handle) MLfatal(MLmsg_bad_data_type);
  const char* text = MLstring_text(MLcheck_live(v.handle));
  if (!text) MLfatal(MLmsg_bad_data_type);
  return text;
}

// A list argument: a List record, or none for the empty list.
List* list_argument(Genobj* h) {
  if (h && h->type != DBlist) MLfatal(MLmsg_bad_data_type);
  return static_cast<List*>(h);
}

// --- lists made by macros ------------------------------------------------------------
// Their nodes belong to no record; the environment keeps them. Lists may
// share their tails (two pushes onto one list), so a node is never freed
// while the macro runs: popping or removing only unlinks it, and at the end
// of each run the nodes (and kept strings) that no variable or handle array
// reaches any more are freed.

std::unordered_set<Genobj*> g_lists;

void free_node(Genobj* node) {
  g_lists.erase(node);
  static_cast<List*>(node)->next = nullptr;
  DBfree_genobj(node);
}

// Frees the macro's list nodes and kept strings that nothing the macro
// holds reaches.
void collect_unreached() {
  std::unordered_set<const Genobj*> reached;
  std::vector<Genobj*> pending;
  auto reach = [&](Genobj* h) {
    if (h && (g_lists.count(h) || MLis_kept(h)) && reached.insert(h).second) pending.push_back(h);
  };
  MLfor_each_symbol([&](MLsymbol* s) {
    if (s->value.kind == MLkind_handle) reach(s->value.handle);
  });
  MLfor_each_record([&](Genobj* r) {
    if (r->type != DBml_code_spurt || !MLis_array(r)) return;
    auto* a = static_cast<ML_code_spurt*>(r);
    for (int i = 0; i < a->capacity; ++i) reach(a->words()[i]);
  });
  while (!pending.empty()) {
    Genobj* h = pending.back();
    pending.pop_back();
    if (h->type != DBlist) continue;
    // A node's tail may be a list of the database: walk on through it only
    // as far as it leads back to nodes of the macro's.
    for (List* n = static_cast<List*>(h); n; n = n->next) {
      if (n != h) {
        if (!g_lists.count(n)) break;
        if (!reached.insert(n).second) break;
      }
      reach(n->data);
    }
  }
  std::vector<Genobj*> unreached;
  for (Genobj* n : g_lists)
    if (!reached.count(n)) unreached.push_back(n);
  for (Genobj* n : unreached) free_node(n);
  for (Genobj* k : MLkept_strings())
    if (!reached.count(k)) MLfree_macro_record(k);
}

// Walks a list's nodes; a node that is gone, or a list that runs longer than
// there are records (a cycle), stops the run.
template <class Visit>
void walk_list(List* list, Visit visit) {
  long limit = DBlive_count();
  for (List* n = list; n; n = n->next) {
    if (!DBis_live(n) || n->type != DBlist) MLfatal(MLmsg_freed_handle);
    if (--limit < 0) MLfatal(MLmsg_bad_data_type);
    if (!visit(n)) return;
  }
}

// --- the walks of `get` ----------------------------------------------------------------

enum Walk_kind {
  walk_selected,
  walk_celem,
  walk_constraint,
  walk_dim,
  walk_grelem,
  walk_param,
  walk_region,
  walk_region_member,
  walk_text,
  walk_count
};

struct Walk {
  bool started = false;
  Drawing* drawing = nullptr;
  int chain = 0;            // the class being walked (all-element walks)
  Genobj* next = nullptr;   // the record to look at next
  long lo = 0, hi = 0;      // the selected walk's type bounds
  Region* region = nullptr; // the region-member walk
  long index = 0;
};
Walk g_walks[walk_count];

// The element classes in the order of the all-elements walk.
constexpr int walk_classes = 7;
Genobj* class_head(Drawing* d, int c) {
  Grelem_set* g = d->grelem_set;
  switch (c) {
    case 0: return g ? g->celems : nullptr;
    case 1: return g ? g->oelems : nullptr;
    case 2: return g ? g->dims : nullptr;
    case 3: return g ? g->texts : nullptr;
    case 4: return d->regions;
    case 5: return d->instances;
    case 6: return g ? g->cpts : nullptr;
    default: return nullptr;
  }
}

Genobj* chain_head(Drawing* d, Walk_kind k) {
  switch (k) {
    case walk_celem: return class_head(d, 0);
    case walk_dim: return class_head(d, 2);
    case walk_text: return class_head(d, 3);
    case walk_region: return d->regions;
    case walk_constraint: return d->constraints;
    case walk_param: return d->params;
    default: return nullptr;
  }
}

// a = 0: selected only; a = 1: unselected only; anything else: all.
bool passes(const Genobj* r, long a) {
  if (a == 0) return r->sel != 0;
  if (a == 1) return r->sel == 0;
  return true;
}

// The walk's next record that `accept` takes, or none. A record freed since
// the last call ends the walk.
template <class Accept>
Genobj* advance(Walk& w, bool all_classes, Accept accept) {
  for (;;) {
    while (w.next) {
      if (!DBis_live(w.next)) {
        w.next = nullptr;
        w.chain = walk_classes;
        return nullptr;
      }
      Genobj* r = w.next;
      w.next = r->next;
      if (accept(r)) return r;
    }
    if (!all_classes || ++w.chain >= walk_classes) return nullptr;
    w.next = class_head(w.drawing, w.chain);
  }
}

MLvalue walk_result(Genobj* r) { return r ? MLhandle(r) : MLnumber(0); }

MLvalue run_walk(Drawing* d, Walk_kind k, bool first, const MLvalue* args) {
  Walk& w = g_walks[k];
  if (first) {
    w = Walk{};
    w.started = true;
    w.drawing = d;
    if (k == walk_selected || k == walk_grelem) {
      w.chain = 0;
      w.next = class_head(d, 0);
    } else if (k == walk_region_member) {
      MLvalue rv = args[1];
      if (rv.kind != MLkind_handle || !rv.handle) MLfatal(MLmsg_bad_data_type);
      if (MLcheck_live(rv.handle)->type != DBregion) MLfatal(MLmsg_bad_data_type);
      w.region = static_cast<Region*>(rv.handle);
    } else {
      w.next = chain_head(d, k);
    }
  }
  if (!w.started || w.drawing != d) return MLnumber(0);
  long a = static_cast<long>(std::trunc(number_of(args[0])));
  switch (k) {
    case walk_selected: {
      long b = static_cast<long>(std::trunc(number_of(args[1])));
      // The next call keeps a bound given as 0.
      if (first || a != 0) w.lo = a;
      if (first || b != 0) w.hi = b;
      return walk_result(advance(w, true, [&](Genobj* r) { return r->sel > 0 && r->type >= w.lo && r->type <= w.hi; }));
    }
    case walk_grelem: return walk_result(advance(w, true, [&](Genobj* r) { return passes(r, a); }));
    case walk_region_member: {
      if (!DBis_live(w.region)) return MLnumber(0);
      long n = std::min<long>(w.region->member_count, DBgroup_capacity(w.region));
      while (w.index < n) {
        Genobj* m = w.region->members()[w.index++];
        if (m && DBis_live(m) && passes(m, a)) return MLhandle(m);
      }
      return MLnumber(0);
    }
    default: return walk_result(advance(w, false, [&](Genobj* r) { return passes(r, a); }));
  }
}

// --- commands of `get` and `set` ---------------------------------------------------------
// The command codes, the message codes and the answers are the library
// script's (ml_library_numbers.h, generated from it).

static_assert(FN_OK == EIanswer_ok && FN_YES == EIanswer_ok && FN_NO == EIanswer_no &&
                  FN_CANCEL == EIanswer_cancel,
              "message() gives the host's answers as the library names them");

// The five arguments a .. e of `get` and `set`, a first.
struct Command_args {
  MLvalue v[5];
};
Command_args pop_command_args() {
  Command_args c;
  for (int i = 4; i >= 0; --i) c.v[i] = MLpop();
  return c;
}

bool walk_of(long code, Walk_kind* kind, bool* first) {
  switch (code) {
    case CN_GET_FIRST_SELECTED: *kind = walk_selected; *first = true; return true;
    case CN_GET_NEXT_SELECTED: *kind = walk_selected; *first = false; return true;
    case CN_GET_FIRST_CELEM: *kind = walk_celem; *first = true; return true;
    case CN_GET_NEXT_CELEM: *kind = walk_celem; *first = false; return true;
    case CN_GET_FIRST_CONSTRAINT: *kind = walk_constraint; *first = true; return true;
    case CN_GET_NEXT_CONSTRAINT: *kind = walk_constraint; *first = false; return true;
    case CN_GET_FIRST_DIM: *kind = walk_dim; *first = true; return true;
    case CN_GET_NEXT_DIM: *kind = walk_dim; *first = false; return true;
    case CN_GET_FIRST_GRELEM: *kind = walk_grelem; *first = true; return true;
    case CN_GET_NEXT_GRELEM: *kind = walk_grelem; *first = false; return true;
    case CN_GET_FIRST_PARAMETER: *kind = walk_param; *first = true; return true;
    case CN_GET_NEXT_PARAMETER: *kind = walk_param; *first = false; return true;
    case CN_GET_FIRST_REGION: *kind = walk_region; *first = true; return true;
    case CN_GET_NEXT_REGION: *kind = walk_region; *first = false; return true;
    case CN_GET_FIRST_REGION_MEMBER: *kind = walk_region_member; *first = true; return true;
    case CN_GET_NEXT_REGION_MEMBER: *kind = walk_region_member; *first = false; return true;
    case CN_GET_FIRST_TEXT_ELEM: *kind = walk_text; *first = true; return true;
    case CN_GET_NEXT_TEXT_ELEM: *kind = walk_text; *first = false; return true;
    default: return false;
  }
}

// --- the commands ----------------------------------------------------------------------------

// get(d, code, a, b, c, d2, e): a number or a handle
void bi_get() {
  Command_args args = pop_command_args();
  long code = MLpop_int();
  Drawing* d = MLpop_drawing();
  Walk_kind kind;
  bool first;
  if (walk_of(code, &kind, &first)) {
    MLpush(run_walk(d, kind, first, args.v));
    return;
  }
  switch (code) {
    case CN_RECALC: MLpush_number(DBget_recalc(d)); return;
    case CN_SCALE: MLpush_number(DBget_scale(d)); return;
    case CN_PICKING_TOLERANCE: MLpush_number(dwg_to_paper(d, MLpicking_tolerance)); return;
    case CN_SCOPING_LEVEL: MLpush_number(MLscoping_level); return;
    case CN_EXTENT_XMAX: MLpush_number(DBget_dwg_xmax(d)); return;
    case CN_EXTENT_XMIN: MLpush_number(DBget_dwg_xmin(d)); return;
    case CN_EXTENT_YMAX: MLpush_number(DBget_dwg_ymax(d)); return;
    case CN_EXTENT_YMIN: MLpush_number(DBget_dwg_ymin(d)); return;
    default: MLfatal(MLmsg_bad_get_code);
  }
}

// set(d, code, a, b, c, d2, e): a number
void bi_set() {
  Command_args args = pop_command_args();
  long code = MLpop_int();
  Drawing* d = MLpop_drawing();
  double a = 0;
  switch (code) {
    case CN_RECALC: {
      int mode = static_cast<int>(std::trunc(number_of(args.v[0])));
      if (mode < CN_RECALC_OFF || mode > CN_RECALC_ON_NOSUBST) MLfatal(MLmsg_bad_recalc);
      MLpush_number(MLrecalc(d, mode));
      return;
    }
    case CN_SCALE: {
      a = number_of(args.v[0]);
      double b = number_of(args.v[1]);
      if (!(a >= 1 && a <= 1000 && b >= 1 && b <= 1000)) MLfatal(MLmsg_property_value, "CN_SCALE");
      DBset_scale_numerator(d, a);
      DBset_scale_denominator(d, b);
      DBset_scale(d, a / b);
      MLgeometry_changed();
      break;
    }
    case CN_PICKING_TOLERANCE:
      // A negative or unusable tolerance matches exact values only.
      a = paper_to_dwg(d, number_of(args.v[0]));
      MLpicking_tolerance = std::isfinite(a) && a > 0 ? a : 0;
      MLgeometry_changed();
      break;
    case CN_SCOPING_LEVEL: {
      double level = std::trunc(number_of(args.v[0]));
      MLscoping_level = level > 1e8 ? 100000000 : level < -1e8 ? -100000000 : static_cast<int>(level);
      break;
    }
    case CN_SET_STMT_TERM_CHAR: {
      double c = std::trunc(number_of(args.v[0]));
      MLset_terminator(c >= 1 && c <= 255 ? static_cast<int>(c) : '\n');
      break;
    }
    case CN_ORIGIN: MLnot_available("set(CN_ORIGIN)");
    case CN_ZOOM_TO_FIT: MLnot_available("set(CN_ZOOM_TO_FIT)");
    case CN_RANGE_OPT_START: MLnot_available("set(CN_RANGE_OPT_START)");
    case CN_RANGE_OPT_STOP: MLnot_available("set(CN_RANGE_OPT_STOP)");
    case CN_NORMALIZE_EXTENTS: MLnot_available("set(CN_NORMALIZE_EXTENTS)");
    default: MLfatal(MLmsg_bad_set_code);
  }
  MLpush_number(0);
}

// message(d, code, text, default, a, b): the answer
void bi_message() {
  MLpop();  // b and a are not used
  MLpop();
  MLvalue fallback = MLpop();
  MLvalue text = MLpop();
  long code = MLpop_int();
  MLpop_drawing();
  const char* shown = string_argument(text);
  int answer = 0;
  switch (code) {
    case CN_OK_TEXT_MESSAGE:
      EImessage_text(shown, EIstyle_ok);
      answer = FN_OK;
      break;
    case CN_OK_CANCEL_TEXT_MESSAGE: answer = EImessage_text(shown, EIstyle_ok_cancel); break;
    case CN_YES_NO_TEXT_MESSAGE: answer = EImessage_text(shown, EIstyle_yes_no); break;
    case CN_YES_NO_CANCEL_TEXT_MESSAGE: answer = EImessage_text(shown, EIstyle_yes_no_cancel); break;
    case CN_OK_INPUT_MESSAGE: {
      std::string typed = string_argument(fallback);
      if (typed.size() > 150) typed.resize(150);
      if (!EIinput_box(EIstring(MLmsg_debug_input), shown, &typed)) typed = string_argument(fallback);
      MLpush_number(std::atof(typed.c_str()));
      return;
    }
    default: MLfatal(MLmsg_bad_get_code);
  }
  MLpush_number(answer);
}

// get_active_drawing(): the drawing
void bi_get_active_drawing() { MLpush_handle(DBactive_drawing()); }

// list_create(): the empty list
void bi_list_create() { MLpush_handle(nullptr); }

// list_push(member, list) as the macro export writes it, or list_push(list,
// member): the list with the member in front
void bi_list_push() {
  Genobj* second = MLpop_handle_or_null();
  Genobj* first = MLpop_handle_or_null();
  Genobj* member = first;
  Genobj* list = second;
  if ((!first || first->type == DBlist) && second && second->type != DBlist) {
    member = second;
    list = first;
  }
  if (!member) MLfatal(MLmsg_null_pointer);
  member = MLkeep_value(member);
  List* node = UTcons(member, list_argument(list));
  if (!node) MLfatal(MLmsg_allocate);
  g_lists.insert(node);
  MLpush_handle(node);
}

// list_pop(list): the list without its first node
void bi_list_pop() {
  List* list = list_argument(MLpop_handle());
  MLpush_handle(list->next);
}

// list_remove(list, member): a null handle. The first node stays where it
// is (taking the second's contents), so that the list's handle stays valid;
// the node taken out is left to the collection at the end of the run.
void bi_list_remove() {
  Genobj* member = MLpop_handle();
  List* list = list_argument(MLpop_handle_or_null());
  List* previous = nullptr;
  walk_list(list, [&](List* n) {
    if (n->data != member) {
      previous = n;
      return true;
    }
    if (previous) {
      previous->next = n->next;
    } else if (List* following = n->next) {
      n->data = following->data;
      n->next = following->next;
    } else {
      n->data = nullptr;  // the list is empty now
    }
    return false;
  });
  MLpush_handle(nullptr);
}

// list_length(list or null): the number of nodes
void bi_list_length() {
  List* list = list_argument(MLpop_handle_or_null());
  long n = 0;
  walk_list(list, [&](List* node) {
    if (node->data) ++n;
    return true;
  });
  MLpush_number(static_cast<double>(n));
}

// list_first(list): the first member
void bi_list_first() {
  List* list = list_argument(MLpop_handle());
  MLpush_handle(MLcheck_live(list->data));
}

// set_symbol_value(d, name, value): the value
void bi_set_symbol_value() {
  double value = MLpop_number();
  MLvalue name_value = MLpop();
  Drawing* d = MLpop_drawing();
  const char* name = string_argument(name_value);
  if (!DBis_valid_name(name) || DBname_too_long(name)) MLfatal(MLmsg_symbol_name, name);
  if (Param* p = DBlookup_variable(name, d)) {
    DBset_double(&p->value, value);
  } else if (!DBdefine_label(DBlabel, DBparam_variable, name, value, d)) {
    MLfatal(MLmsg_allocate);
  }
  MLgeometry_changed();
  MLpush_number(value);
}

// get_symbol_value(d, name): the value
void bi_get_symbol_value() {
  MLvalue name_value = MLpop();
  Drawing* d = MLpop_drawing();
  const char* name = string_argument(name_value);
  Param* p = DBlookup_variable(name, d);
  if (!p) MLfatal(MLmsg_undefined_variable, name);
  MLpush_number(p->value);
}

// purge_symbols(d, level, x): 0
void bi_purge_symbols() {
  MLpop();
  long level = MLpop_int();
  MLpop_drawing();
  MLpurge_symbols(static_cast<int>(level));
  MLpush_number(0);
}

// garbage_collect(d, a, n, b, c): 0
void bi_garbage_collect() {
  MLpop();
  MLpop();
  double n = std::trunc(MLpop_number());
  MLpop();
  MLpop_drawing();
  if (n != 0) g_gc_requested = true;
  MLpush_number(0);
}

// freeze(element), thaw(element): the element
void bi_freeze() {
  Genobj* e = MLpop_handle();
  DBraise_freeze_level(e, DBchg_frozen_user);
  if (Drawing* d = DBactive_drawing()) {
    DBset_frozen_items(d, true);
    MLfreeze_changed(d);
  }
  MLpush_handle(e);
}

void bi_thaw() {
  Genobj* e = MLpop_handle();
  DBclear_freeze_level(e, DBchg_frozen_user);
  MLfreeze_changed(DBactive_drawing());
  MLpush_handle(e);
}

// eat_args_k(first, ...): the first
template <int K>
void bi_eat_args() {
  for (int i = 1; i < K; ++i) MLpop();
  MLpush(MLpop());
}

// set_attribute(target or 0 for the drawing, name, value): the attribute
void bi_set_attribute() {
  MLvalue value = MLpop();
  MLvalue name = MLpop();
  MLvalue target = MLpop();
  Genobj* record = nullptr;
  if (target.kind == MLkind_handle) record = MLcheck_live(target.handle);
  else if (target.value == 0) record = DBactive_drawing();
  if (!record) MLfatal(MLmsg_bad_data_type);
  Attribute* a = DBset_attribute(record, string_argument(name), string_argument(value));
  if (!a) MLfatal(MLmsg_allocate);
  MLpush_handle(a);
}

void bi_not_available() { MLnot_available(MLcurrent_builtin ? MLcurrent_builtin->name : "?"); }

#define ML_COMMAND(name, k, fn) {name, MLtok_command0 + (k), fn, nullptr}
#define ML_LATER(name, k) {name, MLtok_command0 + (k), bi_not_available, nullptr}

double ml_log(double x) { return std::log(x); }
double ml_log10(double x) { return std::log10(x); }
double ml_exp(double x) { return std::exp(x); }
double ml_sqrt(double x) { return std::sqrt(x); }
double ml_int(double x) { return std::trunc(x); }

// The table of the built-ins, in their documented order.
const MLbuiltin g_builtins[] = {
    {"log", MLtok_mathfn, nullptr, ml_log},
    {"log10", MLtok_mathfn, nullptr, ml_log10},
    {"exp", MLtok_mathfn, nullptr, ml_exp},
    {"sqrt", MLtok_mathfn, nullptr, ml_sqrt},
    {"int", MLtok_mathfn, nullptr, ml_int},
    {"milltime", MLtok_mathfn, nullptr, MLmilltime},
    ML_COMMAND("create_point", 2, MLbi_create_point),
    ML_COMMAND("create_line", 2, MLbi_create_line),
    ML_COMMAND("set_field", 3, MLbi_set_field),
    ML_COMMAND("set_default", 2, MLbi_set_default),
    ML_COMMAND("get_field", 2, MLbi_get_field),
    ML_COMMAND("get_point", 4, MLbi_get_point),
    ML_COMMAND("get_hor_cline", 3, MLbi_get_hor_cline),
    ML_COMMAND("get_ver_cline", 3, MLbi_get_ver_cline),
    ML_COMMAND("get_ang_cline", 4, MLbi_get_ang_cline),
    ML_COMMAND("get_acline", 6, MLbi_get_acline),
    ML_COMMAND("get_acline_chang", 5, MLbi_get_acline_chang),
    ML_COMMAND("get_chang", 4, MLbi_get_chang),
    ML_COMMAND("get_ccircle", 4, MLbi_get_ccircle),
    ML_COMMAND("get_oline", 4, MLbi_get_oline),
    ML_COMMAND("get_ocircle", 3, MLbi_get_ocircle),
    ML_COMMAND("get_oarc", 5, MLbi_get_oarc),
    ML_COMMAND("get_fillet", 6, MLbi_get_fillet),
    ML_LATER("get_spline", 5),
    ML_LATER("get_region", 4),
    ML_COMMAND("get_text", 5, MLbi_get_text),
    ML_COMMAND("get_text_note", 5, MLbi_get_text_note),
    ML_COMMAND("get_eq_text_note", 5, MLbi_get_eq_text_note),
    ML_COMMAND("get_string", 4, MLbi_get_string),
    ML_COMMAND("get_font", 7, MLbi_get_font),
    ML_COMMAND("get_hor_dim", 6, MLbi_get_hor_dim),
    ML_COMMAND("get_ver_dim", 6, MLbi_get_ver_dim),
    ML_COMMAND("get_ptp_dim", 6, MLbi_get_ptp_dim),
    ML_COMMAND("get_rad_dim", 5, MLbi_get_rad_dim),
    ML_COMMAND("get_diam_dim", 5, MLbi_get_diam_dim),
    ML_COMMAND("get_ang_dim", 7, MLbi_get_ang_dim),
    ML_LATER("get_area_dim", 5),
    ML_LATER("get_prmom_dim", 6),
    ML_LATER("get_ixx_dim", 6),
    ML_LATER("get_ixy_dim", 6),
    ML_LATER("get_iyy_dim", 6),
    ML_LATER("get_centroid", 3),
    ML_LATER("get_null_axes", 3),
    ML_LATER("set_centroid", 4),
    ML_LATER("set_null_axes", 5),
    ML_COMMAND("get_tangency", 4, MLbi_get_tangency),
    ML_COMMAND("get_gothru", 4, MLbi_get_gothru),
    ML_COMMAND("get_perpto", 4, MLbi_get_perpto),
    ML_COMMAND("get_active_drawing", 0, bi_get_active_drawing),
    ML_COMMAND("list_create", 0, bi_list_create),
    ML_COMMAND("list_push", 2, bi_list_push),
    ML_COMMAND("list_pop", 1, bi_list_pop),
    ML_COMMAND("list_remove", 2, bi_list_remove),
    ML_COMMAND("list_length", 1, bi_list_length),
    ML_COMMAND("list_first", 1, bi_list_first),
    ML_COMMAND("make_dim_constraining", 2, MLbi_make_dim_constraining),
    ML_COMMAND("make_dim_reference", 2, MLbi_make_dim_reference),
    ML_COMMAND("set_dim_value", 3, MLbi_set_dim_value),
    ML_COMMAND("set_dim_label", 3, MLbi_set_dim_label),
    ML_COMMAND("set_dim_suffix", 3, MLbi_set_dim_suffix),
    ML_COMMAND("set_symbol_value", 3, bi_set_symbol_value),
    ML_COMMAND("get_symbol_value", 2, bi_get_symbol_value),
    ML_COMMAND("set", 7, bi_set),
    ML_COMMAND("get", 7, bi_get),
    ML_COMMAND("purge_symbols", 3, bi_purge_symbols),
    ML_COMMAND("garbage_collect", 5, bi_garbage_collect),
    ML_LATER("add_extension", 3),
    ML_COMMAND("message", 6, bi_message),
    ML_COMMAND("set_attribute", 3, bi_set_attribute),
    ML_COMMAND("freeze", 1, bi_freeze),
    ML_COMMAND("thaw", 1, bi_thaw),
    ML_LATER("get_block", 3),
    ML_LATER("begin_editing_block", 2),
    ML_LATER("end_editing_block", 1),
    ML_LATER("get_drawing", 2),
    ML_LATER("add_instance_point", 5),
    ML_LATER("constrain_instance_scale", 4),
    ML_LATER("export_point", 2),
    ML_LATER("get_instance_no_points", 9),
    ML_COMMAND("eat_args_2", 2, bi_eat_args<2>),
    ML_COMMAND("eat_args_3", 3, bi_eat_args<3>),
    ML_COMMAND("eat_args_4", 4, bi_eat_args<4>),
    ML_COMMAND("eat_args_5", 5, bi_eat_args<5>),
    ML_COMMAND("eat_args_6", 6, bi_eat_args<6>),
    ML_COMMAND("eat_args_7", 7, bi_eat_args<7>),
    {nullptr, 0, nullptr, nullptr},
};
static_assert(sizeof(g_builtins) / sizeof(g_builtins[0]) == 85 + 1, "the 85 built-ins");

}  // namespace

const MLbuiltin* MLbuiltins() { return g_builtins; }
const MLbuiltin* MLint_function() {
  static const MLbuiltin* const found = [] {
    const MLbuiltin* b = g_builtins;
    while (b->name && b->math != ml_int) ++b;
    return b;
  }();
  return found;
}

Drawing* MLpop_drawing() {
  MLvalue v = MLpop();
  if (v.kind == MLkind_number) {
    if (v.value != 0) MLfatal(MLmsg_bad_drawing_default);
    Drawing* d = DBactive_drawing();
    if (!d) MLfatal(MLmsg_null_pointer);
    return d;
  }
  if (v.kind != MLkind_handle) MLfatal(MLmsg_bad_data_type);
  if (!v.handle) MLfatal(MLmsg_null_pointer);
  if (MLcheck_live(v.handle)->type != DBdrawing) MLfatal(MLmsg_bad_data_type);
  return static_cast<Drawing*>(v.handle);
}

void MLbuiltins_begin_run() {
  for (Walk& w : g_walks) w = Walk{};
}

void MLbuiltins_end_run() {
  for (Walk& w : g_walks) w = Walk{};
  collect_unreached();
}

void MLbuiltins_free() {
  for (Genobj* node : g_lists)
    if (DBis_live(node) && node->type == DBlist) {
      static_cast<List*>(node)->next = nullptr;
      DBfree_genobj(node);
    }
  g_lists.clear();
  for (Walk& w : g_walks) w = Walk{};
  g_gc_requested = false;
  MLpicking_tolerance = MLinitial_picking_tolerance;
}

void MLbuiltins_for_each_record(UTfn_ref<void(Genobj*)> visit) {
  for (Genobj* node : g_lists)
    if (DBis_live(node)) visit(node);
}

void MLbuiltins_retarget(Genobj* from, Genobj* to) {
  for (Walk& w : g_walks)
    if (w.next == from) w.next = to;
}

bool MLgarbage_collect_requested() { return g_gc_requested; }
void MLclear_garbage_collect_request() { g_gc_requested = false; }
