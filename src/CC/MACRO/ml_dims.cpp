// The built-ins of text elements, strings, fonts and dimensions: the
// find-or-create commands get_text, get_text_note, get_string, get_font and
// get_hor_dim .. get_ang_dim, and the commands that change a dimension
// (make_dim_constraining, make_dim_reference, set_dim_value, set_dim_label,
// set_dim_suffix).
//
// Finding looks only along the chain of the class sought (texts or
// dimensions), never over the whole drawing. A dimension is changed the way
// the commands change one: through its text, so that the label, value and
// suffix rules and the solve are the same.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_library_numbers.h"
#include "DB/DIM/dim.h"
#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/equation.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/string_record.h"
#include "DB/delete.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "EI/separators.h"

namespace {

// The mode bits, as the library script names them.
enum : long { mode_get = MLlibrary::GET, mode_create = MLlibrary::CREATE, mode_defaults = MLlibrary::DEFAULTS };

// Longest text a macro may hand to a text element or String.
constexpr long text_max = 1L << 20;

void finish(Genobj* e, long mode) {
  if (mode & mode_defaults) MLapply_defaults(e);
  MLpush_handle(e);
}

const char* pop_text() {
  MLvalue v = MLpop();
  if (v.kind != MLkind_handle || !v.handle) MLfatal(MLmsg_bad_data_type);
  const char* text = MLstring_text(MLcheck_live(v.handle));
  if (!text) MLfatal(MLmsg_bad_data_type);
  return text;
}

template <class T>
T* pop_typed(int type) {
  Genobj* h = MLpop_handle();
  if (h->type != type) MLfatal(MLmsg_bad_data_type);
  return static_cast<T*>(h);
}

Dimension* pop_dimension() {
  Genobj* h = MLpop_handle();
  if (!DBis_dim(h->type) || !static_cast<Dimension*>(h)->dim_text || !static_cast<Dimension*>(h)->value)
    MLfatal(MLmsg_bad_data_type);
  return static_cast<Dimension*>(h);
}

bool near(double a, double b) { return std::fabs(a - b) <= std::max(MLpicking_tolerance, 0.0); }

// --- texts ----------------------------------------------------------------------------------

// A text of `type` (0: any) at (x, y) showing `text`.
Text_elem* find_text(Drawing* d, int type, double x, double y, const char* text) {
  for (Genobj* g = d->grelem_set ? d->grelem_set->texts : nullptr; g; g = g->next) {
    auto* t = static_cast<Text_elem*>(g);
    if ((type == 0 ? g->type == DBtext_note || g->type == DBequation : g->type == type) && near(t->x, x) &&
        near(t->y, y) && std::strcmp(DBstring_text(t->text) ? DBstring_text(t->text) : "", text) == 0)
      return t;
  }
  return nullptr;
}

void get_text_of(int type) {
  const char* text = pop_text();
  double y = MLpop_number(), x = MLpop_number();
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();
  if (static_cast<long>(std::strlen(text)) > text_max) MLfatal(MLmsg_string_too_long);
  if (!(mode & mode_create)) {
    if (Text_elem* t = find_text(d, type, x, y, text)) return finish(t, mode);
    if (!(mode & mode_get)) return finish(nullptr, mode);
  }
  Drawing* before = DBactive_drawing();
  DBset_active_drawing(d);  // the note takes this drawing's font and colours
  Text_note* n = DBnew_text_note(text, {x, y});
  DBset_active_drawing(before);
  if (!n) MLfatal(MLmsg_allocate);
  DBinsert(d, n);
  finish(n, mode);
}

// get_text(d, m, x, y, text): a text note or equation showing the text at
// (x, y); a new note when none is found with GET, or with CREATE
void bi_get_text() { get_text_of(0); }
// get_text_note(d, m, x, y, text): the same, of notes only
void bi_get_text_note() { get_text_of(DBtext_note); }

// get_eq_text_note(d, m, x, y, text): an equation at (x, y) with the text,
// which comes in the file's form of separators ("." and ","). A new one
// (with GET when none is found, or with CREATE) takes the text as its
// meaning; a refused text shows its message, leaves no element behind and
// gives the handle 0.
void bi_get_eq_text_note() {
  const std::string text = DBequation_text_from_file(pop_text());
  double y = MLpop_number(), x = MLpop_number();
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();
  if (static_cast<long>(text.size()) > text_max) MLfatal(MLmsg_string_too_long);
  if (!(mode & mode_create)) {
    if (Text_elem* t = find_text(d, DBequation, x, y, text.c_str())) return finish(t, mode);
    if (!(mode & mode_get)) return finish(nullptr, mode);
  }
  Drawing* before = DBactive_drawing();
  DBset_active_drawing(d);
  Equation* e = DBnew_equation({x, y});
  if (!e || !DBinsert(d, e)) {
    if (e) DBfree_genobj(e);
    DBset_active_drawing(before);
    MLfatal(MLmsg_allocate);
  }
  const int message = DBcommit_equation(e, text.c_str(), DBeq_plain);
  String* s = message ? nullptr : DBnew_string(text.c_str());
  if (s) DBreplace_text_string(e, s, 0);
  if (!s) {
    DBdelete_element(d, e);
    e = nullptr;
  }
  DBset_active_drawing(before);
  if (message) EIwarning(message);
  else if (!e) MLfatal(MLmsg_allocate);
  finish(e, mode);
}

// get_string(d, m, length, text): a new String with room for `length`
// characters (never less than the text needs) holding the text
void bi_get_string() {
  const char* text = pop_text();
  double length = MLpop_number();
  MLpop_int();
  MLpop_drawing();
  const long need = static_cast<long>(std::strlen(text));
  if (!(length >= 0 && length <= text_max) || need > text_max) MLfatal(MLmsg_bad_data_type);
  std::string room(text, static_cast<size_t>(need));
  room.resize(static_cast<size_t>(std::max(need, static_cast<long>(length))), '\0');
  String* s = MLnew_macro_string(room.data(), room.size());
  if (!s) MLfatal(MLmsg_allocate);
  MLpush_handle(s);
}

// get_font(d, m, name, size, bold, italic, underline): the Font with exactly
// these values; made with GET or CREATE when missing. An empty name is the
// name of the drawing's first font.
void bi_get_font() {
  long underline = MLpop_int(), italic = MLpop_int(), bold = MLpop_int();
  long size = MLpop_int();
  const char* name = pop_text();
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();
  std::string face = *name ? name : DBfont_face(d->fonts);
  const int create = (mode & (mode_get | mode_create)) != 0;
  Font* f = DBfind_font(d, nullptr, create, face.c_str(), static_cast<int>(size), bold != 0, italic != 0,
                        underline != 0);
  if (!f && create) MLfatal(MLmsg_allocate);
  MLpush_handle(f);
}

// --- dimensions ---------------------------------------------------------------------------

bool same_elements(Dimension* dim, Genobj* e1, Genobj* e2, Genobj* e3) {
  List* l = dim->elements;
  for (Genobj* e : {e1, e2, e3}) {
    if (!e) break;
    if (!l || l->data != e) return false;
    l = l->next;
  }
  return l == nullptr;
}

void get_dimension(int type, Genobj* e1, Genobj* e2, Genobj* e3, double x, double y, long mode, Drawing* d) {
  if (!(mode & mode_create)) {
    for (Genobj* g = d->grelem_set ? d->grelem_set->dims : nullptr; g; g = g->next)
      if (g->type == type && same_elements(static_cast<Dimension*>(g), e1, e2, e3)) return finish(g, mode);
    if (!(mode & mode_get)) return finish(nullptr, mode);
  }
  Dimension* dim = nullptr;
  switch (type) {
    case DBhdim:
      dim = DBnew_linear_dimension(d, static_cast<Char_pt*>(e1), static_cast<Char_pt*>(e2), DBdim_mode_horizontal);
      break;
    case DBvdim:
      dim = DBnew_linear_dimension(d, static_cast<Char_pt*>(e1), static_cast<Char_pt*>(e2), DBdim_mode_vertical);
      break;
    case DBptp_dim: dim = DBnew_linear_dimension(d, static_cast<Char_pt*>(e1), static_cast<Char_pt*>(e2), 0); break;
    case DBradius_dim:
    case DBdiameter_dim: dim = DBnew_circle_dimension(d, static_cast<Ccircle*>(e1), type); break;
    case DBangle_dim:
      dim = DBnew_angle_dimension(d, static_cast<Char_pt*>(e1), static_cast<Char_pt*>(e2), static_cast<Char_pt*>(e3));
      break;
    default: break;
  }
  if (!dim) MLfatal(MLmsg_allocate);
  dim->dim_text->x = x;
  dim->dim_text->y = y;
  MLpropagate_pending_freeze();
  if (!DBadd_dimension(d, dim)) MLfatal(MLmsg_allocate);
  finish(dim, mode);
}

// get_hor_dim(d, m, p1, p2, x, y), get_ver_dim, get_ptp_dim: a dimension
// between two points with its text at (x, y)
template <int Type>
void bi_get_linear_dim() {
  double y = MLpop_number(), x = MLpop_number();
  auto* p2 = pop_typed<Char_pt>(DBchar_pt);
  auto* p1 = pop_typed<Char_pt>(DBchar_pt);
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();
  if (p1 == p2) MLfatal(MLmsg_bad_data_type);
  get_dimension(Type, p1, p2, nullptr, x, y, mode, d);
}

// get_rad_dim(d, m, circle, x, y), get_diam_dim
template <int Type>
void bi_get_circle_dim() {
  double y = MLpop_number(), x = MLpop_number();
  auto* c = pop_typed<Ccircle>(DBccircle);
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();
  get_dimension(Type, c, nullptr, nullptr, x, y, mode, d);
}

// get_ang_dim(d, m, p1, vertex, p2, x, y)
void bi_get_ang_dim() {
  double y = MLpop_number(), x = MLpop_number();
  auto* p2 = pop_typed<Char_pt>(DBchar_pt);
  auto* v = pop_typed<Char_pt>(DBchar_pt);
  auto* p1 = pop_typed<Char_pt>(DBchar_pt);
  long mode = MLpop_int();
  Drawing* d = MLpop_drawing();
  if (p1 == v || p2 == v) MLfatal(MLmsg_bad_data_type);
  get_dimension(DBangle_dim, p1, v, p2, x, y, mode, d);
}

// make_dim_constraining(dimension, d): 1 when the drawing does not solve
// with the dimension driving (it is then as before), else 0
void bi_make_dim_constraining() {
  Drawing* d = MLpop_drawing();
  Dimension* dim = pop_dimension();
  int failed = 0;
  MLpropagate_pending_freeze();
  if (DBis_reference_dimension(dim)) {
    // The toggle command also sets the default for new dimensions; a macro
    // making one dimension drive leaves that default alone.
    const int default_ref = d->settings.default_ref;
    const double old = dim->value->value;
    if (!DBtoggle_dimension_ref(dim, d)) {
      failed = 1;
    } else if (DBsolve_drawing(d) != DBsolved) {
      DBtoggle_dimension_ref(dim, d);
      DBset_double(&dim->value->value, old);
      DBsolve_drawing(d);
      failed = 1;
    }
    DBset_int(&d->settings.default_ref, default_ref);
    DBrefresh_dimension_text(dim, d);
    MLgeometry_changed();
  }
  MLpush_number(failed);
}

// make_dim_reference(dimension, d): no effect; the drawing argument
void bi_make_dim_reference() {
  MLvalue d = MLpop();
  MLpop();
  MLpush(d);
}

// Rebuilds the dimension's text from its parts and commits it: the status
// of the commit (0 or a message id).
int commit(Drawing* d, Dimension* dim, const std::string& label, const std::string& value, std::string suffix) {
  std::string s = label.empty() ? value : label + " " + value;
  if (!suffix.empty()) {
    if (suffix[0] != ' ' && suffix[0] != '\t') s += ' ';
    s += suffix;
  }
  MLpropagate_pending_freeze();  // what the macro froze holds during the solve
  Drawing* before = DBactive_drawing();
  DBset_active_drawing(d);
  const int status = DBset_dimension_text(dim->dim_text, s.c_str());
  DBset_active_drawing(before);
  MLgeometry_changed();
  return status;
}

struct Parts {
  std::string label, value, suffix;
};
Parts parts_of(Dimension* dim) {
  Parts p;
  const char* s = DBstring_text(dim->dim_text->text);
  DBdim_text_parts t;
  if (s && DBparse_dimension_text(dim, s, static_cast<long>(std::strlen(s)), &t) == 0) {
    if (t.label_start >= 0) p.label.assign(s + t.label_start, t.label_length);
    p.value.assign(s + t.value_start, t.value_length);
    if (t.suffix_start >= 0) p.suffix.assign(s + t.suffix_start, t.suffix_length);
  } else {
    p.value = DBformat_number(DBeval(dim->value), dim->dim_text->ndigits);
  }
  return p;
}

std::string fixed(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%f", std::isfinite(v) ? v : 0.0);
  std::string out;
  for (const char* c = buf; *c; ++c) out += *c == '.' ? std::string(EIdecimal_separator()) : std::string(1, *c);
  return out;
}

// set_dim_value(d, dimension, value): the status of the text update
void bi_set_dim_value() {
  double value = MLpop_number();
  Dimension* dim = pop_dimension();
  Drawing* d = MLpop_drawing();
  if (!std::isfinite(value)) MLfatal(MLmsg_not_value);
  Parts p = parts_of(dim);
  MLpush_number(commit(d, dim, p.label, fixed(value), p.suffix));
}

// set_dim_label(d, dimension, name), set_dim_suffix(d, dimension, text)
void bi_set_dim_label() {
  const char* label = pop_text();
  Dimension* dim = pop_dimension();
  Drawing* d = MLpop_drawing();
  Parts p = parts_of(dim);
  MLpush_number(commit(d, dim, label, p.value, p.suffix));
}

void bi_set_dim_suffix() {
  const char* suffix = pop_text();
  Dimension* dim = pop_dimension();
  Drawing* d = MLpop_drawing();
  if (std::strlen(suffix) > static_cast<size_t>(DBdim_suffix_max)) MLfatal(MLmsg_string_too_long);
  Parts p = parts_of(dim);
  MLpush_number(commit(d, dim, p.label, p.value, suffix));
}

}  // namespace

void MLbi_get_text() { bi_get_text(); }
void MLbi_get_text_note() { bi_get_text_note(); }
void MLbi_get_eq_text_note() { bi_get_eq_text_note(); }
void MLbi_get_string() { bi_get_string(); }
void MLbi_get_font() { bi_get_font(); }
void MLbi_get_hor_dim() { bi_get_linear_dim<DBhdim>(); }
void MLbi_get_ver_dim() { bi_get_linear_dim<DBvdim>(); }
void MLbi_get_ptp_dim() { bi_get_linear_dim<DBptp_dim>(); }
void MLbi_get_rad_dim() { bi_get_circle_dim<DBradius_dim>(); }
void MLbi_get_diam_dim() { bi_get_circle_dim<DBdiameter_dim>(); }
void MLbi_get_ang_dim() { bi_get_ang_dim(); }
void MLbi_make_dim_constraining() { bi_make_dim_constraining(); }
void MLbi_make_dim_reference() { bi_make_dim_reference(); }
void MLbi_set_dim_value() { bi_set_dim_value(); }
void MLbi_set_dim_label() { bi_set_dim_label(); }
void MLbi_set_dim_suffix() { bi_set_dim_suffix(); }
