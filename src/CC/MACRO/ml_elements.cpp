// The find-or-create commands of points, construction lines, changs,
// construction circles and object elements.
//
// The mode argument is a bit set: GET finds an existing element and creates
// one when none matches, CREATE always creates, DEFAULTS applies the macro
// defaults to the element returned; with neither GET nor CREATE the command
// only finds. Values match within the picking tolerance.
//
// Finding must not cost a walk over the drawing per call: a run keeps search
// indexes (points by position on a grid of tolerance-sized cells, circles
// by centre and radius, angled lines by chang and offset), built on first
// use and kept up to date as the commands create elements. Anything that
// may move geometry (a solve, a symbol's value set) makes them be built
// again when next needed; no property write moves a point (a point keeps
// its own coordinate parameters). A match is always checked against the
// element's current values.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_library_numbers.h"
#include "DB/CELEM/celem.h"
#include "DB/CELEM/chang.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/OELEM/oelem.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/params.h"

namespace {

// The mode bits, as the library script names them.
enum : long { mode_get = MLlibrary::GET, mode_create = MLlibrary::CREATE, mode_defaults = MLlibrary::DEFAULTS };

// --- the indexes ------------------------------------------------------------------------

struct Cell {
  int64_t x, y;
  bool operator==(const Cell& o) const { return x == o.x && y == o.y; }
};
struct Cell_hash {
  size_t operator()(const Cell& c) const {
    return std::hash<int64_t>()(c.x) * 1000003u ^ std::hash<int64_t>()(c.y);
  }
};

// A construction element's key: the record it hangs on (a circle's centre,
// a line's chang) and the cell of its value (radius, offset).
struct Keyed {
  const Genobj* owner;
  int64_t cell;
  bool operator==(const Keyed& o) const { return owner == o.owner && cell == o.cell; }
};
struct Keyed_hash {
  size_t operator()(const Keyed& k) const {
    return std::hash<const void*>()(k.owner) * 1000003u ^ std::hash<int64_t>()(k.cell);
  }
};

struct Indexes {
  Drawing* drawing = nullptr;
  bool points_valid = false;
  double cell = 0;  // the grid's cell size: the tolerance (0: exact positions)
  std::unordered_map<Cell, std::vector<Char_pt*>, Cell_hash> points;
  bool celems_valid = false;
  double celems_cell = 0;
  // circles by centre and radius, angled lines by chang and offset
  std::unordered_map<Keyed, std::vector<Genobj*>, Keyed_hash> by_key;
  bool changs_valid = false;
  double changs_cell = 0;
  std::unordered_map<Cell, std::vector<Chang*>, Cell_hash> changs;  // by (a, b)
  Chang* horizontal = nullptr;  // the drawing's special changs, once found
  Chang* vertical = nullptr;
};
Indexes g_index;
Drawing* g_freeze_pending = nullptr;

int64_t cell_of(double v, double cell) {
  if (!std::isfinite(v)) return 0;
  if (cell <= 0) {
    if (v == 0) v = 0;  // -0 and 0 are one position
    int64_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    return bits;
  }
  double c = std::floor(v / cell);
  if (c > 4.0e18) return INT64_MAX / 2;
  if (c < -4.0e18) return INT64_MIN / 2;
  return static_cast<int64_t>(c);
}

Cell cell_at(DBpoint p, double cell) { return Cell{cell_of(p.x, cell), cell_of(p.y, cell)}; }

void use_drawing(Drawing* d) {
  if (g_index.drawing == d) return;
  g_index = Indexes{};
  g_index.drawing = d;
}

void index_point(Char_pt* p) {
  if (!g_index.points_valid) return;
  g_index.points[cell_at(DBcpt_position(p), g_index.cell)].push_back(p);
}

void build_points(Drawing* d) {
  use_drawing(d);
  if (g_index.points_valid && g_index.cell == std::max(MLpicking_tolerance, 0.0)) return;
  g_index.points.clear();
  g_index.cell = std::max(MLpicking_tolerance, 0.0);
  g_index.points_valid = true;
  for (Genobj* r = d->grelem_set ? d->grelem_set->cpts : nullptr; r; r = r->next)
    if (r->type == DBchar_pt) index_point(static_cast<Char_pt*>(r));
}

// The point nearest to (x, y) within the tolerance, or none.
Char_pt* find_point(Drawing* d, double x, double y) {
  build_points(d);
  double tol = std::max(MLpicking_tolerance, 0.0);
  Cell c = cell_at(DBpoint{x, y}, g_index.cell);
  int reach = g_index.cell > 0 ? 1 : 0;
  Char_pt* best = nullptr;
  double best_distance = 0;
  for (int dx = -reach; dx <= reach; ++dx) {
    for (int dy = -reach; dy <= reach; ++dy) {
      auto it = g_index.points.find(Cell{c.x + dx, c.y + dy});
      if (it == g_index.points.end()) continue;
      for (Char_pt* p : it->second) {
        if (!DBis_live(p) || p->type != DBchar_pt) continue;
        DBpoint at = DBcpt_position(p);
        double distance = std::hypot(at.x - x, at.y - y);
        if (distance <= tol && (!best || distance < best_distance)) {
          best = p;
          best_distance = distance;
        }
      }
    }
  }
  return best;
}

void index_celem(Genobj* e) {
  if (!g_index.celems_valid) return;
  if (e->type == DBccircle) {
    auto* c = static_cast<Ccircle*>(e);
    double r = c->radius ? std::fabs(c->radius->value) : 0;
    g_index.by_key[Keyed{c->center, cell_of(r, g_index.celems_cell)}].push_back(e);
  } else if (e->type == DBacline) {
    auto* l = static_cast<Ang_cline*>(e);
    double offset = l->coord ? l->coord->value : 0;
    g_index.by_key[Keyed{l->chang, cell_of(offset, g_index.celems_cell)}].push_back(e);
  }
}

// Calls `visit` with each construction element keyed on `owner` whose value
// may lie within the tolerance of `value`, until it returns true.
template <class Visit>
void for_each_keyed(Drawing* d, const Genobj* owner, double value, Visit&& visit) {
  use_drawing(d);
  double cell = std::max(MLpicking_tolerance, 0.0);
  if (!g_index.celems_valid || g_index.celems_cell != cell) {
    g_index.by_key.clear();
    g_index.celems_cell = cell;
    g_index.celems_valid = true;
    for (Genobj* r = d->grelem_set ? d->grelem_set->celems : nullptr; r; r = r->next) index_celem(r);
  }
  int64_t c = cell_of(value, cell);
  int reach = cell > 0 ? 1 : 0;
  for (int dc = -reach; dc <= reach; ++dc) {
    auto it = g_index.by_key.find(Keyed{owner, c + dc});
    if (it == g_index.by_key.end()) continue;
    for (Genobj* e : it->second)
      if (DBis_live(e) && visit(e)) return;
  }
}

bool near(double a, double b) { return std::fabs(a - b) <= std::max(MLpicking_tolerance, 0.0); }

// --- creation -------------------------------------------------------------------------------

[[noreturn]] void out_of_memory() { MLfatal(MLmsg_allocate); }

template <class T>
T* new_cline(Drawing* d, int type, int kind, double coord, Chang* chang) {
  if (!chang) out_of_memory();
  auto* l = DBnew<T>(type);
  if (!l) out_of_memory();
  l->layer = d->settings.active_layer;
  l->chg = (l->chg & ~DBchg_redraw_mask) | DBchg_new;
  l->coord = DBnew_param(kind, DBparam_variable, coord, d);
  if (!l->coord) {
    DBfree_genobj(l);
    out_of_memory();
  }
  l->chang = chang;
  if (!DBinsert(d, l)) {
    DBdiscard_new_param(d, l->coord);
    DBfree_genobj(l);
    out_of_memory();
  }
  index_celem(l);
  return l;
}

// The element found or made, with the defaults when asked, pushed. Asking
// for the defaults of no element is the default processor's fatal error.
void finish(Genobj* e, long mode) {
  if (mode & mode_defaults) MLapply_defaults(e);
  MLpush_handle(e);
}

long pop_mode() { return MLpop_int(); }

Char_pt* pop_point() {
  Genobj* h = MLpop_handle();
  if (h->type != DBchar_pt) MLfatal(MLmsg_bad_data_type);
  return static_cast<Char_pt*>(h);
}

Chang* pop_chang() {
  Genobj* h = MLpop_handle();
  if (h->type != DBchang || !static_cast<Chang*>(h)->a || !static_cast<Chang*>(h)->b) MLfatal(MLmsg_bad_data_type);
  return static_cast<Chang*>(h);
}

Ccircle* pop_ccircle() {
  Genobj* h = MLpop_handle();
  if (h->type != DBccircle) MLfatal(MLmsg_bad_data_type);
  return static_cast<Ccircle*>(h);
}

Oline* pop_oline() {
  Genobj* h = MLpop_handle();
  if (h->type != DBoline) MLfatal(MLmsg_bad_data_type);
  return static_cast<Oline*>(h);
}

// An object element just made, inserted into the drawing.
template <class T>
T* inserted(Drawing* d, T* e) {
  if (!e) out_of_memory();
  if (!DBinsert(d, e)) {
    DBfree_genobj(e);
    out_of_memory();
  }
  return e;
}

Char_pt* create_point(Drawing* d, double x, double y) {
  Char_pt* p = DBcreate_cpt(d, x, y);
  if (!p) out_of_memory();
  if (g_index.drawing == d) index_point(p);
  return p;
}

// An angled line of the chang at offset c, found or made by the mode.
void angled_line(Drawing* d, long mode, Chang* chang, double c) {
  if (!(mode & mode_create)) {
    Ang_cline* found = nullptr;
    for_each_keyed(d, chang, c, [&](Genobj* e) {
      auto* l = static_cast<Ang_cline*>(e);
      if (e->type == DBacline && l->chang == chang && l->coord && near(l->coord->value, c)) found = l;
      return found != nullptr;
    });
    if (found) return finish(found, mode);
    if (!(mode & mode_get)) return finish(nullptr, mode);
  }
  finish(new_cline<Ang_cline>(d, DBacline, DBcoefficient, c, chang), mode);
}

bool chang_is(const Chang* c, double a, double b) {
  return c->a && c->b && near(c->a->value, a) && near(c->b->value, b);
}

void index_chang(Chang* c) {
  if (g_index.changs_valid && c->a && c->b)
    g_index.changs[cell_at(DBpoint{c->a->value, c->b->value}, g_index.changs_cell)].push_back(c);
}

// A chang whose parameters are (a, b) within the tolerance, or none.
Chang* find_chang(Drawing* d, double a, double b) {
  use_drawing(d);
  double cell = std::max(MLpicking_tolerance, 0.0);
  if (!g_index.changs_valid || g_index.changs_cell != cell) {
    g_index.changs.clear();
    g_index.changs_cell = cell;
    g_index.changs_valid = true;
    for (Genobj* r = d->changs; r; r = r->next)
      if (r->type == DBchang) index_chang(static_cast<Chang*>(r));
  }
  Cell c = cell_at(DBpoint{a, b}, g_index.changs_cell);
  int reach = g_index.changs_cell > 0 ? 1 : 0;
  for (int dx = -reach; dx <= reach; ++dx) {
    for (int dy = -reach; dy <= reach; ++dy) {
      auto it = g_index.changs.find(Cell{c.x + dx, c.y + dy});
      if (it == g_index.changs.end()) continue;
      for (Chang* k : it->second)
        if (DBis_live(k) && k->type == DBchang && chang_is(k, a, b)) return k;
    }
  }
  return nullptr;
}

// The drawing's horizontal or vertical chang, found once a run (it is
// looked for by value among all the changs).
Chang* special_chang(Drawing* d, bool horizontal) {
  use_drawing(d);
  Chang*& known = horizontal ? g_index.horizontal : g_index.vertical;
  bool still = known && DBis_live(known) && known->type == DBchang &&
               (horizontal ? DBchang_is_horizontal(known) : DBchang_is_vertical(known));
  if (!still) known = horizontal ? DBhor_chang(d) : DBver_chang(d);
  if (!known) out_of_memory();
  return known;
}

// The chang (a, b) of the drawing, found or made by the mode. The drawing's
// horizontal chang (0, -1) and vertical chang (-1, 0) are never made twice.
Chang* chang_for(Drawing* d, long mode, double a, double b) {
  bool special = (a == 0 && b == -1) || (a == -1 && b == 0);
  if (special && (mode & (mode_get | mode_create))) return special_chang(d, a == 0);
  if (!(mode & mode_create)) {
    if (Chang* found = find_chang(d, a, b)) return found;
    if (!(mode & mode_get)) return nullptr;
  }
  MLpropagate_pending_freeze();
  Chang* c = DBnew_chang(d, a, b, 1);
  if (!c) out_of_memory();
  DBadd(d, c);
  index_chang(c);
  return c;
}

}  // namespace

// --- the commands -------------------------------------------------------------------------------

// create_point(x, y): a new point of the active drawing
void MLbi_create_point() {
  double y = MLpop_number();
  double x = MLpop_number();
  Drawing* d = DBactive_drawing();
  if (!d) MLfatal(MLmsg_null_pointer);
  MLpush_handle(create_point(d, x, y));
}

// get_point(d, m, x, y): a point at (x, y)
void MLbi_get_point() {
  double y = MLpop_number();
  double x = MLpop_number();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & mode_create)) {
    if (Char_pt* p = find_point(d, x, y)) return finish(p, mode);
    if (!(mode & mode_get)) return finish(nullptr, mode);
  }
  finish(create_point(d, x, y), mode);
}

// get_hor_cline(d, m, y), get_ver_cline(d, m, x): a new construction line
// with GET or CREATE (these do not search), else a null handle
void MLbi_get_hor_cline() {
  double y = MLpop_number();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & (mode_get | mode_create))) return finish(nullptr, mode);
  // The horizontal chang becomes the current one, as a new horizontal line's does.
  Chang* horizontal = special_chang(d, true);
  if (!(horizontal->flags & DBchang_current)) DBmake_current_chang(d, horizontal);
  finish(new_cline<Hcline>(d, DBhcline, DBycoordinate, y, horizontal), mode);
}

void MLbi_get_ver_cline() {
  double x = MLpop_number();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & (mode_get | mode_create))) return finish(nullptr, mode);
  finish(new_cline<Vcline>(d, DBvcline, DBxcoordinate, x, special_chang(d, false)), mode);
}

// get_ang_cline(d, m, chang, c): an angled line of the chang with offset c
void MLbi_get_ang_cline() {
  double c = MLpop_number();
  Chang* chang = pop_chang();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  angled_line(d, mode, chang, c);
}

// get_acline_chang(d, m, chang, x, y): the angled line of the chang through (x, y)
void MLbi_get_acline_chang() {
  double y = MLpop_number();
  double x = MLpop_number();
  Chang* chang = pop_chang();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  angled_line(d, mode, chang, -(chang->a->value * x + chang->b->value * y));
}

// get_acline(d, m, a, b, x, y): the angled line with normal (a, b) through
// (x, y); its chang is found or made
void MLbi_get_acline() {
  double y = MLpop_number();
  double x = MLpop_number();
  double b = MLpop_number();
  double a = MLpop_number();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  Chang* chang = chang_for(d, mode_get, a, b);
  angled_line(d, mode, chang, -(chang->a->value * x + chang->b->value * y));
}

// get_chang(d, m, a, b): the chang whose parameters are a and b
void MLbi_get_chang() {
  double b = MLpop_number();
  double a = MLpop_number();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  finish(chang_for(d, mode, a, b), mode);
}

// get_ccircle(d, m, centre, radius): a construction circle; GET matches the
// centre and the radius's absolute value
void MLbi_get_ccircle() {
  double r = std::fabs(MLpop_number());
  Char_pt* center = pop_point();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & mode_create)) {
    Ccircle* found = nullptr;
    for_each_keyed(d, center, r, [&](Genobj* e) {
      auto* c = static_cast<Ccircle*>(e);
      if (e->type == DBccircle && c->center == center && c->radius && near(std::fabs(c->radius->value), r)) found = c;
      return found != nullptr;
    });
    if (found) return finish(found, mode);
    if (!(mode & mode_get)) return finish(nullptr, mode);
  }
  Ccircle* c = DBnew_ccircle(d, center, r);
  if (!c) out_of_memory();
  if (!DBinsert(d, c)) {
    DBdiscard_new_param(d, c->radius);
    DBfree_genobj(c);
    out_of_memory();
  }
  index_celem(c);
  finish(c, mode);
}

// create_line(p1, p2): a new object line of the active drawing
void MLbi_create_line() {
  Char_pt* p2 = pop_point();
  Char_pt* p1 = pop_point();
  Drawing* d = DBactive_drawing();
  if (!d) MLfatal(MLmsg_null_pointer);
  MLpush_handle(inserted(d, DBnew_oline(p1, p2)));
}

// get_oline(d, m, p1, p2): a new object line with GET or CREATE (these do
// not search), else a null handle
void MLbi_get_oline() {
  Char_pt* p2 = pop_point();
  Char_pt* p1 = pop_point();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & (mode_get | mode_create))) return finish(nullptr, mode);
  finish(inserted(d, DBnew_oline(p1, p2)), mode);
}

// get_ocircle(d, m, circle): a new object circle on the construction circle,
// as get_oline
void MLbi_get_ocircle() {
  Ccircle* c = pop_ccircle();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & (mode_get | mode_create))) return finish(nullptr, mode);
  finish(inserted(d, DBnew_ocircle(d, c)), mode);
}

// get_oarc(d, m, circle, p1, p2): a new object arc on the circle from p2
// counter-clockwise to p1, as get_oline; its ends are tied to the circle by
// the script's own constraints
void MLbi_get_oarc() {
  Char_pt* p2 = pop_point();
  Char_pt* p1 = pop_point();
  Ccircle* c = pop_ccircle();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (!(mode & (mode_get | mode_create))) return finish(nullptr, mode);
  if (p1 == p2) MLfatal(MLmsg_bad_data_type);
  finish(inserted(d, DBnew_oarc(d, c, p1, p2, 0)), mode);
}

// get_fillet(d, m, l1, l2, chamfer, size): the fillet or chamfer at the
// lines' shared corner. A corner holds one, so GET and CREATE both reuse the
// one there and give it the kind and size; without either only the existing
// one is found. Lines that share no end point have none (a null handle).
void MLbi_get_fillet() {
  double size = std::fabs(MLpop_number());
  long chamfer = MLpop_int();
  Oline* l2 = pop_oline();
  Oline* l1 = pop_oline();
  long mode = pop_mode();
  Drawing* d = MLpop_drawing();
  if (l1 == l2 || !DBshared_point(l1, l2)) return finish(nullptr, mode);
  if (!(mode & (mode_get | mode_create))) return finish(DBfillet_between(d, l1, l2), mode);
  Fillet* f = DBfillet_corner(d, l1, l2, chamfer != 0, size);
  if (!f) out_of_memory();
  finish(f, mode);
}

// --- run state ------------------------------------------------------------------------------------

void MLgeometry_changed() {
  g_index.points_valid = false;
  g_index.celems_valid = false;
  g_index.changs_valid = false;
}

void MLfreeze_changed(Drawing* d) {
  if (d) g_freeze_pending = d;
}

void MLpropagate_pending_freeze() {
  Drawing* d = g_freeze_pending;
  g_freeze_pending = nullptr;
  if (d && DBis_live(d)) DBpropagate_freeze(d);
}

void MLelements_end_run() {
  MLpropagate_pending_freeze();
  g_index = Indexes{};
}
