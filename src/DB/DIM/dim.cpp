// Dimensions: creation, the constraint side, the text "[label] value
// [suffix]" and the commands that change a dimension's value or kind.
// Every change goes through undoable writes; a failed solve puts the old
// value back, so the design is as before whenever a message is returned.
#include "DB/DIM/dim.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/text.h"
#include "DB/lists.h"
#include "DB/pending_hooks.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/config.h"
#include "EI/ei.h"
#include "EI/message_ids.h"
#include "EI/separators.h"

namespace {

// Only DBparse_dimension_text checks this limit. It counts the label's letters, digits and
// underscores, and a longer label fails with code 310.
constexpr int label_max = 81;  // 82 characters or more is too long
// DBset_dimension_text checks this bound against the radius. A diameter dimension is halved first,
// so a typed diameter above 2e10 also fails, with code 368.
constexpr double max_radius = 1e10;  // beyond this a circle is no longer drawable

// These are plain ASCII tests, unlike the <cctype> functions, so the parser's character classes do
// not change with the C locale.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// This finds the parameter that holds a dimension's value. It is the residual itself when the
// residual is a parameter, or else the first argument of a residual expression when that argument
// is a parameter. Otherwise the result is null, and DBattach_dimension_constraint then refuses the
// constraint.
Param* slot_a(Constraint* c) {
  if (!c || !c->residual) return nullptr;
  if (c->residual->type == DBparam) return static_cast<Param*>(c->residual);
  if (c->residual->type != DBexpression) return nullptr;
  auto* e = static_cast<Expression*>(c->residual);
  return e->arg_count > 0 && e->args()[0]->type == DBparam ? static_cast<Param*>(e->args()[0]) : nullptr;
}

// This never returns null. A missing text element or string gives the empty string, so callers can
// call strlen and compare without checks.
const char* text_of(const Dimension* dim) {
  const char* s = dim && dim->dim_text ? DBstring_text(dim->dim_text->text) : nullptr;
  return s ? s : "";
}

// The dimension counts as frozen if either its constraint or its value parameter is frozen.
bool frozen(const Dimension* dim) { return DBis_frozen(dim->constraint) || DBis_frozen(dim->value); }

// The text element of a new dimension, at (x, y).
Dim_text* new_dim_text(Drawing* d, Dimension* dim, DBpoint at) {
  // The string gets DBdim_text_max + 8 characters of room, as store_text also does. If it cannot
  // be made, the half-built element is freed and null comes back.
  auto* t = DBnew<Dim_text>(DBdim_text);
  if (!t) return nullptr;
  t->text = DBnew_string(DBdim_text_max + 8, "");
  if (!t->text) {
    DBfree_genobj(t);
    return nullptr;
  }
  t->font = d->fonts;
  t->color = d->settings.dim_text_color;
  // The digit count is clamped to 0..12, so a setting of -3 gives 0 and a setting of 15 gives 12.
  t->ndigits = d->settings.ndigits < 0 ? 0 : d->settings.ndigits > 12 ? 12 : d->settings.ndigits;
  t->x = at.x;
  t->y = at.y;
  t->box = Text_box{-1, -1, -1, -1};
  t->dimension = dim;
  // A part start of -1 means that part is absent, the same marker that store_text writes for
  // missing parts.
  t->label_start = t->value_start = t->suffix_start = -1;
  return t;
}

// Frees a dimension that never reached the drawing, with what only it owns.
void free_new_dimension(Dimension* dim) {
  // This is used on every failure path of new_dimension and by DBadd_dimension when linking fails.
  // The constraint, the text string and its element, the element list and the dimension are freed
  // in that order.
  if (!dim) return;
  if (dim->constraint) DBfree_unlinked_constraint(dim->constraint);
  if (dim->dim_text) {
    DBfree_genobj(dim->dim_text->text);
    DBfree_genobj(dim->dim_text);
  }
  UTfree_list(dim->elements);
  DBfree_genobj(dim);
}

// A dimension of `type` over the elements with the constraint of `ctype`.
Dimension* new_dimension(Drawing* d, int type, int ctype, Genobj* e1, Genobj* e2, Genobj* e3, DBpoint at) {
  // The text element is made before the constraint, and the constraint is tried only if the text
  // exists. Any failure frees everything built so far and returns null.
  if (!FW_ASSERT(d != nullptr && e1 != nullptr)) return nullptr;
  auto* dim = DBnew<Dimension>(type);
  if (!dim) return nullptr;
  // Consing in reverse order leaves the list reading e1, e2, e3. Null elements are skipped, so a
  // circle dimension gets a one-element list.
  for (Genobj* e : {e3, e2, e1})
    if (e) {
      List* l = UTcons(e, dim->elements);
      if (!l) {
        free_new_dimension(dim);
        return nullptr;
      }
      dim->elements = l;
    }
  dim->dim_text = new_dim_text(d, dim, at);
  Constraint* c = dim->dim_text ? DBmake_geom_constraint(ctype, d, e1, e2, e3) : nullptr;
  if (!c) {
    free_new_dimension(dim);
    return nullptr;
  }
  DBattach_dimension_constraint(dim, c, d);
  return dim;
}

// The parameter a point's coordinate stands for: a point on a horizontal
// (vertical) construction line has its y (x) defined by the line's position.
const Param* root(const Param* p) {
  // This follows a chain of parameters whose defining expression is itself a parameter, and
  // returns the last one. The 64-step cap stops a cyclic chain from looping forever. A parameter
  // with no such definition is returned unchanged.
  for (int steps = 0; p && p->defining_expression && p->defining_expression->type == DBparam && steps < 64; ++steps)
    p = static_cast<const Param*>(p->defining_expression);
  return p;
}
// Both points on one horizontal (vertical) line: they share its position.
bool share(const Param* a, const Param* b) {
  // The check ra != a requires `a` to be defined by another parameter. Two undefined parameters
  // never share, even if they are the same parameter. Two y parameters both defined as one line's
  // y parameter do share.
  const Param* ra = root(a);
  return ra && ra != a && ra == root(b);
}

// This is the midpoint of the two points' current positions, used as the anchor for the new text.
DBpoint mid(Char_pt* a, Char_pt* b) {
  DBpoint p = DBcpt_position(a), q = DBcpt_position(b);
  return {(p.x + q.x) / 2, (p.y + q.y) / 2};
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation.

Dimension* DBnew_linear_dimension(Drawing* d, Char_pt* p1, Char_pt* p2, int mode) {
  // If the points share a y, the mode is forced to horizontal. If they share an x, it is forced to
  // vertical. Y is checked first, so horizontal wins when both are shared. Any other mode gives a
  // point-to-point dimension.
  if (!FW_ASSERT(p1 != nullptr && p2 != nullptr)) return nullptr;
  if (share(p1->yparam, p2->yparam)) mode = DBdim_mode_horizontal;
  else if (share(p1->xparam, p2->xparam)) mode = DBdim_mode_vertical;
  int type = DBptp_dim, ctype = DBptp_dim_constr;
  if (mode == DBdim_mode_horizontal) type = DBhdim, ctype = DBhor_dim_constr;
  if (mode == DBdim_mode_vertical) type = DBvdim, ctype = DBver_dim_constr;
  return new_dimension(d, type, ctype, p1, p2, nullptr, mid(p1, p2));
}

Dimension* DBnew_circle_dimension(Drawing* d, Ccircle* circle, int type) {
  // Only radius and diameter types are accepted. The text is placed at the circle's rightmost
  // point, (centre x + radius, centre y).
  if (!FW_ASSERT(circle != nullptr && (type == DBradius_dim || type == DBdiameter_dim))) return nullptr;
  const DBpoint c = DBccircle_center(circle);
  return new_dimension(d, type, type == DBradius_dim ? DBrad_dim_constr : DBdiam_dim_constr, circle, nullptr, nullptr,
                       {c.x + DBccircle_radius(circle), c.y});
}

Dimension* DBnew_angle_dimension(Drawing* d, Char_pt* p1, Char_pt* vertex, Char_pt* p2) {
  // The vertex becomes the constraint's second element, which DBattach_dimension_constraint uses
  // as the common origin of both arms.
  if (!FW_ASSERT(p1 != nullptr && vertex != nullptr && p2 != nullptr)) return nullptr;
  return new_dimension(d, DBangle_dim, DBang_dim_constr, p1, vertex, p2, mid(p1, p2));
}

int DBattach_dimension_constraint(Dimension* dim, Constraint* c, Drawing* d) {
  // This binds the value parameter and the constraint to the dimension. It then writes the value
  // the geometry currently has and makes the parameter constant, so the new constraint starts
  // satisfied.
  if (!FW_ASSERT(dim != nullptr && c != nullptr && d != nullptr)) return 0;
  Param* value = slot_a(c);
  if (!FW_ASSERT(value != nullptr)) return 0;
  DBset_ref(&dim->constraint, c);
  DBset_ref(&dim->value, value);
  DBset_param_state(value, DBparam_variable);
  double v;
  // Arm angles are measured from the vertex with atan2, and an arm of zero length counts as angle
  // 0. For example, p1 at 0° and p2 at 90° give -90, which becomes 270.
  if (dim->type == DBangle_dim) {
    auto arm = [](Genobj* from, Genobj* to) {
      DBpoint a = DBcpt_position(static_cast<Char_pt*>(from)), b = DBcpt_position(static_cast<Char_pt*>(to));
      return a.x == b.x && a.y == b.y ? 0.0 : std::atan2(b.y - a.y, b.x - a.x);
    };
    v = arm(c->element2, c->element1) - arm(c->element2, c->element3);
    const int unit = d->settings.angle;
    // Only degrees are converted; the other unit is handled as radians, with 2π as the full turn.
    FW_ASSERT(unit == DBangle_degrees || unit == DBangle_degrees + 1);
    if (unit == DBangle_degrees) v = v * 180.0 / M_PI;
    if (v < 0) v += unit == DBangle_degrees ? 360.0 : 2 * M_PI;
  } else {
    // The residuals are linear in the value: one Newton step lands on it.
    // The step starts away from 0, where a distance's |value| has no slope.
    const double start = value->value;
    // Example: with residual value - 5 and a start of 0, the value is set to 1. That gives r = -4
    // and slope 1, so v = 1 + 4 = 5. A slope of 0 leaves the start value.
    value->value = start != 0 ? start : 1;
    // Dependents are invalidated before evaluating and again after the start is put back. Cached
    // evaluations therefore see first the trial value and then the original.
    DBinvalidate_dependents();
    const double r = DBeval(c->residual), slope = DBderiv(c->residual, value);
    v = slope != 0 ? value->value - r / slope : start;
    value->value = start;
    DBinvalidate_dependents();
  }
  DBmake_param_constant(value);
  // This write goes through DBset_double and the style copies through DBset_int, so they are
  // undoable. The style comes from the drawing's default dimension style.
  DBset_double(&value->value, v);
  DBset_int(&dim->dim_style.dim_vis, d->visibility.default_dim_style.dim_vis);
  DBset_double(&dim->dim_style.arrowhead_length, d->visibility.default_dim_style.arrowhead_length);
  return 1;
}

namespace {
// Constraining -> reference for a dimension whose constraint is linked.
void make_reference(Dimension* dim) {
  // The value becomes variable so the geometry drives it, and the class is set to reference. Both
  // writes are undoable.
  DBset_param_state(dim->value, DBparam_variable);
  DBset_int(&dim->constraint->constr_class, DBconstr_class_reference);
}
}  // namespace

int DBadd_dimension(Drawing* d, Dimension* dim) {
  // If the checked add solves, the constraint constrains. On any other outcome it is linked here
  // and the dimension is made a reference dimension. If linking fails, the dimension is freed and
  // 0 is returned. The text is formatted only after both objects are inserted.
  if (!FW_ASSERT(d != nullptr && dim != nullptr && dim->constraint && dim->dim_text)) return 0;
  Constraint* c = dim->constraint;
  const int code = DBadd_constraint_checked(c, d);
  if (code != DBsolved) {
    // Not independent (or new dimensions are reference ones): it measures.
    if (!DBlink_constraint_recorded(d, c)) {
      free_new_dimension(dim);
      return 0;
    }
    make_reference(dim);
  }
  DBnote_added(dim->dim_text->text);
  DBinsert(d, dim);
  DBinsert(d, dim->dim_text);
  DBrefresh_dimension_text(dim, d);
  return 1;
}

// ---------------------------------------------------------------------------
// Parsing.

int DBparse_dimension_text(Dimension* dim, const char* text, long length, DBdim_text_parts* out) {
  // This returns 0 or a message code. Parts that are not found keep the defaults of
  // DBdim_text_parts{}, which callers test with >= 0.
  if (!FW_ASSERT(text != nullptr && out != nullptr && length >= 0)) return 68;
  *out = DBdim_text_parts{};
  const char* sep = EIdecimal_separator();
  const long seplen = static_cast<long>(std::strlen(sep));
  long i = 0;
  while (i < length && is_space(text[i])) ++i;
  bool label = false;
  // label -> letter { letter | digit | '_' } space
  if (i < length && is_letter(text[i])) {
    const long start = i;
    while (i < length && (is_letter(text[i]) || is_digit(text[i]) || text[i] == '_')) ++i;
    if (i - start > label_max) return 310;
    if (i >= length || !is_space(text[i])) return 67;
    out->label_start = static_cast<int>(start);
    out->label_length = static_cast<int>(i - start);
    label = true;
    while (i < length && is_space(text[i])) ++i;
  }
  // value -> ['-'] digits [separator digits] [('e'|'E') ['+'|'-'] digits]
  const long vstart = i;
  std::string number;
  if (i < length && text[i] == '-') number += text[i++];
  long digits = 0;
  while (i < length && is_digit(text[i])) number += text[i++], ++digits;
  // The locale's separator may be longer than one character. It is rewritten as '.' for strtod.
  if (seplen > 0 && length - i >= seplen && std::strncmp(text + i, sep, seplen) == 0) {
    number += '.';
    i += seplen;
    while (i < length && is_digit(text[i])) number += text[i++], ++digits;
  }
  // Digits on either side of the separator count, so ".5" is accepted. A lone "-" is rejected.
  if (digits == 0) return label ? 67 : 68;
  // An exponent is taken only when digits follow it. In "3e" the 'e' is left behind and then fails
  // the space check with 69.
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    long j = i + 1;
    std::string exp = "e";
    if (j < length && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    long edigits = 0;
    while (j < length && is_digit(text[j])) exp += text[j++], ++edigits;
    if (edigits > 0) {
      number += exp;
      i = j;
    }
  }
  out->value_start = static_cast<int>(vstart);
  out->value_length = static_cast<int>(i - vstart);
  out->value = std::strtod(number.c_str(), nullptr);
  // suffix -> space {any}, less a closing " REF"
  if (i < length) {
    if (!is_space(text[i])) return 69;
    long end = length;
    const char* ref = EIstring(4013);
    const long reflen = static_cast<long>(std::strlen(ref));
    // The marker is accepted only at the very end and only on a reference dimension, otherwise the
    // result is 183. It is cut off before the suffix length is checked.
    if (reflen > 0 && end - i >= reflen && std::strncmp(text + end - reflen, ref, reflen) == 0) {
      if (!DBis_reference_dimension(dim)) return 183;
      out->ref_marker = true;
      end -= reflen;
    }
    if (end > i) {
      if (end - i > DBdim_suffix_max) return 312;
      out->suffix_start = static_cast<int>(i);
      out->suffix_length = static_cast<int>(end - i);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Formatting.

namespace {

// This is empty when the dimension has no label symbol.
std::string label_of(const Dimension* dim) { return dim->label ? DBsymbol_name(dim->label) : ""; }

std::string suffix_of(const Dimension* dim) {
  // This reads the stored text from suffix_start to its end and drops a trailing marker, since
  // compose appends the marker after the suffix. The result is empty when the start is unset or
  // lies past a truncated text.
  const Dim_text* t = dim->dim_text;
  const char* s = text_of(dim);
  const long len = static_cast<long>(std::strlen(s));
  if (!t || t->suffix_start < 0 || t->suffix_start >= len) return {};
  std::string suffix(s + t->suffix_start);
  const std::string ref = EIstring(4013);
  if (!ref.empty() && suffix.size() >= ref.size() && suffix.compare(suffix.size() - ref.size(), ref.size(), ref) == 0)
    suffix.resize(suffix.size() - ref.size());
  return suffix;
}

// Composes a text and records where its parts start.
std::string compose(Dimension* dim, const std::string& label, const std::string& value, const std::string& suffix,
                    DBdim_text_parts* parts) {
  // Example: label "w", value "12.5" and suffix " mm" give "w 12.5 mm", with starts 0, 2 and 6.
  // Truncating to DBdim_text_max can leave a start past the end, and store_text then drops that
  // start.
  std::string s;
  *parts = DBdim_text_parts{};
  if (!label.empty()) {
    parts->label_start = 0;
    s = label + " ";
  }
  parts->value_start = static_cast<int>(s.size());
  s += value;
  if (!suffix.empty()) {
    parts->suffix_start = static_cast<int>(s.size());
    s += suffix;
  }
  // The marker is appended only for reference dimensions whose dim_vis has bit 8 set.
  if (DBis_reference_dimension(dim) && (dim->dim_style.dim_vis & 8)) s += EIstring(4013);
  if (s.size() > static_cast<size_t>(DBdim_text_max)) s.resize(DBdim_text_max);
  return s;
}

// Stores `s` as the text (undoable) with its part positions.
int store_text(Dimension* dim, const std::string& s, const DBdim_text_parts& parts) {
  // Part positions are written before the comparison, so they update even when the text itself is
  // unchanged.
  Dim_text* t = dim->dim_text;
  if (!FW_ASSERT(t != nullptr)) return 0;
  const long len = static_cast<long>(s.size());
  auto pos = [&](int p) { return p >= 0 && p < len ? p : -1; };
  DBset_int(&t->label_start, pos(parts.label_start));
  DBset_int(&t->value_start, pos(parts.value_start));
  DBset_int(&t->suffix_start, pos(parts.suffix_start));
  if (s == text_of(dim)) return 1;
  String* fresh = DBnew_string(static_cast<long>(s.size()) + 8, s.c_str());
  if (!fresh) return 0;
  return DBreplace_text_string(t, fresh, 0);
}

}  // namespace

std::string DBformat_dimension_text(Dimension* dim) {
  // This produces the same text as DBrefresh_dimension_text but stores nothing. Without a text
  // element it uses 0 digits.
  if (!FW_ASSERT(dim != nullptr && dim->value)) return {};
  DBdim_text_parts parts;
  const int ndigits = dim->dim_text ? dim->dim_text->ndigits : 0;
  return compose(dim, label_of(dim), DBformat_number(DBeval(dim->value), ndigits), suffix_of(dim), &parts);
}

int DBrefresh_dimension_text(Dimension* dim, Drawing*) {
  // This reformats from the value's current evaluation and stores the result undoably.
  if (!FW_ASSERT(dim != nullptr && dim->value && dim->dim_text)) return 0;
  DBdim_text_parts parts;
  const std::string s = compose(dim, label_of(dim), DBformat_number(DBeval(dim->value), dim->dim_text->ndigits),
                                suffix_of(dim), &parts);
  return store_text(dim, s, parts);
}

void DBformat_all_dimension_texts(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return;
  for (Dimension* dim = DBfirst_dim(d); dim; dim = DBnext_dim(d)) DBrefresh_dimension_text(dim, d);
}

namespace {

// A solve keeps each value's pre-solve value as its saved value: only the
// dimensions it moved (driven through labels and equations, or reference
// dimensions following the geometry) are formatted again.
void after_solve(Drawing* d, int code) {
  // Values are compared exactly, so any change reformats. Dimensions are collected first and
  // refreshed afterwards, so the dimension iteration ends before any text is written.
  if (code != DBsolved || !d) return;
  std::vector<Dimension*> moved;
  for (Dimension* dim = DBfirst_dim(d); dim; dim = DBnext_dim(d))
    if (dim->value && dim->dim_text && dim->value->value != dim->value->saved_value) moved.push_back(dim);
  for (Dimension* dim : moved) DBrefresh_dimension_text(dim, d);
}

}  // namespace

void DBinit_dimensions() {
  // The static flag means the hook is added once, however often this is called.
  static bool done = false;
  if (done) return;
  done = true;
  DBadd_post_solve_hook(after_solve);
}

// ---------------------------------------------------------------------------
// Committing a typed text.

namespace {

int solver_message(int code) {
  // Every code other than these two gives message 90.
  if (code == DBover_constrained) return 71;
  if (code == DBno_solution) return 72;
  return 90;
}

// Puts the value parameter back to `old` unless the solver moves it.
void restore_value(Dimension* dim, double old) {
  // The write goes through DBset_double, so putting the value back is itself undoable.
  if (!DBparam_is_free(dim->value)) DBset_double(&dim->value->value, old);
}

// Builds and links the label constraint value - label parameter.
Constraint* add_label_constraint(Dimension* dim, Symbol* label, Drawing* d) {
  // The residual is value minus label parameter, zero when they are equal. On any failure the
  // partial expression or unlinked constraint is freed and null is returned.
  Genobj* r = DBbuild_from_template("-ab", {dim->value, label->value}, d);
  Constraint* c = r ? DBnew_constraint(r, dim, nullptr, nullptr) : nullptr;
  if (!c) {
    DBfree_expression(r);
    return nullptr;
  }
  c->constr_type = DBdim_label_constr;
  c->constr_class = DBconstr_class_label;
  if (!DBlink_constraint_recorded(d, c)) {
    DBfree_unlinked_constraint(c);
    return nullptr;
  }
  return c;
}

}  // namespace

int DBset_dimension_text(Dim_text* t, const char* new_text) {
  // Parse errors return before anything changes. After that, every failure undoes the label side
  // and the value before returning its message.
  if (!FW_ASSERT(t != nullptr && t->dimension && new_text != nullptr)) return 68;
  Dimension* dim = t->dimension;
  Drawing* d = DBactive_drawing();
  if (!FW_ASSERT(d != nullptr && dim->value && dim->constraint)) return 68;
  while (is_space(*new_text)) ++new_text;
  const long length = static_cast<long>(std::strlen(new_text));
  DBdim_text_parts parts;
  if (int m = DBparse_dimension_text(dim, new_text, length, &parts)) return m;

  const std::string old_label = label_of(dim);
  const std::string new_label = parts.label_start >= 0 ? std::string(new_text + parts.label_start, parts.label_length) : "";
  const std::string old_suffix = suffix_of(dim);
  const std::string new_suffix = parts.suffix_start >= 0 ? std::string(new_text + parts.suffix_start, parts.suffix_length) : "";
  const double old_value = DBeval(dim->value);
  const std::string old_value_text = DBformat_number(old_value, t->ndigits);
  std::string new_value_text(new_text + parts.value_start, parts.value_length);
  Symbol* const old_symbol = dim->label;
  const int old_class = dim->constraint->constr_class;
  const bool label_changed = old_label != new_label;
  // Both the text and the number must differ. If the shown value is "12.5", typing "12.50" changes
  // the text but not the number, so nothing is solved.
  const bool value_changed = new_value_text != old_value_text && parts.value != old_value;
  bool label_removed = false;
  int error = 0;

  // Puts the label side back as it was (after a failure).
  auto undo_label = [&] {
    // This does nothing if the label was not changed. Otherwise it drops any new label constraint
    // and reattaches the old symbol with a fresh label constraint. With no old symbol, it makes
    // the value constant again. The class and value are put back as well.
    if (!label_changed) return;
    if (dim->label_constraint) DBremove_constraint(dim->label_constraint, d);
    DBset_ref(&dim->label_constraint, nullptr);
    DBset_ref(&dim->label, old_symbol);
    if (old_symbol) {
      if (Param* p = static_cast<Param*>(old_symbol->value); p && p->type == DBparam) {
        if (!old_label.empty()) DBset_param_state(dim->value, DBparam_variable);
        DBset_ref(&dim->label_constraint, add_label_constraint(dim, old_symbol, d));
      }
    } else {
      DBmake_param_constant(dim->value);
    }
    DBset_int(&dim->constraint->constr_class, old_class);
    restore_value(dim, old_value);
  };

  if (label_changed) {
    d->settings.modified = 1;
    Symbol* label = nullptr;
    if (!new_label.empty()) {
      // The label starts at the dimension's old value, so the label constraint is satisfied before
      // any solve.
      label = DBdefine_label(DBvirgin_label, DBparam_variable, new_label.c_str(), old_value, d);
      if (!label || !label->value || label->value->type != DBparam) return 70;
      if (static_cast<Param*>(label->value)->kind == DBvirgin_label) DBcommit_label(label);
    }
    // The old label is detached first. If no new label follows, the value becomes constant again
    // and label_removed is set, which the over-constrained case below relies on.
    if (dim->label) {
      if (dim->label_constraint) DBremove_constraint(dim->label_constraint, d);
      DBset_ref(&dim->label_constraint, nullptr);
      DBset_ref(&dim->label, nullptr);
      if (!label) {
        DBmake_param_constant(dim->value);
        label_removed = true;
      }
    }
    if (label) {
      // A dimension that already had a label has its value variable already, so only an unlabelled
      // one is switched.
      if (!old_symbol) DBset_param_state(dim->value, DBparam_variable);
      DBset_ref(&dim->label, label);
      Constraint* lc = add_label_constraint(dim, label, d);
      if (!lc) {
        undo_label();
        return EImsg_solve_out_of_memory;
      }
      DBset_ref(&dim->label_constraint, lc);
      DBset_int(&dim->constraint->constr_class, DBconstr_class_dimension);
    }
  }

  bool tiny = false;
  if (value_changed) {
    // Reference and frozen dimensions refuse a new value with 78.
    if (DBis_reference_dimension(dim) || frozen(dim)) {
      error = 78;
    } else if (dim->type == DBradius_dim || dim->type == DBdiameter_dim) {
      // Example: a diameter of 0.00001 with tolerance 1e-5 gives r = 5e-6, which fails with 367.
      const double r = dim->type == DBradius_dim ? parts.value : parts.value / 2;
      if (r <= d->settings.tolerance) error = 367;
      else if (r > max_radius) error = 368;
    }
    if (!error) {
      if (!dim->label) {
        // A flip stores the magnitude with the points swapped, so the typed '-' is removed from
        // the text that is kept.
        if (DBflip_dimension(dim, parts.value, d)) new_value_text.erase(0, 1);  // shown without its sign
        else DBset_double(&dim->value->value, parts.value);
      } else if (auto* lp = static_cast<Param*>(dim->label->value); !lp || lp->type != DBparam) {
        error = 70;
      } else if (!DBparam_is_free(lp)) {
        DBset_double(&lp->value, parts.value);
      } else {
        error = 70;
      }
      // A value within twice the tolerance of zero is flagged here, so the solve below checks this
      // dimension's constraint as its target.
      tiny = std::fabs(parts.value) <= 2 * d->settings.tolerance;
    }
  }
  // A suffix-only change marks the drawing modified but needs no solve.
  if (!label_changed && !value_changed && new_suffix != old_suffix) d->settings.modified = 1;

  if (!error && (label_changed || value_changed)) {
    // The check target is set only for a removed label or a tiny value. It is cleared after the
    // solve whatever the outcome.
    if ((label_removed && !dim->label) || tiny) DBset_check_target(dim->constraint);
    DBsolve_report report;
    const int code = DBsolve_drawing(d, &report);
    DBclear_check_target();
    // An over-constrained result after removing a label means other constraints fix the value. The
    // dimension keeps its old value as a reference and the drawing is solved again.
    if (code == DBover_constrained && label_removed && !dim->label) {
      // Something else fixes the value: the dimension just measures it.
      DBset_double(&dim->value->value, old_value);
      make_reference(dim);
      DBsolve_drawing(d);
    } else if (code != DBsolved) {
      restore_value(dim, old_value);
      // A labelled value that was retyped also has its label parameter reset to the old value.
      if (dim->label && value_changed) {
        if (auto* lp = static_cast<Param*>(dim->label->value); lp && lp->type == DBparam && !DBparam_is_free(lp))
          DBset_double(&lp->value, old_value);
      }
      error = report.out_of_memory ? EImsg_solve_out_of_memory : solver_message(code);
    }
  }
  if (error) {
    // A failed solve has put every parameter back already.
    undo_label();
    if (value_changed) restore_value(dim, old_value);
    return error;
  }
  // Unused symbols are collected only after a removal has fully succeeded.
  if (label_removed) DBcollect_unused_symbols(d);

  DBdim_text_parts stored;
  // The typed value text is kept rather than reformatted, so "12.50" stays as typed.
  const std::string s = compose(dim, label_of(dim), new_value_text, new_suffix, &stored);
  store_text(dim, s, stored);
  return 0;
}

// ---------------------------------------------------------------------------
// Reference and constraining.

int DBtoggle_dimension_ref(Dimension* dim, Drawing* d) {
  // Frozen and labelled dimensions are refused with warnings 3548 and 198.
  if (!FW_ASSERT(dim != nullptr && d != nullptr && dim->constraint && dim->value)) return 0;
  if (frozen(dim)) {
    EIwarning(3548);
    return 0;
  }
  if (dim->label) {
    EIwarning(198);
    return 0;
  }
  Constraint* c = dim->constraint;
  if (!DBis_reference_dimension(dim)) {
    // A substituted constraint is not relinked here. Otherwise relinking refreshes its place among
    // the linked constraints now that its class has changed.
    make_reference(dim);
    DBpropagate_freeze(d);
    if (!c->substituted_param) {
      DBunlink_constraint(d, c);
      DBlink_constraint(d, c);
    }
  } else {
    // The value becomes constant, and any substitution ring is undone before the independence
    // check, since that check must see the constraint itself.
    DBmake_param_constant(dim->value);
    DBset_int(&c->constr_class, DBconstr_class_dimension);
    DBundo_ring(c);
    DBset_check_target(c);
    const int code = DBcheck_independence(d);
    DBclear_check_target();
    // If the constraint is not independent, the dimension returns to reference and default_ref is
    // set to 1 before the warning.
    if (code != DBsolved) {
      make_reference(dim);
      DBunlink_constraint(d, c);  // substitution is tried again
      DBlink_constraint(d, c);
      DBset_int(&d->settings.default_ref, 1);
      EIwarning(433);
      return 0;
    }
    DBpropagate_freeze(d);
    DBunlink_constraint(d, c);
    DBlink_constraint(d, c);
  }
  DBrefresh_dimension_text(dim, d);
  // default_ref follows the kind the dimension now has.
  DBset_int(&d->settings.default_ref, DBis_reference_dimension(dim));
  return 1;
}

int DBtoggle_ref(Drawing* d) {
  // This counts the selected dimension texts. More than one gives warning 58. None toggles the
  // drawing's default. Exactly one toggles that dimension.
  if (!FW_ASSERT(d != nullptr)) return 0;
  Dimension* only = nullptr;
  int count = 0;
  for (Genobj* g = DBfirst_selected(d); g; g = DBnext_selected(d))
    if (g->type == DBdim_text) {
      ++count;
      only = static_cast<Dim_text*>(g)->dimension;
    }
  if (count > 1) {
    EIwarning(58);
    return 0;
  }
  if (count == 0) {
    DBset_int(&d->settings.default_ref, !d->settings.default_ref);
    return 1;
  }
  return DBtoggle_dimension_ref(only, d);
}

// ---------------------------------------------------------------------------
// Increment and flip.

int DBincrement_dimension(Dimension* dim, int direction, Drawing* d) {
  // Reference, labelled and frozen dimensions are refused with DBno_solution and no change.
  if (!FW_ASSERT(dim != nullptr && d != nullptr && dim->value)) return DBno_solution;
  if (DBis_reference_dimension(dim) || dim->label || frozen(dim)) return DBno_solution;
  double step = 1.0;
  // The step comes from the drawing variable named by EIstring(4074), or else from the
  // configuration entry. That entry counts only if strtod read something finite, otherwise the
  // step is 1.0. Example: a value of 10 with direction -1 and step 0.5 becomes 9.5.
  if (Param* p = DBlookup_variable(EIstring(4074), d)) {
    step = DBeval(p);
  } else if (const std::string* s = EIconfig().get("Formwright", "DimensionIncrement")) {
    char* end = nullptr;
    const double v = std::strtod(s->c_str(), &end);
    if (end != s->c_str() && std::isfinite(v)) step = v;
  }
  const double old = dim->value->value;
  DBset_double(&dim->value->value, old + direction * step);
  const int code = DBsolve_drawing(d);
  // A failed solve puts the old value back. The text is refreshed in either case.
  if (code != DBsolved) DBset_double(&dim->value->value, old);
  DBrefresh_dimension_text(dim, d);
  return code;
}

int DBflip_dimension(Dimension* dim, double new_value, Drawing* d) {
  // Only horizontal and vertical dimensions flip, and only when the signs are strictly opposite. A
  // zero on either side returns 0. The result tells DBset_dimension_text to drop the typed sign.
  if (!FW_ASSERT(dim != nullptr && dim->value && dim->constraint)) return 0;
  if (dim->type != DBhdim && dim->type != DBvdim) return 0;
  const double current = DBeval(dim->value);
  if (!((new_value < 0 && current > 0) || (new_value > 0 && current < 0))) return 0;
  Constraint* c = dim->constraint;
  const bool substituted = c->substituted_param != nullptr;
  // The ring is undone before the residual is rewritten, since substituted definitions borrow its
  // arguments.
  if (substituted) DBundo_ring(c);
  if (Function* f = DBexpression_function(c->residual); f && f->code == 'M') {
    Genobj** args = static_cast<Expression*>(c->residual)->args();
    Genobj* second = args[1];
    // Swapping the two measured points reverses the sign of the measured distance. Example: a
    // current value of 5 and a typed -3 give swapped points and a stored value of 3.
    DBset_ref(&args[1], args[2]);
    DBset_ref(&args[2], second);
  }
  // The value now measures the other way round: its magnitude is kept.
  DBset_double(&dim->value->value, -new_value);
  if (substituted) {
    DBunlink_constraint(d, c);
    DBlink_constraint(d, c);
  }
  return 1;
}

int DBcheck_dimension(Dimension* dim, Drawing* d) {
  // A null residual, meaning substituted or a satisfied inequality, counts as satisfied. The
  // allowance is ten times the tolerance.
  if (!FW_ASSERT(dim != nullptr && d != nullptr && dim->constraint && dim->value)) return 0;
  Genobj* r = DBconstraint_residual(dim->constraint);
  if (!r) return 1;
  if (dim->type == DBangle_dim) {
    // Angles wrap: compare on the circle.
    const double full = d->settings.angle == DBangle_degrees ? 360.0 : 2 * M_PI;
    // Example with tolerance 1e-5 in degrees: r = 359.99995 gives e = 359.99995. Then full - e =
    // 5e-5, which is within 1e-4, so the dimension passes.
    double e = std::fmod(std::fabs(DBeval(r)), full);
    return std::min(e, full - e) <= 10 * d->settings.tolerance;
  }
  return std::fabs(DBeval(r)) <= 10 * d->settings.tolerance;
}
