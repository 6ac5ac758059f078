// Characteristic points: creation with their two parameters, deletion with
// the constraints that refer to them, their position, and the points that
// constraints tie to given elements.
#include "DB/CELEM/cpt.h"

#include <unordered_set>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"
#include "DB/olists.h"

// Does nothing for a null parameter; without a drawing the parameter is only freed.
void DBdiscard_new_param(Drawing* drawing, Param* param) {
  if (!param) return;
  if (drawing) OLunlink(param, &drawing->params);
  DBfree_genobj(param);
}

Char_pt* DBnew_cpt(Drawing* drawing, double x, double y) {
  if (!FW_ASSERT(drawing != nullptr)) return nullptr;
  auto* p = DBnew<Char_pt>(DBchar_pt);
  if (!p) return nullptr;
  p->xparam = DBnew_param(DBxcoordinate, DBparam_variable, x, drawing);
  // The y parameter is made only when the x one was, so on either failure at most the x parameter
  // needs taking back before the point is freed.
  p->yparam = p->xparam ? DBnew_param(DBycoordinate, DBparam_variable, y, drawing) : nullptr;
  if (!p->yparam) {
    DBdiscard_new_param(drawing, p->xparam);
    DBfree_genobj(p);
    return nullptr;
  }
  DBset_int(&p->color, drawing->settings.point_color);
  p->layer = drawing->settings.active_layer;
  p->fixed_point = 0;
  // Clears whatever redraw state the new record carries and leaves only the new-element mark.
  p->chg = (p->chg & ~DBchg_redraw_mask) | DBchg_new;
  return p;
}

Char_pt* DBcreate_cpt(Drawing* drawing, double x, double y) {
  Char_pt* p = DBnew_cpt(drawing, x, y);
  if (!p) return nullptr;
  // Both parameters already sit on the drawing's parameter list from DBnew_param, so they are
  // unlinked there before the point is freed.
  if (!DBinsert(drawing, p)) {
    DBdiscard_new_param(drawing, p->yparam);
    DBdiscard_new_param(drawing, p->xparam);
    DBfree_genobj(p);
    return nullptr;
  }
  return p;
}

int DBdelete_cpt(Drawing* drawing, Char_pt* point) {
  if (!FW_ASSERT(drawing != nullptr && point != nullptr)) return 0;
  // The constraints naming the point go first; while the constraint layer
  // cannot drop them the point must stay, or they would name freed memory.
  bool any = false;
  // Constraints that do not name the point have their mark cleared, so a mark left from elsewhere
  // cannot make the bulk delete drop them.
  for (Genobj* c = drawing->constraints; c; c = c->next) {
    auto* k = static_cast<Constraint*>(c);
    if (c->type == DBconstraint && (k->element1 == point || k->element2 == point || k->element3 == point)) {
      c->mflg |= DBmark_a;
      any = true;
    } else {
      c->mflg &= ~DBmark_a;
    }
  }
  if (any) {
    int dropped = DBdelete_marked_constraints(drawing);
    // Clears any mark still set, so a failed delete leaves no marked constraint behind.
    for (Genobj* c = drawing->constraints; c; c = c->next) c->mflg &= ~DBmark_a;
    if (!dropped) return 0;
  }
  if (!DBremove(drawing, point)) return 0;
  // A parameter the drawing will not give up is left unfreed.
  for (Param* param : {point->xparam, point->yparam})
    if (param && DBremove(drawing, param)) DBfree_genobj(param);
  DBfree_genobj(point);
  return 1;
}

DBpoint DBcpt_position(const Char_pt* point) {
  // A null point, or a missing parameter, reads as 0.
  if (!point) return DBpoint{0, 0};
  return DBpoint{point->xparam ? point->xparam->value : 0.0, point->yparam ? point->yparam->value : 0.0};
}

List* DBpoints_on(Drawing* drawing, List* elements) {
  if (!FW_ASSERT(drawing != nullptr)) return nullptr;
  std::unordered_set<const Genobj*> wanted;
  for (List* n = elements; n; n = n->next)
    if (n->data) wanted.insert(n->data);
  std::unordered_set<const Genobj*> seen;
  List* found = nullptr;
  for (Genobj* c = drawing->constraints; c; c = c->next) {
    if (c->type != DBconstraint) continue;
    auto* k = static_cast<Constraint*>(c);
    Genobj* a = k->element1;
    Genobj* b = k->element2;
    Genobj* point = nullptr;
    // Only the first two references are looked at. When both are wanted points, the second one is
    // taken.
    if (a && b && wanted.count(a) && b->type == DBchar_pt)
      point = b;
    else if (a && b && wanted.count(b) && a->type == DBchar_pt)
      point = a;
    // A point tied by several constraints is listed at its first one only.
    if (!point || !seen.insert(point).second) continue;
    List* more = UTcons(point, found);
    if (!more) break;  // out of memory: what was found so far
    found = more;
  }
  // UTcons builds the list newest first; reversing it restores constraint order.
  return UTreverse(found);
}
