// The pick index: the point tree, the sorted axis lines, the grid of boxes.
#include "CL/pick.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "DB/CELEM/celem.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/units.h"
#include "DB/TEXTELEM/text.h"
#include "DB/rangetree.h"
#include "EG/dimgfx.h"
#include "EG/gstream.h"
#include "EI/ei.h"

namespace {

struct Axis_entry {
  double at;
  Genobj* element;
};

// Elements whose box spans more cells than this on a side go to `large`.
constexpr long kMaxCellsPerSide = 8;
// A query covering more cells than this looks at every bounded element.
constexpr long kMaxQueryCells = 4096;

struct Index {
  const Drawing* drawing = nullptr;
  uint64_t drawing_seq = 0;
  bool current = false;
  bool tree_built = false;
  std::vector<Axis_entry> hlines;  // by y
  std::vector<Axis_entry> vlines;  // by x
  std::vector<Genobj*> unbounded;
  // The grid.
  DBbox bounds = DBempty_box;
  long side = 0;  // cells per side
  double cell_w = 1, cell_h = 1;
  std::vector<std::vector<Genobj*>> cells;
  std::vector<Genobj*> large;
  std::vector<Genobj*> small;  // the bounded elements that went into cells
};
Index g_index;

// Dimensions whose graphics the pointer can pick (area and moment
// dimensions draw nothing yet).
bool drawn_dimension(int type) { return type >= DBhdim && type <= DBangle_dim; }

// `gs`, when given, is the main window's stream, begun: it lays out the
// graphics of dimensions.
bool bounded_box(Drawing* d, Genobj* e, GraphicsStream* gs, DBbox* box) {
  *box = DBempty_box;
  switch (e->type) {
    case DBccircle:
    case DBocircle:
    case DBoline:
    case DBoarc: return DBgrelem_extents(d, e, box) != 0;
    default:
      if (drawn_dimension(e->type)) {
        // Its points and text, and room for what its graphics add: tails
        // of three arrowheads, overshoots, leaders.
        if (!DBgrelem_extents(d, e, box)) return false;
        auto* dim = static_cast<Dimension*>(e);
        const double m = 4 * dim->dim_style.arrowhead_length + paper_to_dwg(d, 0.125);
        *box = DBbox{box->xmin - m, box->ymin - m, box->xmax + m, box->ymax + m};
        // The arc of an angle may sweep far from its points and text: the
        // graphics' own box, as the main window lays them out, joins in.
        EGrect lu;
        if (gs && dim_extents(d, gs, dim, &lu)) {
          const DBpoint a = gs_lp_to_dwg(gs, EGpoint{lu.xmin, lu.ymin});
          const DBpoint b = gs_lp_to_dwg(gs, EGpoint{lu.xmax, lu.ymax});
          box->xmin = std::min({box->xmin, a.x, b.x});
          box->ymin = std::min({box->ymin, a.y, b.y});
          box->xmax = std::max({box->xmax, a.x, b.x});
          box->ymax = std::max({box->ymax, a.y, b.y});
        }
        return true;
      }
      return false;
  }
}

// A dimension is picked by its graphics through the main window, where they
// are drawn; what the pointer takes is its text, which carries the
// selection to the dimension.
Genobj* dimension_hit(Drawing* d, Genobj* e, DBpoint p, double tol) {
  auto* dim = static_cast<Dimension*>(e);
  GraphicsStream* gs = EGmain_stream();
  if (!dim->dim_text || !gs || !gs->mapped || !gs_begin(gs)) return nullptr;
  const int part = dim_pick(d, gs, dim, gs_dwg_to_lp_no_beep(gs, p), std::max(gs_len_to_lu(gs, tol), 1));
  gs_end(gs);
  return part != EGdim_part_none ? dim->dim_text : nullptr;
}

long cell_x(const Index& ix, double x) {
  long c = static_cast<long>(std::floor((x - ix.bounds.xmin) / ix.cell_w));
  return std::clamp(c, 0L, ix.side - 1);
}
long cell_y(const Index& ix, double y) {
  long c = static_cast<long>(std::floor((y - ix.bounds.ymin) / ix.cell_h));
  return std::clamp(c, 0L, ix.side - 1);
}

void build(Drawing* d, std::vector<Genobj*>* selected) {
  Index& ix = g_index;
  ix = Index{};
  ix.drawing = d;
  ix.drawing_seq = DBsequence_of(d);
  DBcpt_tree_build(d);
  ix.tree_built = true;
  std::vector<std::pair<Genobj*, DBbox>> boxes;
  GraphicsStream* gs = EGmain_stream();
  if (gs && (!gs->mapped || !gs_begin(gs))) gs = nullptr;
  for (Genobj* e = DBfirst_grelem(d); e; e = DBnext_grelem(d)) {
    if (e->sel > 0 && selected) selected->push_back(e);
    if (DBis_text(e->type)) {
      // Texts are found by their boxes, for the pointer and box selection.
      const DBbox box = DBtext_box(d, static_cast<Text_elem*>(e));
      boxes.push_back({e, box});
      ix.bounds.xmin = std::min(ix.bounds.xmin, box.xmin);
      ix.bounds.ymin = std::min(ix.bounds.ymin, box.ymin);
      ix.bounds.xmax = std::max(ix.bounds.xmax, box.xmax);
      ix.bounds.ymax = std::max(ix.bounds.ymax, box.ymax);
      continue;
    }
    if ((!CLpick_rules_exist(e->type) && !drawn_dimension(e->type)) || e->type == DBchar_pt) continue;
    double a, b, c;
    DBbox box;
    switch (e->type) {
      case DBhcline:
        if (DBcline_equation(e, &a, &b, &c)) ix.hlines.push_back({-c / b, e});
        break;
      case DBvcline:
        if (DBcline_equation(e, &a, &b, &c)) ix.vlines.push_back({-c / a, e});
        break;
      default:
        if (bounded_box(d, e, gs, &box)) {
          boxes.push_back({e, box});
          ix.bounds.xmin = std::min(ix.bounds.xmin, box.xmin);
          ix.bounds.ymin = std::min(ix.bounds.ymin, box.ymin);
          ix.bounds.xmax = std::max(ix.bounds.xmax, box.xmax);
          ix.bounds.ymax = std::max(ix.bounds.ymax, box.ymax);
        } else {
          ix.unbounded.push_back(e);
        }
    }
  }
  if (gs) gs_end(gs);
  auto by_at = [](const Axis_entry& p, const Axis_entry& q) { return p.at < q.at; };
  std::sort(ix.hlines.begin(), ix.hlines.end(), by_at);
  std::sort(ix.vlines.begin(), ix.vlines.end(), by_at);
  if (!boxes.empty()) {
    ix.side = std::clamp(static_cast<long>(std::ceil(std::sqrt(static_cast<double>(boxes.size())))), 1L, 1024L);
    ix.cell_w = std::max((ix.bounds.xmax - ix.bounds.xmin) / ix.side, 1e-9);
    ix.cell_h = std::max((ix.bounds.ymax - ix.bounds.ymin) / ix.side, 1e-9);
    ix.cells.resize(static_cast<size_t>(ix.side * ix.side));
    for (auto& [e, box] : boxes) {
      long x0 = cell_x(ix, box.xmin), x1 = cell_x(ix, box.xmax);
      long y0 = cell_y(ix, box.ymin), y1 = cell_y(ix, box.ymax);
      if (x1 - x0 >= kMaxCellsPerSide || y1 - y0 >= kMaxCellsPerSide) {
        ix.large.push_back(e);
        continue;
      }
      ix.small.push_back(e);
      for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) ix.cells[static_cast<size_t>(y * ix.side + x)].push_back(e);
    }
  }
  ix.current = true;
}

// The points of the tree inside the box; the tree orders each level by one
// coordinate (ties by the other and by age), `low` below the node's key and
// `high` from it on, so a subtree is skipped when the box lies on one side.
void points_in(Drawing* d, DBbox box, std::vector<Genobj*>* out) {
  std::vector<Range_tree*> stack;
  if (d->cpt_tree) stack.push_back(d->cpt_tree);
  while (!stack.empty()) {
    Range_tree* n = stack.back();
    stack.pop_back();
    Char_pt* p = n->point;
    if (!p) {  // an empty leaf keeps no key: both sides may hold anything
      if (n->low) stack.push_back(n->low);
      if (n->high) stack.push_back(n->high);
      continue;
    }
    const double px = p->xparam ? p->xparam->value : 0.0;
    const double py = p->yparam ? p->yparam->value : 0.0;
    if (box.xmin <= px && px <= box.xmax && box.ymin <= py && py <= box.ymax) out->push_back(p);
    const double key = n->split_x ? px : py;
    const double lo = n->split_x ? box.xmin : box.ymin;
    const double hi = n->split_x ? box.xmax : box.ymax;
    if (n->low && lo <= key) stack.push_back(n->low);
    if (n->high && hi >= key) stack.push_back(n->high);
  }
}

void axis_in(const std::vector<Axis_entry>& lines, double lo, double hi, std::vector<Genobj*>* out) {
  auto first = std::lower_bound(lines.begin(), lines.end(), lo,
                                [](const Axis_entry& e, double v) { return e.at < v; });
  for (auto it = first; it != lines.end() && it->at <= hi; ++it) out->push_back(it->element);
}

// Every element whose index entry may meet the box: a superset, tested by
// the caller.
void gather(Drawing* d, DBbox box, std::vector<Genobj*>* out) {
  const Index& ix = g_index;
  points_in(d, box, out);
  axis_in(ix.hlines, box.ymin, box.ymax, out);
  axis_in(ix.vlines, box.xmin, box.xmax, out);
  out->insert(out->end(), ix.unbounded.begin(), ix.unbounded.end());
  if (ix.side == 0) return;
  if (box.xmax < ix.bounds.xmin || box.xmin > ix.bounds.xmax || box.ymax < ix.bounds.ymin ||
      box.ymin > ix.bounds.ymax)
    return;
  long x0 = cell_x(ix, box.xmin), x1 = cell_x(ix, box.xmax);
  long y0 = cell_y(ix, box.ymin), y1 = cell_y(ix, box.ymax);
  out->insert(out->end(), ix.large.begin(), ix.large.end());
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxQueryCells) {
    // A box over much of the drawing: its elements are the work anyway.
    out->insert(out->end(), ix.small.begin(), ix.small.end());
    return;
  }
  std::unordered_set<Genobj*> seen;
  for (long y = y0; y <= y1; ++y)
    for (long x = x0; x <= x1; ++x)
      for (Genobj* e : ix.cells[static_cast<size_t>(y * ix.side + x)])
        if (seen.insert(e).second) out->push_back(e);
}

bool ensure(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return false;
  if (!CLpick_index_current(d)) build(d, nullptr);
  return true;
}

}  // namespace

bool CLpick_rules_exist(int type) {
  switch (type) {
    case DBchar_pt:
    case DBhcline:
    case DBvcline:
    case DBacline:
    case DBccircle:
    case DBoline:
    case DBoarc:
    case DBocircle: return true;
    default: return false;  // splines, texts, regions, instances: with their modules
  }
}

bool CLpick_index_current(Drawing* d) {
  return g_index.current && g_index.drawing == d && g_index.drawing_seq == DBsequence_of(d) && DBcpt_tree_on(d);
}

bool CLpick_index_ready(Drawing* d, std::vector<Genobj*>* selected) {
  if (!FW_ASSERT(d != nullptr)) return false;
  if (CLpick_index_current(d)) return false;
  build(d, selected);
  return true;
}

void CLpick_index_drop() { g_index.current = false; }

void CLpick_index_free(Drawing* d) {
  if (d && g_index.drawing == d && g_index.drawing_seq == DBsequence_of(d) && g_index.tree_built) DBcpt_tree_free(d);
  g_index = Index{};
}

namespace {

// The elements within `tol` of `p`, each once; with `visible_only`, only
// those the drawing shows.
void pick_near(Drawing* d, DBpoint p, double tol, bool visible_only, std::vector<Genobj*>* out) {
  out->clear();
  if (!ensure(d) || !(tol >= 0)) return;
  std::vector<Genobj*> found;
  gather(d, DBbox{p.x - tol, p.y - tol, p.x + tol, p.y + tol}, &found);
  std::unordered_set<Genobj*> seen;
  for (Genobj* e : found) {
    if (!seen.insert(e).second) continue;
    if (drawn_dimension(e->type)) {
      // For the pointer only: snapping knows nothing of texts.
      if (!visible_only || !DBis_visible(d, e)) continue;
      Genobj* text = dimension_hit(d, e, p, tol);
      if (text && seen.insert(text).second) out->push_back(text);
      continue;
    }
    if (DBis_text(e->type) && !visible_only) continue;  // texts too
    if (DBnear(e, p, tol) && (!visible_only || DBis_visible(d, e))) out->push_back(e);
  }
}

}  // namespace

void CLpick_near(Drawing* d, DBpoint p, double tol, std::vector<Genobj*>* out) { pick_near(d, p, tol, true, out); }

void CLpick_near_any(Drawing* d, DBpoint p, double tol, std::vector<Genobj*>* out) {
  pick_near(d, p, tol, false, out);
}

void CLpick_in_box(Drawing* d, DBpoint c1, DBpoint c2, std::vector<Genobj*>* out) {
  out->clear();
  if (!ensure(d)) return;
  DBbox box{std::min(c1.x, c2.x), std::min(c1.y, c2.y), std::max(c1.x, c2.x), std::max(c1.y, c2.y)};
  std::vector<Genobj*> found;
  gather(d, box, &found);
  std::unordered_set<Genobj*> seen;
  for (Genobj* e : found)
    if (seen.insert(e).second && DBcrosses_box(d, e, c1, c2) && DBis_visible(d, e)) out->push_back(e);
}

void CLpick_all(Drawing* d, std::vector<Genobj*>* out) {
  out->clear();
  if (!FW_ASSERT(d != nullptr)) return;
  for (Genobj* e = DBfirst_grelem(d); e; e = DBnext_grelem(d))
    if ((CLpick_rules_exist(e->type) || DBis_text(e->type)) && DBis_visible(d, e)) out->push_back(e);
}
