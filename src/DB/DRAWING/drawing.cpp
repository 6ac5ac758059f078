// The drawing record: creation with its defaults, block definitions,
// freeing a whole design, the active drawing, the add/insert/remove
// dispatchers and the iterators.
#include "DB/DRAWING/drawing.h"

#include <cstdlib>
#include <vector>

#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/font.h"
#include "DB/context.h"
#include "DB/dbcheck.h"
#include "DB/CONSTRNT/constraints.h"
#include "DB/pending_hooks.h"
#include "DB/rangetree.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "DB/undo.h"
#include "EI/ei.h"
#include "DB/lists.h"

namespace {

// --- defaults ----------------------------------------------------------------

void set_defaults(Drawing* d, int unit, int angle) {
  Drawing_settings& s = d->settings;
  s.max_iters = 20;
  s.pick_tol = 0.1;
  s.inequality_tolerance = 0.0015;
  s.active_layer = 1;
  s.object_line_info = Line_info{1, 0, 0, 0};  // solid
  s.constr_line_info = Line_info{1, 2, 0, 0};  // dotted
  s.unit = unit;
  s.angle = angle;
  s.scale = 1.0;
  s.scale_numerator = 1.0;
  s.scale_denominator = 1.0;
  s.pick_tol_flag = DBpick_tol_medium;
  s.snap_to_invisible = 1;
  s.dde_in = 1;
  s.dde_out = 1;
  s.dim_color = 3;
  s.oline_color = 1;
  s.cline_color = 5;
  s.point_color = 1;
  s.text_color = 1;
  s.hatch_color = 3;
  s.ghost_image_color = 7;
  s.background_color = 2;
  s.tracking_color = 3;
  s.guideline_color = 7;
  s.extra_color1 = 0;
  s.extra_color2 = 0;
  s.guideline_weight = 1;
  s.guideline_style = 0;
  s.ghost_image_line_weight = 1;
  s.ghost_image_line_style = 0;
  s.hatch_pattern = 2;
  s.spline_type = 1;
  s.spline_whats_vis = 5;
  s.ndigits = 3;
  s.dim_text_color = 3;
  s.equation_color = 5;
  s.auto_create_clines = 0;
  s.recalc = 1;
  s.default_fillet_size = 0;  // the file commands set both by unit
  s.default_chamfer_size = 0;
  s.text_too_small = 12;
  s.cursor_feedback_on = 1;
  s.guidelines_on = 1;
  s.hilight_cpts = 1;
  s.hilight_celems = 1;
  s.lock_on = 1;
  s.preview_selection = 3;  // no picture

  d->visibility.grelem_vis = ~(DBvis_page_breaks | DBvis_origin);
  d->visibility.layer_vis = 1;  // layer 1 only
  d->visibility.default_dim_style.dim_vis = 65535;
  d->visibility.default_dim_style.arrowhead_length = 0.15 * units_per_inch(unit) / units_per_inch(DBunit_inches);

  d->dwg_to_gs_scale = 100.0;
  d->Dwg_xmin = DBdefault_dwg_xmin;
  d->Dwg_xmax = DBdefault_dwg_xmax;
  d->Dwg_ymin = DBdefault_dwg_ymin;
  d->Dwg_ymax = DBdefault_dwg_ymax;

  // These depend on the unit and scale set above. Recording is off in a new
  // drawing, so the undoable writes of the snap defaults are plain writes.
  s.tolerance = paper_to_dwg(d, 1e-5);
  DBdefault_snap_spacing(d);
  d->left = (paper_to_dwg(d, d->Dwg_xmax) - paper_to_dwg(d, d->Dwg_xmin)) / 2;
  d->top = (paper_to_dwg(d, d->Dwg_ymax) - paper_to_dwg(d, d->Dwg_ymin)) / 2;
}

// The number held by a string-table entry, or `fallback` when it is not a
// code of the expected kind.
int code_from_string(int id, bool (*valid)(int), int fallback) {
  int code = std::atoi(EIstring(id));
  return FW_ASSERT(valid(code)) ? code : fallback;
}

// --- chains ------------------------------------------------------------------

// The grelem-set chain that holds graphic elements of type t (1..25).
Genobj** grelem_chain(Drawing* d, int t) {
  Grelem_set* g = d->grelem_set;
  if (!FW_ASSERT(g != nullptr)) return nullptr;
  if (t == DBchar_pt) return &g->cpts;
  if (DBis_celem(t)) return &g->celems;
  if (DBis_oelem(t)) return &g->oelems;
  if (DBis_dim(t)) return &g->dims;
  if (DBis_text(t)) return &g->texts;
  return nullptr;
}

void push_member(Genobj** head, Genobj* r) {
  r->next = *head;
  *head = r;
}

// Unlinks `r` from an owner chain; false when it is not on it.
bool unlink_member(Genobj** head, Genobj* r) {
  for (Genobj** link = head; *link; link = &(*link)->next) {
    if (*link == r) {
      *link = r->next;
      r->next = nullptr;
      return true;
    }
  }
  return false;
}

bool unlink_font(Drawing* d, Font* f) {
  for (Font** link = &d->fonts; *link; link = &(*link)->next_font) {
    if (*link == f) {
      *link = f->next_font;
      f->next_font = nullptr;
      return true;
    }
  }
  return false;
}

Genobj** symbol_table(Drawing* d, const Symbol* s) {
  return s->symbol_class == DBsym_user_function ? &d->functions : &d->variables;
}

// Frees a record taken out of the drawing. When the free really happens (no
// undo record keeps the record), the node chain the record owns goes with it.
void free_removed(Genobj* r) {
  Genobj** field = DBowned_node_field(r);
  Genobj* chain = field ? *field : nullptr;
  DBfree_genobj(r);
  if (DBis_live(r)) return;  // deferred: the undo chain owns it, nodes and all
  while (chain && DBis_live(chain) && chain->type == DBlist) {
    Genobj* following = static_cast<List*>(chain)->next;
    DBfree_genobj(chain);
    chain = following;
  }
}

// --- iterators ----------------------------------------------------------------

// Classes of the all-elements walks, in walking order; 0 means no walk.
enum { class_none = 0, class_first = 1, class_last = 7 };

Genobj* class_head(Drawing* d, int c) {
  Grelem_set* g = d->grelem_set;
  switch (c) {
    case 1: return g ? g->celems : nullptr;
    case 2: return g ? g->oelems : nullptr;
    case 3: return g ? g->dims : nullptr;
    case 4: return g ? g->texts : nullptr;
    case 5: return d->regions;
    case 6: return d->instances;
    case 7: return g ? g->cpts : nullptr;
    default: return nullptr;
  }
}

// One step of an all-elements walk whose state is (cls, first, cursor).
Genobj* step_classes(Drawing* d, int32_t& cls, int32_t& first, Genobj*& cursor, bool selected_only) {
  for (;;) {
    if (cls == class_none) return nullptr;
    if (cls < class_first || cls > class_last) {
      FW_DB_PROBLEM();
      cls = class_none;
      return nullptr;
    }
    if (first) {
      cursor = class_head(d, cls);
      first = 0;
    }
    while (Genobj* r = cursor) {
      cursor = r->next;
      if (!selected_only || r->sel > 0) return r;
    }
    cls = cls == class_last ? class_none : cls + 1;
    first = 1;
  }
}

Genobj* walk_first(Drawing* d, DBwalk_kind k, Genobj* head) {
  Genobj*& cursor = DBwalks(d).cursor[k];
  cursor = head ? head->next : nullptr;
  return head;
}

Genobj* walk_next(Drawing* d, DBwalk_kind k) {
  Genobj*& cursor = DBwalks(d).cursor[k];
  Genobj* r = cursor;
  cursor = r ? r->next : nullptr;
  return r;
}

Genobj* chain_of(Drawing* d, DBwalk_kind k) {
  Grelem_set* g = d->grelem_set;
  switch (k) {
    case DBwalk_celem: return g ? g->celems : nullptr;
    case DBwalk_oelem: return g ? g->oelems : nullptr;
    case DBwalk_dim: return g ? g->dims : nullptr;
    case DBwalk_cpt: return g ? g->cpts : nullptr;
    case DBwalk_text: return g ? g->texts : nullptr;
    case DBwalk_region: return d->regions;
    case DBwalk_instance: return d->instances;
    case DBwalk_chang: return d->changs;
    case DBwalk_constraint: return d->constraints;
    case DBwalk_param: return d->params;
    case DBwalk_block: return d->blocks;
    default: return nullptr;
  }
}

Genobj* first_of(Drawing* d, DBwalk_kind k) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  return walk_first(d, k, chain_of(d, k));
}

Genobj* next_of(Drawing* d, DBwalk_kind k) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  return walk_next(d, k);
}

Text_elem* checked_text(Genobj* r) {
  if (r) FW_ASSERT(DBis_text(r->type));
  return static_cast<Text_elem*>(r);
}

Chang* checked_chang(Genobj* r) {
  if (r) FW_ASSERT(r->type == DBchang);
  return static_cast<Chang*>(r);
}

}  // namespace

// --- creation and freeing ----------------------------------------------------

Drawing* DBnew_drawing() {
  int unit = code_from_string(3607, DBvalid_unit, DBunit_inches);
  int angle = code_from_string(3608, DBvalid_angle_unit, DBangle_degrees);
  return DBnew_drawing_with_units(unit, angle);
}

Drawing* DBnew_drawing_with_units(int unit, int angle) {
  if (!FW_ASSERT(DBvalid_unit(unit))) unit = DBunit_inches;
  if (!FW_ASSERT(DBvalid_angle_unit(angle))) angle = DBangle_degrees;
  DBcontext& ctx = DBctx();
  Drawing* previous = ctx.active_drawing;
  // The drawing record itself belongs to no drawing: it takes no serial.
  ctx.active_drawing = nullptr;
  Drawing* d = DBnew<Drawing>(DBdrawing);
  if (!d) {
    ctx.active_drawing = previous;
    return nullptr;
  }
  ctx.active_drawing = d;
  d->grelem_set = DBnew<Grelem_set>(DBgrelem_set);
  d->fonts = DBnew_default_font();
  ctx.active_drawing = previous;
  if (!d->grelem_set || !d->fonts) {
    if (d->fonts) {
      DBfree_genobj(d->fonts->name);
      DBfree_genobj(d->fonts);
    }
    DBfree_genobj(d->grelem_set);
    DBfree_genobj(d);
    return nullptr;
  }
  set_defaults(d, unit, angle);
  return d;
}

Drawing* DBnew_block_drawing(const char* name, Drawing* parent) {
  if (!FW_ASSERT(parent != nullptr)) return nullptr;
  auto* b = DBnew<Drawing>(DBdrawing);
  if (!b) return nullptr;
  b->grelem_set = DBnew<Grelem_set>(DBgrelem_set);
  b->fonts = DBnew_default_font();
  b->name = DBnew_string(name ? name : "");
  if (!b->grelem_set || !b->fonts || !b->name) {
    if (b->fonts) {
      DBfree_genobj(b->fonts->name);
      DBfree_genobj(b->fonts);
    }
    DBfree_genobj(b->grelem_set);
    DBfree_genobj(b->name);
    DBfree_genobj(b);
    return nullptr;
  }
  b->settings = parent->settings;
  b->visibility = parent->visibility;
  b->top = parent->top;
  b->left = parent->left;
  b->dwg_to_gs_scale = parent->dwg_to_gs_scale;
  b->Dwg_xmin = parent->Dwg_xmin;
  b->Dwg_xmax = parent->Dwg_xmax;
  b->Dwg_ymin = parent->Dwg_ymin;
  b->Dwg_ymax = parent->Dwg_ymax;
  b->serial_counter = parent->serial_counter;
  b->parent = parent;
  DBadd(parent, b);
  return b;
}

void DBfree_drawing(Drawing* d) {
  if (!d || !FW_ASSERT(DBis_live(d) && d->type == DBdrawing)) return;
  DBcontext& ctx = DBctx();

  // A block definition leaves its parent first, or the sweep would reach the
  // parent through `parent` and free the whole design.
  if (d->parent) {
    if (DBis_live(d->parent)) unlink_member(&DBroot_drawing(d->parent)->blocks, d);
    d->parent = nullptr;
  }
  std::vector<Drawing*> drawings{d};
  for (Genobj* b = d->blocks; b; b = b->next)
    if (b->type == DBdrawing) drawings.push_back(static_cast<Drawing*>(b));

  // Everything reachable from the drawing, and from the records its undo
  // chains own (removed records, and whatever only they still reach).
  std::vector<Genobj*> doomed;
  auto collect = [&](Genobj* r) { doomed.push_back(r); };
  auto ignore = [](Genobj*) {};
  DBsweep_begin();
  DBsweep_from(d, collect, ignore);
  for (Drawing* x : drawings) {
    for (auto* u = static_cast<Undo_record*>(x->undo_chain); u; u = u->next) {
      auto* p = static_cast<Ptr_undo*>(u);
      if (u->type == DBptr_undo && (p->owning & DBundo_owns_now) && DBis_live(p->old)) DBsweep_from(p->old, collect, ignore);
    }
  }
  // The chains go first, freeing what they own (a subset of the collected
  // records; nothing is allocated meanwhile, so liveness tells the rest).
  for (Drawing* x : drawings) DBdiscard_undo(x);

  Drawing* previous = ctx.active_drawing;
  ctx.active_drawing = nullptr;  // with no drawing active no free is deferred
  for (Genobj* r : doomed)
    if (DBis_live(r)) DBfree_genobj(r);
  ctx.active_drawing = DBis_live(previous) ? previous : nullptr;

  for (auto it = ctx.walks.begin(); it != ctx.walks.end();) {
    if (DBis_live(it->first)) ++it;
    else it = ctx.walks.erase(it);
  }
  UTflush_node_pool();
}

Drawing* DBroot_drawing(Drawing* d) {
  // Block definitions live in the root drawing only, so the climb is short;
  // the bound guards against a corrupt loop of parents.
  for (int depth = 0; d && d->parent && depth < 64; ++depth) d = d->parent;
  return d;
}

// --- the active drawing ------------------------------------------------------

Drawing* DBactive_drawing() { return DBctx().active_drawing; }

void DBset_active_drawing(Drawing* d) { DBctx().active_drawing = d; }

// --- adding and removing -----------------------------------------------------

int DBadd(Drawing* d, Genobj* r) {
  if (!FW_ASSERT(d != nullptr && r != nullptr)) return 0;
  int t = r->type;
  if (DBis_grelem(t)) {
    Genobj** head = grelem_chain(d, t);
    if (!head) return 0;
    push_member(head, r);
    if (t == DBchar_pt) DBcpt_tree_added(d, static_cast<Char_pt*>(r));
    r->chg = (r->chg & ~DBchg_redraw_mask) | DBchg_new;
    d->settings.modified = 1;
    DBnote_added(r);
    return 1;
  }
  switch (t) {
    case DBparam:
      push_member(&d->params, r);
      break;
    case DBparam_set:
    case DBexpression:
    case DBstring:
    case DBattribute:
      break;  // owned by other records: nothing to link
    case DBlist:
      return 1;  // owned by other records, and never recorded
    case DBconstraint:
      // The constraint layer links it (with substitution) and records its
      // own event.
      return DBlink_constraint_recorded(d, static_cast<Constraint*>(r));
    case DBsymbol:
      push_member(symbol_table(d, static_cast<Symbol*>(r)), r);
      break;
    case DBdrawing: {
      Drawing* root = DBroot_drawing(d);
      if (!FW_ASSERT(r != root)) return 0;
      r->chg |= DBchg_block_member;
      push_member(&root->blocks, r);
      break;
    }
    case DBchang:
      push_member(&d->changs, r);
      break;
    case DBfont: {
      auto* f = static_cast<Font*>(r);
      f->next_font = d->fonts;
      d->fonts = f;
      break;
    }
    case DBregion:
      static_cast<Region*>(r)->layer = d->settings.active_layer;
      push_member(&d->regions, r);
      break;
    case DBinst_block:
      static_cast<Inst_block*>(r)->layer = d->settings.active_layer;
      push_member(&d->instances, r);
      break;
    default:
      FW_DB_PROBLEM();
      return 0;
  }
  DBnote_added(r);
  return 1;
}

int DBinsert(Drawing* d, Genobj* r) {
  if (!FW_ASSERT(d != nullptr && r != nullptr)) return 0;
  int t = r->type;
  if (!DBis_grelem(t)) return DBadd(d, r);
  if (t == DBspline && (static_cast<Spline*>(r)->spline_type & DBspline_fit) &&
      !DBbuild_fit_constraints(static_cast<Spline*>(r), d))
    return 0;
  auto* g = static_cast<Grelem*>(r);
  const Drawing_settings& s = d->settings;
  if (DBis_celem(t)) {
    auto* e = static_cast<Line_grelem*>(r);
    DBset_int(&e->line_info.weight, s.constr_line_info.weight);
    DBset_flags(&e->line_info.style, s.constr_line_info.style, ~0u);
    DBset_int(&e->color, s.cline_color);
  } else if (DBis_oelem(t)) {
    auto* e = static_cast<Line_grelem*>(r);
    DBset_int(&e->line_info.weight, s.object_line_info.weight);
    DBset_flags(&e->line_info.style, s.object_line_info.style, ~0u);
    DBset_int(&e->line_info.right_arrow, s.object_line_info.right_arrow);
    DBset_int(&e->line_info.left_arrow, s.object_line_info.left_arrow);
    DBset_int(&e->color, s.oline_color);
  }
  DBset_int(&g->layer, s.active_layer);
  return DBadd(d, r);
}

int DBremove(Drawing* d, Genobj* r) {
  if (!FW_ASSERT(d != nullptr && r != nullptr)) return 0;
  int t = r->type;
  if (DBis_grelem(t)) {
    Genobj** head = grelem_chain(d, t);
    if (!head || !FW_ASSERT(unlink_member(head, r))) return 0;
    if (t == DBchar_pt) DBcpt_tree_remove(d, static_cast<Char_pt*>(r));
    d->settings.modified = 1;
    DBnote_removed(r);
    return 1;
  }
  bool found = true;
  switch (t) {
    case DBparam:
      found = unlink_member(&d->params, r);
      break;
    case DBparam_set:
    case DBexpression:
    case DBstring:
    case DBattribute:
      break;
    case DBlist:
      return 1;
    case DBconstraint:
      // Undoes its substitution and records its own event.
      return DBunlink_constraint_recorded(d, static_cast<Constraint*>(r));
    case DBsymbol: {
      auto* s = static_cast<Symbol*>(r);
      if (DBis_remote_name(DBsymbol_name(s))) DBdde_drop_link(DBsymbol_name(s));
      found = unlink_member(symbol_table(d, s), r);
      break;
    }
    case DBdrawing:
      found = unlink_member(&DBroot_drawing(d)->blocks, r);
      break;
    case DBchang:
      found = unlink_member(&d->changs, r);
      break;
    case DBfont:
      found = unlink_font(d, static_cast<Font*>(r));
      break;
    case DBregion:
      found = unlink_member(&d->regions, r);
      break;
    case DBinst_block:
      found = unlink_member(&d->instances, r);
      break;
    default:
      FW_DB_PROBLEM();
      return 0;
  }
  // Recording the removal of a record that was not there would hand the
  // undo chain a record that someone else still owns.
  if (!FW_ASSERT(found)) return 0;
  DBnote_removed(r);
  return 1;
}

void DBremove_and_free(Genobj* r, Drawing* d) {
  if (!r) return;
  if (!d) d = DBactive_drawing();
  if (!FW_ASSERT(d != nullptr)) return;
  bool any = false;
  for (Genobj* c = d->constraints; c; c = c->next) {
    auto* k = static_cast<Constraint*>(c);
    if (c->type == DBconstraint && (k->element1 == r || k->element2 == r || k->element3 == r)) {
      c->mflg |= DBmark_a;
      any = true;
    } else {
      c->mflg &= ~DBmark_a;
    }
  }
  if (any) {
    int dropped = DBdelete_marked_constraints(d);
    // The mark doubles as the index-table mark: leave none behind on the
    // constraints that stayed.
    for (Genobj* c = d->constraints; c; c = c->next) c->mflg &= ~DBmark_a;
    // Constraints still naming the record would point at freed memory.
    if (!dropped) return;
  }
  if (DBremove(d, r)) free_removed(r);
}

// --- iterators ---------------------------------------------------------------

Genobj* DBfirst_grelem(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  d->iter_class = class_first;
  d->iter_first = 1;
  d->cursor = nullptr;
  return step_classes(d, d->iter_class, d->iter_first, d->cursor, false);
}

Genobj* DBnext_grelem(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  return step_classes(d, d->iter_class, d->iter_first, d->cursor, false);
}

Genobj* DBfirst_selected(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  DBwalk_state& w = DBwalks(d);
  w.selected_class = class_first;
  w.selected_first = 1;
  w.cursor[DBwalk_selected] = nullptr;
  return step_classes(d, w.selected_class, w.selected_first, w.cursor[DBwalk_selected], true);
}

Genobj* DBnext_selected(Drawing* d) {
  if (!FW_ASSERT(d != nullptr)) return nullptr;
  DBwalk_state& w = DBwalks(d);
  return step_classes(d, w.selected_class, w.selected_first, w.cursor[DBwalk_selected], true);
}

Celem* DBfirst_celem(Drawing* d) { return static_cast<Celem*>(first_of(d, DBwalk_celem)); }
Celem* DBnext_celem(Drawing* d) { return static_cast<Celem*>(next_of(d, DBwalk_celem)); }
Line_grelem* DBfirst_oelem(Drawing* d) { return static_cast<Line_grelem*>(first_of(d, DBwalk_oelem)); }
Line_grelem* DBnext_oelem(Drawing* d) { return static_cast<Line_grelem*>(next_of(d, DBwalk_oelem)); }
Dimension* DBfirst_dim(Drawing* d) { return static_cast<Dimension*>(first_of(d, DBwalk_dim)); }
Dimension* DBnext_dim(Drawing* d) { return static_cast<Dimension*>(next_of(d, DBwalk_dim)); }
Char_pt* DBfirst_cpt(Drawing* d) { return static_cast<Char_pt*>(first_of(d, DBwalk_cpt)); }
Char_pt* DBnext_cpt(Drawing* d) { return static_cast<Char_pt*>(next_of(d, DBwalk_cpt)); }
Text_elem* DBfirst_text(Drawing* d) { return checked_text(first_of(d, DBwalk_text)); }
Text_elem* DBnext_text(Drawing* d) { return checked_text(next_of(d, DBwalk_text)); }
Region* DBfirst_region(Drawing* d) { return static_cast<Region*>(first_of(d, DBwalk_region)); }
Region* DBnext_region(Drawing* d) { return static_cast<Region*>(next_of(d, DBwalk_region)); }
Inst_block* DBfirst_instance(Drawing* d) { return static_cast<Inst_block*>(first_of(d, DBwalk_instance)); }
Inst_block* DBnext_instance(Drawing* d) { return static_cast<Inst_block*>(next_of(d, DBwalk_instance)); }
Chang* DBfirst_chang(Drawing* d) { return checked_chang(first_of(d, DBwalk_chang)); }
Chang* DBnext_chang(Drawing* d) { return checked_chang(next_of(d, DBwalk_chang)); }
Constraint* DBfirst_constraint(Drawing* d) { return static_cast<Constraint*>(first_of(d, DBwalk_constraint)); }
Constraint* DBnext_constraint(Drawing* d) { return static_cast<Constraint*>(next_of(d, DBwalk_constraint)); }
Param* DBfirst_param(Drawing* d) { return static_cast<Param*>(first_of(d, DBwalk_param)); }
Param* DBnext_param(Drawing* d) { return static_cast<Param*>(next_of(d, DBwalk_param)); }

Drawing* DBfirst_block(Drawing* d) {
  Drawing* root = DBroot_drawing(d ? d : DBactive_drawing());
  return static_cast<Drawing*>(first_of(root, DBwalk_block));
}

Drawing* DBnext_block(Drawing* d) {
  Drawing* root = DBroot_drawing(d ? d : DBactive_drawing());
  return static_cast<Drawing*>(next_of(root, DBwalk_block));
}
