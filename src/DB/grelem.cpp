// The generic operations on graphic elements, one dispatcher each: select,
// the visibility test, the pick test, the distance, the box test and the
// extents. Each switches on the type code; the construction elements and
// points have their rules here, the other types their own modules.
#include "DB/grelem.h"

#include <algorithm>
#include <cmath>

#include "DB/CELEM/celem.h"
#include "DB/CELEM/cpt.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/OELEM/oelem.h"
#include "DB/TEXTELEM/text.h"
#include "DB/context.h"
#include "DB/pending_hooks.h"
#include "EI/ei.h"

namespace {

// The records a drawing holds as graphic elements: types 1..25, regions and
// block instances.
bool graphic(int type) { return DBis_grelem(type) || type == DBregion || type == DBinst_block; }

void widen(DBbox* box, double x, double y) {
  box->xmin = std::min(box->xmin, x);
  box->xmax = std::max(box->xmax, x);
  box->ymin = std::min(box->ymin, y);
  box->ymax = std::max(box->ymax, y);
}

}  // namespace

// The chain of one element class of `d`, in the all-elements walk's order.
Genobj* DBclass_chain(Drawing* d, int element_class) {
  Grelem_set* g = d->grelem_set;
  switch (element_class) {
    case DBclass_celems: return g ? g->celems : nullptr;
    case DBclass_oelems: return g ? g->oelems : nullptr;
    case DBclass_dims: return g ? g->dims : nullptr;
    case DBclass_texts: return g ? g->texts : nullptr;
    case DBclass_regions: return d->regions;
    case DBclass_instances: return d->instances;
    case DBclass_cpts: return g ? g->cpts : nullptr;
    default: return nullptr;
  }
}

// --- selection -----------------------------------------------------------------

int DBselect(Genobj* element, int on) {
  if (!FW_ASSERT(element != nullptr)) return 0;
  const int type = element->type;
  if (!graphic(type)) {
    FW_DB_PROBLEM();
    return 0;
  }
  if (on) {
    element->sel += 1;
  } else if (--element->sel == 0) {
    element->chg |= DBchg_unselected;  // the next redraw shows it unselected
  }
  if (!FW_ASSERT(element->sel >= 0)) element->sel = 0;
  if (Drawing* d = DBactive_drawing()) d->settings.modified = 1;

  switch (type) {
    case DBccircle: {
      Char_pt* centre = static_cast<Ccircle*>(element)->center;
      if (centre && (on || centre->sel > 0)) DBselect(centre, on);
      break;
    }
    case DBoline:
    case DBoarc: DBoelem_select_ends(element, on); break;
    case DBdim_text: {
      // A dimension is selected with its text (deselected only while it is).
      Dimension* dim = static_cast<Dim_text*>(element)->dimension;
      if (dim && (on || dim->sel > 0)) DBselect(dim, on);
      break;
    }
    case DBtext_note:
    case DBequation: break;
    case DBspline:
    case DBregion:
    case DBinst_block:
      FW_DB_PROBLEM();  // their own selection routines come with them
      break;
    default: break;  // no propagation
  }
  return 1;
}

void DBdeselect_grelem(Genobj* element, Drawing*) {
  if (!element) return;
  // Bounded by the count it starts with, whatever a dispatcher does.
  for (int32_t times = element->sel; times > 0 && element->sel > 0; --times)
    if (!DBselect(element, 0)) break;
}

long DBselection_count(Drawing* drawing, int type) {
  if (!FW_ASSERT(drawing != nullptr)) return 0;
  long count = 0;
  for (int c = DBclass_celems; c <= DBclass_cpts; ++c)
    for (Genobj* e = DBclass_chain(drawing, c); e; e = e->next)
      if (e->sel > 0 && (type == 0 || e->type == type)) ++count;
  return count;
}

// --- visibility ------------------------------------------------------------------

int DBis_visible(Drawing* drawing, Genobj* element) {
  if (!FW_ASSERT(drawing != nullptr && element != nullptr)) return 0;
  element->chg = (element->chg | DBchg_not_visible) & ~DBchg_visible;
  if (element->mflg & DBmark_hidden) return 0;
  const uint32_t classes = drawing->visibility.grelem_vis;
  const int type = element->type;
  switch (type) {
    case DBchar_pt:
    case DBoline:
    case DBoarc:
    case DBspline:
    case DBocircle:
    case DBregion:
    case DBinst_block: break;
    case DBhcline:
    case DBvcline:
    case DBacline:
    case DBccircle:
      if (!(classes & DBvis_celems) || static_cast<Celem*>(element)->hidden) return 0;
      break;
    case DBfillet: {
      // A fillet shows exactly where both of its lines show.
      auto* f = static_cast<Fillet*>(element);
      if (!f->line1 || !f->line2 || !DBis_visible(drawing, f->line1) || !DBis_visible(drawing, f->line2)) return 0;
      element->chg = (element->chg & ~DBchg_not_visible) | DBchg_visible;
      return 1;
    }
    case DBequation:
      if (!(classes & DBvis_equations)) return 0;
      break;
    case DBtext_note:
      if (!(classes & DBvis_text_notes)) return 0;
      break;
    case DBdim_text: {
      // Shown while some part of it is present and switched on in its
      // dimension's style, and neither placed nor typed in just now.
      auto* t = static_cast<Dim_text*>(element);
      const Dimension* dim = t->dimension;
      if (!(classes & DBvis_dims) || !dim || DBdimension_being_placed() == dim || DBtext_being_edited() == element)
        return 0;
      const int32_t parts = dim->dim_style.dim_vis;
      if (!((t->label_start >= 0 && (parts & 0x02)) || (t->value_start >= 0 && (parts & 0x01)) ||
            (t->suffix_start >= 0 && (parts & 0x04))))
        return 0;
      break;
    }
    default:
      if (DBis_dim(type)) {
        const auto* dim = static_cast<Dimension*>(element);
        if (!(dim->dim_style.dim_vis & 16) || !(classes & DBvis_dims) || DBdimension_being_placed() == element)
          return 0;
        break;
      }
      FW_DB_PROBLEM();
      return 0;
  }
  const int layer = static_cast<Grelem*>(element)->layer;
  if (layer < 1 || layer > DBmax_layer || !(drawing->visibility.layer_vis & (1u << (layer - 1)))) return 0;
  element->chg = (element->chg & ~DBchg_not_visible) | DBchg_visible;
  return 1;
}

// --- picking and measuring ------------------------------------------------------

int DBnear(Genobj* element, DBpoint point, double tol) {
  if (!FW_ASSERT(element != nullptr)) return 0;
  if (!FW_ASSERT(tol >= 0)) return 0;
  const int type = element->type;
  switch (type) {
    case DBchar_pt:
    case DBhcline:
    case DBvcline:
    case DBacline:
    case DBccircle: return DBcelem_distance(element, point) < tol;
    case DBoline:
    case DBoarc:
    case DBocircle: return DBoelem_near(element, point, tol);
    case DBfillet: return 0;
    case DBtext_note:
    case DBdim_text:
    case DBequation: return DBtext_near(DBactive_drawing(), static_cast<Text_elem*>(element), point, tol);
    default:
      if (DBis_dim(type)) return 0;
      FW_DB_PROBLEM();  // splines, regions and instances come with their modules
      return 0;
  }
}

double DBdistance(Drawing* drawing, Genobj* element, DBpoint point) {
  if (!FW_ASSERT(element != nullptr)) return DBfar_away;
  const int type = element->type;
  switch (type) {
    case DBchar_pt:
    case DBhcline:
    case DBvcline:
    case DBacline:
    case DBccircle: return DBcelem_distance(element, point);
    case DBoline:
    case DBoarc:
    case DBocircle: return DBoelem_distance(element, point);
    case DBfillet: return DBfar_away;
    case DBtext_note:
    case DBdim_text:
    case DBequation: return DBtext_distance(drawing, static_cast<Text_elem*>(element), point);
    default:
      if (type == DBspline || type == DBregion || type == DBinst_block) {
        FW_DB_PROBLEM();  // their distances come with their modules
      }
      return DBfar_away;
  }
}

int DBcrosses_box(Drawing* drawing, Genobj* element, DBpoint c1, DBpoint c2) {
  if (!FW_ASSERT(element != nullptr)) return 0;
  const double x0 = std::min(c1.x, c2.x), x1 = std::max(c1.x, c2.x);
  const double y0 = std::min(c1.y, c2.y), y1 = std::max(c1.y, c2.y);
  const int type = element->type;
  switch (type) {
    case DBchar_pt: {
      DBpoint p = DBcpt_position(static_cast<Char_pt*>(element));
      return x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1;
    }
    case DBhcline:
    case DBvcline:
    case DBacline: {
      double a, b, c;
      if (!DBcline_equation(element, &a, &b, &c)) return 0;
      if (type == DBhcline) return y0 < c && c < y1;
      if (type == DBvcline) return x0 < c && c < x1;
      auto side = [&](double x, double y) { return a * x + b * y + c; };
      return side(x0, y0) * side(x1, y1) <= 0 || side(x0, y1) * side(x1, y0) <= 0;
    }
    case DBccircle: {
      // The circumference passes through the box when the box reaches
      // nearer than the radius to the centre and farther than it.
      auto* circle = static_cast<Ccircle*>(element);
      const DBpoint m = DBccircle_center(circle);
      const double r = DBccircle_radius(circle);
      const double near_x = std::clamp(m.x, x0, x1) - m.x, near_y = std::clamp(m.y, y0, y1) - m.y;
      const double far_x = std::max(std::fabs(x0 - m.x), std::fabs(x1 - m.x));
      const double far_y = std::max(std::fabs(y0 - m.y), std::fabs(y1 - m.y));
      return std::hypot(near_x, near_y) <= r && r <= std::hypot(far_x, far_y);
    }
    case DBoline:
    case DBoarc:
    case DBocircle: return DBoelem_crosses_box(element, x0, y0, x1, y1);
    case DBfillet: return 0;
    case DBtext_note:
    case DBdim_text:
    case DBequation: return DBtext_in_box(drawing, static_cast<Text_elem*>(element), c1, c2);
    default:
      if (DBis_dim(type)) return 0;
      FW_DB_PROBLEM();  // the other elements' box rules come with their modules
      return 0;
  }
}

// --- extents -------------------------------------------------------------------

int DBgrelem_extents(Drawing* drawing, Genobj* element, DBbox* box) {
  if (!FW_ASSERT(element != nullptr && box != nullptr)) return 0;
  switch (element->type) {
    case DBchar_pt: {
      DBpoint p = DBcpt_position(static_cast<Char_pt*>(element));
      widen(box, p.x, p.y);
      return 1;
    }
    case DBhcline:
    case DBvcline:
    case DBacline: return 0;  // unbounded
    case DBccircle: {
      auto* circle = static_cast<Ccircle*>(element);
      const DBpoint m = DBccircle_center(circle);
      const double r = DBccircle_radius(circle);
      widen(box, m.x - r, m.y - r);
      widen(box, m.x + r, m.y + r);
      return 1;
    }
    case DBoline:
    case DBoarc:
    case DBocircle:
    case DBfillet: return DBoelem_extents(element, box);
    case DBtext_note:
    case DBdim_text:
    case DBequation: {
      const DBbox b = DBtext_box(drawing, static_cast<Text_elem*>(element));
      widen(box, b.xmin, b.ymin);
      widen(box, b.xmax, b.ymax);
      return 1;
    }
    case DBhdim: case DBvdim: case DBptp_dim: case DBradius_dim: case DBdiameter_dim: case DBangle_dim:
    case DBarea_dim: case DBprmom_dim: case DBixx_dim: case DBixy_dim: case DBiyy_dim: case DBparallel_dim: {
      // The measured points (a circle's box) and the text: what the
      // dimension's graphics join.
      auto* dim = static_cast<Dimension*>(element);
      int found = 0;
      for (List* l = dim->elements; l; l = l->next) {
        if (l->data && (l->data->type == DBchar_pt || l->data->type == DBccircle))
          found |= DBgrelem_extents(drawing, l->data, box);
      }
      if (dim->dim_text) found |= DBgrelem_extents(drawing, dim->dim_text, box);
      return found;
    }
    default:
      FW_DB_PROBLEM();  // the other elements' extents come with their modules
      return 0;
  }
}

int DBextents(Drawing* drawing, int selected_only, int visible_only, int element_class, DBbox* box) {
  if (!FW_ASSERT(drawing != nullptr && box != nullptr)) return 0;
  *box = DBempty_box;
  if (element_class < DBall_classes || element_class > DBclass_cpts) {
    FW_DB_PROBLEM();
    return 0;
  }
  const int first = element_class == DBall_classes ? DBclass_celems : element_class;
  const int last = element_class == DBall_classes ? DBclass_cpts : element_class;
  int any = 0;
  for (int c = first; c <= last; ++c) {
    for (Genobj* e = DBclass_chain(drawing, c); e; e = e->next) {
      if (selected_only && e->sel <= 0) continue;
      if (visible_only && !DBis_visible(drawing, e)) continue;
      if (DBgrelem_extents(drawing, e, box)) any = 1;
    }
  }
  return any;
}
