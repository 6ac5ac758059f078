// The drawing: its defaults, block definitions, freeing a whole design,
// adding and removing records, the iterators and the settings.
#include <cmath>
#include <string>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/DRAWING/units.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/font.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/undo.h"
#include "EI/memory.h"
#include "DB/lists.h"
#include "db_fixture.h"

namespace {

// Every case builds its drawings with DBnew_drawing and frees them with
// DBfree_drawing, which also empties the spare-node pool: the pool starts
// empty so that the fixture's count of live records stays exact.
struct Dwg : DBtest {
  // Emptying the spare-node pool before the base SetUp runs means nodes left pooled by an earlier
  // case cannot skew the live-record count that the base fixture starts from.
  void SetUp() override {
    UTflush_node_pool();
    DBtest::SetUp();
  }

  // The two Params hang off the point but are not added to any drawing. A caller either adds them
  // itself, as the freeing test does, or frees them by hand.
  static Char_pt* point(double x = 0, double y = 0) {
    auto* p = DBnew<Char_pt>(DBchar_pt);
    p->xparam = DBnew<Param>(DBparam);
    p->yparam = DBnew<Param>(DBparam);
    p->xparam->value = x;
    p->yparam->value = y;
    return p;
  }
  // Regions and splines are not built with DBnew. They go through DBnew_genobj, with a size from
  // DBvariable_length for a count of 0, and are cast back from the generic record.
  static Region* region() {
    return static_cast<Region*>(DBnew_genobj(DBregion, DBvariable_length(DBregion, 0)));
  }
  static Spline* spline() {
    return static_cast<Spline*>(DBnew_genobj(DBspline, DBvariable_length(DBspline, 0)));
  }
  // The walk's position is kept on the drawing itself (the iteration test pokes iter_class). So
  // only one grelem walk per drawing can be in progress through this helper at a time.
  static std::vector<Genobj*> walk_grelems(Drawing* d) {
    std::vector<Genobj*> v;
    for (Genobj* r = DBfirst_grelem(d); r; r = DBnext_grelem(d)) v.push_back(r);
    return v;
  }
};

// --- defaults ------------------------------------------------------------------

struct Default_row {
  // The field holds the stringized expression from ROW, so a failing row is named in SCOPED_TRACE.
  const char* field;
  // Every field is read through a cast to double, so int, unsigned and double members can all be
  // checked with EXPECT_DOUBLE_EQ. The 32-bit mask 0xFFFFFCFF converts to double exactly.
  double (*get)(const Drawing*);
  double inches;
  double millimetres;
};
// Each row expands to a captureless lambda reading d->expr, paired with its expected value in an
// inch drawing and in a millimetre drawing.
#define ROW(expr, in, mm) \
  Default_row { #expr, [](const Drawing* d) -> double { return static_cast<double>(d->expr); }, in, mm }

// Where the two columns differ, the millimetre value is the inch value times 25.4. For example,
// the arrowhead is 0.15 × 25.4 = 3.81, tolerance is 1e-5 × 25.4 = 2.54e-4 and top is 22 × 25.4 =
// 558.8. Snap spacing is the exception: 0.25 becomes 10.0, not 6.35. The Dwg_ extents stay in
// paper inches for both.
const Default_row kDefaults[] = {
    ROW(settings.max_iters, 20, 20),
    ROW(settings.pick_tol, 0.1, 0.1),
    ROW(settings.tolerance, 1e-5, 1e-5 * 25.4),  // 1e-5 paper inches
    ROW(settings.inequality_tolerance, 0.0015, 0.0015),
    ROW(settings.active_layer, 1, 1),
    ROW(settings.object_line_info.weight, 1, 1),
    ROW(settings.object_line_info.style, 0, 0),
    ROW(settings.object_line_info.right_arrow, 0, 0),
    ROW(settings.object_line_info.left_arrow, 0, 0),
    ROW(settings.constr_line_info.weight, 1, 1),
    ROW(settings.constr_line_info.style, 2, 2),
    ROW(settings.constr_line_info.right_arrow, 0, 0),
    ROW(settings.constr_line_info.left_arrow, 0, 0),
    ROW(settings.modified, 0, 0),
    ROW(settings.unit, 1701, 1703),
    ROW(settings.angle, 1706, 1706),
    ROW(settings.scale, 1, 1),
    ROW(settings.scale_numerator, 1, 1),
    ROW(settings.scale_denominator, 1, 1),
    ROW(settings.pick_tol_flag, 1903, 1903),
    ROW(settings.snap_to_invisible, 1, 1),
    ROW(settings.dde_in, 1, 1),
    ROW(settings.dde_out, 1, 1),
    ROW(settings.dim_color, 3, 3),
    ROW(settings.oline_color, 1, 1),
    ROW(settings.cline_color, 5, 5),
    ROW(settings.point_color, 1, 1),
    ROW(settings.text_color, 1, 1),
    ROW(settings.hatch_color, 3, 3),
    ROW(settings.ghost_image_color, 7, 7),
    ROW(settings.background_color, 2, 2),
    ROW(settings.tracking_color, 3, 3),
    ROW(settings.guideline_color, 7, 7),
    ROW(settings.extra_color1, 0, 0),
    ROW(settings.extra_color2, 0, 0),
    ROW(settings.guideline_weight, 1, 1),
    ROW(settings.guideline_style, 0, 0),
    ROW(settings.ghost_image_line_weight, 1, 1),
    ROW(settings.ghost_image_line_style, 0, 0),
    ROW(settings.hatch_pattern, 2, 2),
    ROW(settings.spline_type, 1, 1),
    ROW(settings.spline_whats_vis, 5, 5),
    ROW(settings.paste_text_mode, 0, 0),
    ROW(settings.print_mode, 0, 0),
    ROW(settings.ndigits, 3, 3),
    ROW(settings.dim_text_color, 3, 3),
    ROW(settings.equation_color, 5, 5),
    ROW(settings.snap_enabled, 0, 0),
    ROW(settings.grid_enabled, 0, 0),
    ROW(settings.origin_enabled, 0, 0),
    ROW(settings.units_per_snap_space_x, 0.25, 10.0),
    ROW(settings.units_per_snap_space_y, 0.25, 10.0),
    ROW(settings.spaces_per_grid_line_x, 1, 1),
    ROW(settings.spaces_per_grid_line_y, 1, 1),
    ROW(settings.grid_angle, 0, 0),
    ROW(settings.default_ref, 0, 0),
    ROW(settings.auto_create_clines, 0, 0),
    ROW(settings.recalc, 1, 1),
    ROW(settings.default_fillet_size, 0, 0),
    ROW(settings.default_chamfer_size, 0, 0),
    ROW(settings.attrib_report_settings, 0, 0),
    ROW(settings.text_too_small, 12, 12),
    ROW(settings.cursor_feedback_on, 1, 1),
    ROW(settings.guidelines_on, 1, 1),
    ROW(settings.hilight_cpts, 1, 1),
    ROW(settings.hilight_celems, 1, 1),
    ROW(settings.lock_on, 1, 1),
    ROW(settings.frozen_flags, 0, 0),
    ROW(settings.spare78, 0, 0),
    ROW(settings.spare79, 0, 0),
    ROW(settings.preview_selection, 3, 3),
    ROW(visibility.grelem_vis, 0xFFFFFCFFu, 0xFFFFFCFFu),  // all but page breaks and origin
    ROW(visibility.layer_vis, 1, 1),
    ROW(visibility.default_dim_style.dim_vis, 65535, 65535),
    ROW(visibility.default_dim_style.arrowhead_length, 0.15, 3.81),
    ROW(top, 22, 22 * 25.4),   // half the sheet's height in drawing units
    ROW(left, 34, 34 * 25.4),  // half its width
    ROW(dwg_to_gs_scale, 100, 100),
    ROW(Dwg_xmin, -34, -34),  // paper inches
    ROW(Dwg_xmax, 34, 34),
    ROW(Dwg_ymin, -22, -22),
    ROW(Dwg_ymax, 22, 22),
    ROW(undo_on, 0, 0),
    ROW(iter_class, 0, 0),
    ROW(iter_first, 0, 0),
    ROW(spare102, 0, 0),
    ROW(block_editing, 0, 0),
    ROW(spare108, 0, 0),
    ROW(spare109, 0, 0),
    ROW(spare110, 0, 0),
};
#undef ROW

TEST_F(Dwg, NewDrawingHasTheDefaultsInInchesAndMillimetres) {
  Drawing* in = DBnew_drawing();  // the units of strings 3607 and 3608
  Drawing* mm = DBnew_drawing_with_units(DBunit_millimetres, DBangle_degrees);
  ASSERT_TRUE(in && mm);
  // Every table row is checked against both drawings. The trace names the field that failed.
  for (const Default_row& row : kDefaults) {
    SCOPED_TRACE(row.field);
    EXPECT_DOUBLE_EQ(row.get(in), row.inches);
    EXPECT_DOUBLE_EQ(row.get(mm), row.millimetres);
  }
  // Both constructors must give the same empty structure: an empty grelem set, a single 12-point
  // Arial font with no style bits, and no owned chains, name, parent or trees.
  for (Drawing* d : {in, mm}) {
    Grelem_set* g = d->grelem_set;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, DBgrelem_set);
    EXPECT_TRUE(!g->celems && !g->oelems && !g->dims && !g->cpts && !g->texts && !g->sixth);
    ASSERT_NE(d->fonts, nullptr);
    EXPECT_STREQ(DBfont_face(d->fonts), "Arial");
    EXPECT_EQ(d->fonts->size, 12);
    EXPECT_EQ(d->fonts->bold | d->fonts->italic | d->fonts->underline | d->fonts->symbol_font, 0);
    EXPECT_EQ(d->fonts->next_font, nullptr);
    // All of these chains must start empty. Any record appearing here on a fresh drawing would
    // also be freed by DBfree_drawing and would upset the live counts in later cases.
    for (Genobj* chain : {d->blocks, d->instances, d->changs, d->constraints, d->params, d->variables,
                          d->regions, d->functions, d->undo_chain, d->cursor})
      EXPECT_EQ(chain, nullptr);
    EXPECT_TRUE(!d->name && !d->parent && !d->cpt_tree && !d->block_members);
  }
  DBfree_drawing(in);
  DBfree_drawing(mm);
}

// The visibility mask hides exactly the page-break and origin bits, while each listed class bit
// stays set. Streaming the bit into the failure message identifies which one was missing.
TEST_F(Dwg, NewDrawingShowsOnlyLayerOneAndHidesPageBreaksAndTheOrigin) {
  Drawing* d = DBnew_drawing();
  EXPECT_EQ(d->visibility.layer_vis, 1u);
  EXPECT_FALSE(d->visibility.grelem_vis & DBvis_page_breaks);
  EXPECT_FALSE(d->visibility.grelem_vis & DBvis_origin);
  for (uint32_t bit : {DBvis_celems, DBvis_equations, DBvis_text_notes, DBvis_point_graphics, DBvis_hatching,
                       DBvis_dims, DBvis_fixed_points, DBvis_ghost_image})
    EXPECT_TRUE(d->visibility.grelem_vis & bit) << bit;
  DBfree_drawing(d);
}

// The snap spacing and arrowhead length differ per unit while the angle code passes through
// unchanged. For example, in centimetres the arrowhead is 0.15 × 2.54 = 0.381 and in metres it is
// 0.00381.
TEST_F(Dwg, SnapSpacingAndArrowheadFollowTheUnit) {
  struct {
    int unit;
    double snap, arrowhead;
  } cases[] = {
      {DBunit_inches, 0.25, 0.15},
      {DBunit_feet, 0.02083333, 0.15 / 12},  // the written constant, not 1/48
      {DBunit_millimetres, 10.0, 3.81},
      {DBunit_centimetres, 1.0, 0.381},
      {DBunit_metres, 0.01, 0.00381},
  };
  // Snap is compared exactly with EXPECT_EQ, so the stored constant must match bit for bit. The
  // arrowhead is compared with DBL-precision tolerance.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    Drawing* d = DBnew_drawing_with_units(c.unit, DBangle_radians);
    EXPECT_EQ(d->settings.units_per_snap_space_x, c.snap);
    EXPECT_EQ(d->settings.units_per_snap_space_y, c.snap);
    EXPECT_DOUBLE_EQ(d->visibility.default_dim_style.arrowhead_length, c.arrowhead);
    EXPECT_EQ(d->settings.angle, DBangle_radians);
    DBfree_drawing(d);
  }
  // For feet, the stored snap is the literal 0.02083333, which differs from 1/48 = 0.0208333…, so
  // the inequality holds.
  Drawing* ft = DBnew_drawing_with_units(DBunit_feet, DBangle_degrees);
  EXPECT_NE(ft->settings.units_per_snap_space_x, 1.0 / 48);
  DBfree_drawing(ft);
}

// A new drawing numbers its own records from its own serial_counter. It must neither draw from nor
// disturb the active drawing's counter, and it must hand the active pointer back afterwards.
TEST_F(Dwg, NewDrawingNumbersItsOwnRecordsAndRestoresTheActiveDrawing) {
  Drawing* other = DBnew_drawing();
  DBset_active_drawing(other);
  int32_t counter = other->serial_counter;
  Drawing* d = DBnew_drawing();
  EXPECT_EQ(DBactive_drawing(), other);
  EXPECT_EQ(other->serial_counter, counter);
  EXPECT_EQ(d->serial, 0);
  EXPECT_EQ(d->grelem_set->serial, 1);
  EXPECT_GT(d->fonts->serial, 1);
  EXPECT_EQ(d->serial_counter, 3);  // grelem set, font, face name
  DBfree_drawing(d);
  EXPECT_EQ(DBactive_drawing(), other);
  DBfree_drawing(other);
  // Freeing the drawing that is active clears the active pointer instead of leaving it dangling.
  EXPECT_EQ(DBactive_drawing(), nullptr);
}

TEST_F(Dwg, InvalidUnitCodesAreAssertionsAndGiveInchesAndDegrees) {
  // Both codes lie outside the accepted ranges. Each raises one 4011 event, giving two, and each
  // falls back independently: the unit to inches and the angle to degrees.
  Drawing* d = DBnew_drawing_with_units(1700, 1708);
  EXPECT_EQ(FWheadless().count(4011), 2);
  EXPECT_EQ(d->settings.unit, DBunit_inches);
  EXPECT_EQ(d->settings.angle, DBangle_degrees);
  DBfree_drawing(d);
}

TEST_F(Dwg, NewDrawingLeavesNothingBehindWhenMemoryRunsOut) {
  // Allocation number n is made to fail for n from 1 to 6. Whether the constructor gives up (null)
  // or recovers, the live count afterwards must equal the count before.
  for (long n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    long before = DBlive_count();
    // Faults are reset and the reserve is retaken straight after the call, so the cleanup and
    // later cases allocate normally.
    EIset_fail_at(n, true);
    Drawing* d = DBnew_drawing();
    EIreset_memory_faults();
    DBretake_reserve();
    if (d) DBfree_drawing(d);
    EXPECT_EQ(DBlive_count(), before);
  }
}

// --- block definitions -----------------------------------------------------------

TEST_F(Dwg, BlockDrawingCopiesSettingsVisibilityViewAndSerialCounter) {
  // The root is given non-default values everywhere, so a block that merely took fresh defaults
  // would fail the comparisons below.
  Drawing* root = DBnew_drawing_with_units(DBunit_millimetres, DBangle_radians);
  root->settings.ndigits = 5;
  root->settings.scale = 2;
  root->visibility.layer_vis = 7;
  root->visibility.default_dim_style.arrowhead_length = 9.5;
  root->top = 1.5;
  root->left = 2.5;
  root->dwg_to_gs_scale = 42;
  root->Dwg_xmin = -10;
  root->Dwg_xmax = 11;
  root->Dwg_ymin = -12;
  root->Dwg_ymax = 13;
  root->serial_counter = 77;
  root->spare108 = 3;  // carried, not copied

  Drawing* b = DBnew_block_drawing("Bracket", root);
  ASSERT_NE(b, nullptr);
  // Only rows whose field starts with "settings." or "visibility." are compared; rfind with
  // position 0 is a starts-with test. The view fields and extents are checked one by one after the
  // loop.
  for (const Default_row& row : kDefaults) {
    std::string field = row.field;
    if (field.rfind("settings.", 0) == 0 || field.rfind("visibility.", 0) == 0) {
      EXPECT_EQ(row.get(b), row.get(root)) << field;
    }
  }
  EXPECT_EQ(b->top, 1.5);
  EXPECT_EQ(b->left, 2.5);
  EXPECT_EQ(b->dwg_to_gs_scale, 42);
  EXPECT_EQ(b->Dwg_xmin, -10);
  EXPECT_EQ(b->Dwg_xmax, 11);
  EXPECT_EQ(b->Dwg_ymin, -12);
  EXPECT_EQ(b->Dwg_ymax, 13);
  // The block continues from the root's serial counter, so serials stay unique across the root and
  // its blocks.
  EXPECT_EQ(b->serial_counter, root->serial_counter);
  EXPECT_EQ(b->spare108, 0);
  EXPECT_STREQ(DBstring_text(b->name), "Bracket");
  EXPECT_EQ(b->parent, root);
  EXPECT_TRUE(b->chg & DBchg_block_member);
  // A block owns its own grelem set and font chain, so records added to it never land on the
  // root's chains.
  ASSERT_TRUE(b->grelem_set && b->grelem_set != root->grelem_set);
  ASSERT_TRUE(b->fonts && b->fonts != root->fonts);
  EXPECT_STREQ(DBfont_face(b->fonts), "Arial");
  // In the root's blocks, which the block iterator reaches from either.
  EXPECT_EQ(root->blocks, b);
  EXPECT_EQ(DBfirst_block(b), b);
  EXPECT_EQ(DBnext_block(b), nullptr);
  EXPECT_EQ(DBfirst_block(root), b);
  DBfree_drawing(root);  // the block goes with it
}

// Blocks are pushed at the front, so the chain is two → one. Freeing "one" must unlink it from
// that chain and leave the root, the root's point and "two" alive.
TEST_F(Dwg, FreeingABlockTakesItOutOfItsParentOnly) {
  Drawing* root = DBnew_drawing();
  Char_pt* p = point();
  DBadd(root, p);
  Drawing* b1 = DBnew_block_drawing("one", root);
  Drawing* b2 = DBnew_block_drawing("two", root);
  DBadd(b1, point());
  DBfree_drawing(b1);
  // Block "two" is now the only block, and its next pointer no longer reaches the freed "one".
  EXPECT_EQ(root->blocks, b2);
  EXPECT_EQ(b2->next, nullptr);
  EXPECT_TRUE(DBis_live(root) && DBis_live(p) && DBis_live(b2));
  DBfree_drawing(root);
}

// --- freeing a design --------------------------------------------------------------

TEST_F(Dwg, FreeDrawingFreesEveryRecordItOwns) {
  // The baseline is taken before anything is built. The single check at the end covers every
  // record created below, including the block, the font and the undo chain.
  long before = DBlive_count();
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  Char_pt* a = point(1, 2);
  Char_pt* b = point(3, 4);
  for (Char_pt* p : {a, b}) {
    DBadd(d, p);
    DBadd(d, p->xparam);
    DBadd(d, p->yparam);
  }
  // The Hcline points at a Chang that is also on the drawing's chain. Both must be freed exactly
  // once.
  auto* chang = DBnew<Chang>(DBchang);
  DBadd(d, chang);
  auto* h = DBnew<Hcline>(DBhcline);
  h->chang = chang;
  h->coord = DBnew<Param>(DBparam);
  DBadd(d, h);
  auto* o = DBnew<Oline>(DBoline);
  o->pt1 = a;
  o->pt2 = b;
  DBinsert(d, o);
  auto* dim = DBnew<Dimension>(DBhdim);
  // The dimension owns these list nodes. Freeing the drawing must free the nodes along with the
  // dimension, though not the points they refer to.
  dim->elements = UTcons(a, UTcons(b, nullptr));  // owned nodes
  dim->value = DBnew<Param>(DBparam);
  DBadd(d, dim);
  auto* sym = DBnew<Symbol>(DBsymbol);
  sym->name = DBnew_string("width");
  sym->value = dim->value;
  DBadd(d, sym);
  auto* fn = DBnew<Symbol>(DBsymbol);
  fn->name = DBnew_string("f");
  fn->symbol_class = DBsym_user_function;
  DBadd(d, fn);
  DBadd(d, DBnew_font("Courier", 10, 1, 0, 0));
  DBadd(d, region());
  DBadd(d, DBnew<Inst_block>(DBinst_block));
  Drawing* blk = DBnew_block_drawing("part", d);
  DBadd(blk, point());
  // A removal that only the undo chain keeps, and spare list nodes.
  DBbegin_undo();
  // Point c is removed while undo recording is open. The removal event keeps c alive, so only the
  // undo chain still owns it when the drawing is freed.
  Char_pt* c = point();
  DBadd(d, c);
  DBremove_and_free(c, d);
  EXPECT_TRUE(DBis_live(c));
  // Freeing a list puts its nodes on the spare pool, which the greater-than check confirms.
  // DBfree_drawing must then empty that pool too, or the live count would stay high.
  UTfree_list(UTcons(a, UTcons(b, nullptr)));
  EXPECT_GT(DBctx().spare_count, 0);

  DBfree_drawing(d);
  EXPECT_EQ(DBlive_count(), before);
  EXPECT_EQ(DBctx().spare_nodes, nullptr);
  EXPECT_EQ(DBactive_drawing(), nullptr);
}

// --- adding and removing -------------------------------------------------------------

TEST_F(Dwg, GraphicElementsGoToTheirClassChainAsNew) {
  // Each case pairs a record with the chain its class should be pushed onto. Construction lines
  // and circles share celems, object lines and circles share oelems, both dimension kinds share
  // dims, and notes and equations share texts.
  Drawing* d = DBnew_drawing();
  struct {
    Genobj* r;
    Genobj** chain;
  } cases[] = {
      {point(), &d->grelem_set->cpts},
      {DBnew<Vcline>(DBvcline), &d->grelem_set->celems},
      {DBnew<Ccircle>(DBccircle), &d->grelem_set->celems},
      {DBnew<Oline>(DBoline), &d->grelem_set->oelems},
      {DBnew<Ocircle>(DBocircle), &d->grelem_set->oelems},
      {DBnew<Dimension>(DBhdim), &d->grelem_set->dims},
      {DBnew<Dimension>(DBparallel_dim), &d->grelem_set->dims},
      {DBnew<Text_note>(DBtext_note), &d->grelem_set->texts},
      {DBnew<Equation>(DBequation), &d->grelem_set->texts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DBdebug_name(c.r->type));
    d->settings.modified = 0;
    // DBadd replaces the changed bit with new but keeps frozen_user: changed | frozen_user comes
    // out as new | frozen_user.
    c.r->chg = DBchg_changed | DBchg_frozen_user;
    EXPECT_EQ(DBadd(d, c.r), 1);
    EXPECT_EQ(*c.chain, c.r);
    EXPECT_EQ(c.r->chg, DBchg_new | DBchg_frozen_user);
    EXPECT_EQ(d->settings.modified, 1u);
  }
  // Each record is removed and then added back. This checks that removal also marks the drawing
  // modified, while leaving every record linked so DBfree_drawing frees it.
  for (const auto& c : cases) {
    SCOPED_TRACE(DBdebug_name(c.r->type));
    d->settings.modified = 0;
    EXPECT_EQ(DBremove(d, c.r), 1);
    EXPECT_EQ(d->settings.modified, 1u);
    DBadd(d, c.r);
  }
  DBfree_drawing(d);
}

// Records outside the grelem set each get a chain of their own on the drawing. Regions and
// instances also take the active layer, here 4.
TEST_F(Dwg, OtherRecordsGoByType) {
  Drawing* d = DBnew_drawing();
  d->settings.active_layer = 4;
  auto* p = DBnew<Param>(DBparam);
  auto* var = DBnew<Symbol>(DBsymbol);
  auto* fn = DBnew<Symbol>(DBsymbol);
  fn->symbol_class = DBsym_user_function;
  auto* chang = DBnew<Chang>(DBchang);
  Font* font = DBnew_font("Courier", 9, 0, 0, 0);
  Region* reg = region();
  auto* inst = DBnew<Inst_block>(DBinst_block);
  Font* default_font = d->fonts;
  // Every add returns 1. Each chain is pushed at the front, so each head is the record just added.
  for (Genobj* r : std::initializer_list<Genobj*>{p, var, fn, chang, font, reg, inst}) EXPECT_EQ(DBadd(d, r), 1);
  EXPECT_EQ(d->params, p);
  EXPECT_EQ(d->variables, var);
  EXPECT_EQ(d->functions, fn);
  EXPECT_EQ(d->changs, chang);
  EXPECT_EQ(d->fonts, font);  // the front of the chain: the new default
  EXPECT_EQ(font->next_font, default_font);
  EXPECT_EQ(d->regions, reg);
  EXPECT_EQ(reg->layer, 4);
  EXPECT_EQ(d->instances, inst);
  EXPECT_EQ(inst->layer, 4);
  // Records owned by other records are accepted and linked nowhere.
  String* s = DBnew_string("x");
  // A String is accepted by both add and remove (each returning 1) but is never linked, so it must
  // still be freed by hand.
  EXPECT_EQ(DBadd(d, s), 1);
  EXPECT_EQ(DBremove(d, s), 1);
  DBfree_genobj(s);
  // Removing the front font makes the previous default the head again. The removed font and its
  // name are then no longer owned by the drawing and are freed separately.
  EXPECT_EQ(DBremove(d, font), 1);
  EXPECT_EQ(d->fonts, default_font);
  DBfree_genobj(font->name);
  DBfree_genobj(font);
  DBfree_drawing(d);
}

// Params are pushed at the front, so the walk returns them newest first: p3, p2, p1, then null.
TEST_F(Dwg, ParamsAreAddedAtTheFront) {
  Drawing* d = DBnew_drawing();
  auto* p1 = DBnew<Param>(DBparam);
  auto* p2 = DBnew<Param>(DBparam);
  auto* p3 = DBnew<Param>(DBparam);
  for (Param* p : {p1, p2, p3}) DBadd(d, p);
  EXPECT_EQ(DBfirst_param(d), p3);
  EXPECT_EQ(DBnext_param(d), p2);
  EXPECT_EQ(DBnext_param(d), p1);
  EXPECT_EQ(DBnext_param(d), nullptr);
  DBfree_drawing(d);
}

// These types are rejected by add, insert and remove alike, each with one 4032 event. The record
// is left unlinked, and the drawing is neither given grelems nor marked modified.
TEST_F(Dwg, RecordsADrawingCannotHoldAreRefusedWithADatabaseProblem) {
  Drawing* d = DBnew_drawing();
  for (int type : {DBdimension, DBfunction, DBenvironment, DBgrelem_set, DBlogic_constr, DBml_symtab_data,
                   DBrange_tree, DBnode}) {
    SCOPED_TRACE(DBdebug_name(type));
    // Each record is allocated at its type's fixed size from the registry, just to have one to
    // offer the drawing.
    Genobj* r = DBnew_genobj(type, static_cast<long>(DBtype(type).fixed_size));
    FWheadless().clear();
    EXPECT_EQ(DBadd(d, r), 0);
    EXPECT_EQ(DBinsert(d, r), 0);
    EXPECT_EQ(DBremove(d, r), 0);
    // The events were cleared before the three calls, so exactly one event comes from each
    // refusal.
    EXPECT_EQ(FWheadless().count(4032), 3);
    EXPECT_EQ(r->next, nullptr);
    DBfree_genobj(r);
  }
  EXPECT_EQ(walk_grelems(d).size(), 0u);
  EXPECT_EQ(d->settings.modified, 0u);
  DBfree_drawing(d);
}

// Adding and removing a constraint works without any event. A second removal of the same
// constraint finds nothing, returns 0 and raises one 4011 event.
TEST_F(Dwg, ConstraintsAreLinkedByTheirLayer) {
  // The constraint layer links and unlinks them.
  Drawing* d = DBnew_drawing();
  auto* c = DBnew<Constraint>(DBconstraint);
  EXPECT_EQ(DBadd(d, c), 1);
  EXPECT_EQ(d->constraints, c);
  EXPECT_EQ(DBremove(d, c), 1);
  EXPECT_EQ(d->constraints, nullptr);
  EXPECT_TRUE(FWheadless().events().empty());
  EXPECT_EQ(DBremove(d, c), 0);  // no longer there: an assertion
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBfree_genobj(c);
  DBfree_drawing(d);
}

// With recording open, both failed removals return 0 and raise one 4011 event each, giving two.
// Because nothing was recorded, p, its parameters and q are still the test's to free.
TEST_F(Dwg, RemovingARecordThatIsNotThereIsRefused) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  DBbegin_undo();
  Char_pt* p = point();
  auto* q = DBnew<Param>(DBparam);
  EXPECT_EQ(DBremove(d, p), 0);
  EXPECT_EQ(DBremove(d, q), 0);
  EXPECT_EQ(FWheadless().count(4011), 2);
  EXPECT_EQ(d->undo_chain, nullptr);  // nothing recorded: the chain must not own them
  DBfree_genobj(p->xparam);
  DBfree_genobj(p->yparam);
  DBfree_genobj(p);
  DBfree_genobj(q);
  DBfree_drawing(d);
}

// DBinsert, unlike DBadd, stamps the drawing's current line defaults, colours and layer onto the
// record before linking it.
TEST_F(Dwg, InsertGivesTheDrawingsDefaults) {
  Drawing* d = DBnew_drawing();
  d->settings.constr_line_info = Line_info{3, 4, 0, 0};
  d->settings.cline_color = 6;
  d->settings.object_line_info = Line_info{2, 1, 1, 1};
  d->settings.oline_color = 4;
  d->settings.active_layer = 5;
  auto* h = DBnew<Hcline>(DBhcline);
  h->line_info.right_arrow = 9;  // a construction element keeps its arrows
  auto* o = DBnew<Oline>(DBoline);
  Char_pt* p = point();
  p->color = 8;
  EXPECT_EQ(DBinsert(d, h), 1);
  EXPECT_EQ(DBinsert(d, o), 1);
  EXPECT_EQ(DBinsert(d, p), 1);
  // The construction line takes weight 3, style 4 and colour 6 from the construction settings, but
  // keeps its own right arrow, 9.
  EXPECT_EQ(h->line_info.weight, 3);
  EXPECT_EQ(h->line_info.style, 4u);
  EXPECT_EQ(h->line_info.right_arrow, 9);
  EXPECT_EQ(h->color, 6);
  EXPECT_EQ(o->line_info.weight, 2);
  EXPECT_EQ(o->line_info.style, 1u);
  EXPECT_EQ(o->line_info.right_arrow, 1);
  EXPECT_EQ(o->line_info.left_arrow, 1);
  EXPECT_EQ(o->color, 4);
  EXPECT_EQ(p->color, 8);
  for (Grelem* g : std::initializer_list<Grelem*>{h, o, p}) {
    EXPECT_EQ(g->layer, 5);
    // Every inserted element gets the active layer, 5, and its redraw bits equal new.
    EXPECT_EQ(g->chg & DBchg_redraw_mask, DBchg_new);
  }
  EXPECT_EQ(d->grelem_set->celems, h);
  EXPECT_EQ(d->grelem_set->oelems, o);
  EXPECT_EQ(d->grelem_set->cpts, p);
  DBfree_drawing(d);
}

// Inserting a fit spline returns 0: it is not linked and its layer stays 0. A spline with type 1
// is inserted normally onto oelems.
TEST_F(Dwg, FitSplineIsNotInsertedWithoutItsFitConstraints) {
  // The fit constraints need the spline layer, which answers "not
  // available" until it exists.
  Drawing* d = DBnew_drawing();
  Spline* fit = spline();
  fit->spline_type = DBspline_fit;
  EXPECT_EQ(DBinsert(d, fit), 0);
  EXPECT_EQ(d->grelem_set->oelems, nullptr);
  EXPECT_EQ(fit->layer, 0);
  Spline* plain = spline();
  plain->spline_type = 1;
  EXPECT_EQ(DBinsert(d, plain), 1);
  EXPECT_EQ(d->grelem_set->oelems, plain);
  DBfree_genobj(fit);
  DBfree_drawing(d);
}

// DBend_undo closes the adds, so the following undo reverts only the removal. The same pointer
// comes back with the same serial.
TEST_F(Dwg, RemoveThenUndoBringsTheSameRecordBack) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  Char_pt* a = point();
  Char_pt* b = point();
  DBadd(d, a);
  DBadd(d, b);
  int32_t serial = a->serial;
  DBend_undo();
  DBbegin_undo();
  ASSERT_EQ(DBremove(d, a), 1);
  EXPECT_EQ(DBfirst_cpt(d), b);
  EXPECT_EQ(DBnext_cpt(d), nullptr);
  // After the undo both points are on the chain. Their order is not fixed, so either position is
  // accepted.
  DBundo(d);
  std::vector<Genobj*> cpts;
  for (Char_pt* p = DBfirst_cpt(d); p; p = DBnext_cpt(d)) cpts.push_back(p);
  ASSERT_EQ(cpts.size(), 2u);
  EXPECT_TRUE(cpts[0] == a || cpts[1] == a);
  EXPECT_EQ(a->serial, serial);
  DBend_undo();  // the record is back in use: discarding the chain keeps it
  EXPECT_TRUE(DBis_live(a));
  DBfree_drawing(d);
}

// With recording open, remove-and-free only unlinks the dimension. The record and its element list
// stay alive until DBend_undo discards the chain.
TEST_F(Dwg, RemoveAndFreeWaitsForTheUndoChainAndFreesOwnedNodes) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  Char_pt* a = point();
  DBadd(d, a);
  auto* dim = DBnew<Dimension>(DBhdim);
  dim->elements = UTcons(a, nullptr);
  DBadd(d, dim);
  // Recorded: the removal event owns the record until the chain goes.
  DBbegin_undo();
  DBremove_and_free(dim, d);
  EXPECT_TRUE(DBis_live(dim));
  EXPECT_TRUE(DBis_live(dim->elements));
  // Closing the chain frees the dimension it held.
  DBend_undo();
  EXPECT_FALSE(DBis_live(dim));
  // Not recorded: freed at once, with the nodes it owns.
  auto* dim2 = DBnew<Dimension>(DBhdim);
  List* nodes = UTcons(a, nullptr);
  dim2->elements = nodes;
  DBadd(d, dim2);
  // No recording is open now, since DBend_undo closed it, so the dimension and its owned node are
  // freed at once and the dims chain becomes empty.
  DBremove_and_free(dim2, d);
  EXPECT_FALSE(DBis_live(dim2));
  EXPECT_FALSE(DBis_live(nodes));
  EXPECT_EQ(d->grelem_set->dims, nullptr);
  DBfree_drawing(d);
}

// Freeing the point also frees the constraint that names it as element2, and unlinks that
// constraint from the head of the chain. The other constraint survives, and its leftover mark bit
// is cleared by the pass.
TEST_F(Dwg, RemoveAndFreeTakesTheConstraintsThatNameTheRecord) {
  Drawing* d = DBnew_drawing();
  Char_pt* a = point();
  DBadd(d, a);
  auto* naming = DBnew<Constraint>(DBconstraint);
  naming->element2 = a;
  auto* other = DBnew<Constraint>(DBconstraint);
  other->mflg = DBmark_a;  // a mark left over must not take it along
  naming->next = other;
  d->constraints = naming;  // linked by hand
  Param* own[2] = {a->xparam, a->yparam};  // on no list: the point's to keep
  // Only the point itself is freed. Its two parameters are still live afterwards and are freed
  // below.
  DBremove_and_free(a, d);
  EXPECT_FALSE(DBis_live(a));
  EXPECT_FALSE(DBis_live(naming));
  EXPECT_EQ(d->grelem_set->cpts, nullptr);
  EXPECT_EQ(d->constraints, other);
  EXPECT_EQ(other->mflg & DBmark_a, 0u);
  for (Param* p : own) DBfree_genobj(p);
  DBfree_drawing(d);
}

// --- iterators --------------------------------------------------------------------

TEST_F(Dwg, GrelemWalkOnAnEmptyDrawingGivesNone) {
  // On an empty drawing each first-function returns null, and a next call after a walk that never
  // started also returns null.
  Drawing* d = DBnew_drawing();
  EXPECT_EQ(DBfirst_grelem(d), nullptr);
  EXPECT_EQ(DBnext_grelem(d), nullptr);
  EXPECT_EQ(DBfirst_selected(d), nullptr);
  // The unary plus turns each captureless lambda into a plain function pointer, so they all share
  // one type in the braced list.
  for (auto first : {+[](Drawing* x) -> Genobj* { return DBfirst_celem(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_oelem(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_dim(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_cpt(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_text(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_region(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_instance(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_chang(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_constraint(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_param(x); },
                     +[](Drawing* x) -> Genobj* { return DBfirst_block(x); }})
    EXPECT_EQ(first(d), nullptr);
  DBfree_drawing(d);
}

// Points are the last class the grelem walk reaches. Three pushed points come back newest first,
// with no 4032 event while the empty classes before them are skipped.
TEST_F(Dwg, GrelemWalkReachesPointsAfterSixEmptyClasses) {
  Drawing* d = DBnew_drawing();
  Char_pt* p1 = point();
  Char_pt* p2 = point();
  Char_pt* p3 = point();
  for (Char_pt* p : {p1, p2, p3}) DBadd(d, p);
  EXPECT_EQ(walk_grelems(d), (std::vector<Genobj*>{p3, p2, p1}));
  EXPECT_EQ(FWheadless().count(4032), 0);
  DBfree_drawing(d);
}

TEST_F(Dwg, GrelemWalkGoesClassByClassNewestFirst) {
  Drawing* d = DBnew_drawing();
  Char_pt* pt = point();
  auto* h = DBnew<Hcline>(DBhcline);
  auto* v = DBnew<Vcline>(DBvcline);
  auto* o = DBnew<Oline>(DBoline);
  auto* dim = DBnew<Dimension>(DBvdim);
  auto* note = DBnew<Text_note>(DBtext_note);
  Region* reg = region();
  auto* inst = DBnew<Inst_block>(DBinst_block);
  // Added in an order unlike the walk's.
  for (Genobj* r : std::initializer_list<Genobj*>{pt, inst, reg, note, dim, o, h, v}) DBadd(d, r);
  // The walk order is construction elements, object elements, dimensions, texts, regions,
  // instances, then points. Within a class the order is newest first, so v comes before h.
  EXPECT_EQ(walk_grelems(d), (std::vector<Genobj*>{v, h, o, dim, note, reg, inst, pt}));
  DBfree_drawing(d);
}

// The selected walk follows grelem order (construction before points) and accepts any nonzero sel
// value, so h (1) comes before p (2) and o (0) is skipped.
TEST_F(Dwg, SelectedWalkGivesOnlySelectedRecords) {
  Drawing* d = DBnew_drawing();
  Char_pt* p = point();
  auto* h = DBnew<Hcline>(DBhcline);
  auto* o = DBnew<Oline>(DBoline);
  for (Genobj* r : std::initializer_list<Genobj*>{p, h, o}) DBadd(d, r);
  p->sel = 2;
  h->sel = 1;
  std::vector<Genobj*> seen;
  for (Genobj* r = DBfirst_selected(d); r; r = DBnext_selected(d)) seen.push_back(r);
  EXPECT_EQ(seen, (std::vector<Genobj*>{h, p}));
  DBfree_drawing(d);
}

// The grelem walk and the point walk keep separate state. The inner point walk runs twice, 2
// points each, giving 4, without ending the outer walk.
TEST_F(Dwg, WalksOfDifferentKindsAndDrawingsNest) {
  Drawing* d = DBnew_drawing();
  Drawing* e = DBnew_drawing();
  Char_pt* p1 = point();
  Char_pt* p2 = point();
  DBadd(d, p1);
  DBadd(d, p2);
  Char_pt* q1 = point();
  Char_pt* q2 = point();
  DBadd(e, q1);
  DBadd(e, q2);
  int inner = 0;
  for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d))
    for (Char_pt* p = DBfirst_cpt(d); p; p = DBnext_cpt(d)) ++inner;
  EXPECT_EQ(inner, 4);
  // Points of two drawings walked side by side.
  EXPECT_EQ(DBfirst_cpt(d), p2);
  EXPECT_EQ(DBfirst_cpt(e), q2);
  EXPECT_EQ(DBnext_cpt(d), p1);
  EXPECT_EQ(DBnext_cpt(e), q1);
  DBfree_drawing(d);
  DBfree_drawing(e);
}

TEST_F(Dwg, TheRecordJustReturnedMayBeRemoved) {
  // Points without parameters: freeing a point leaves its parameters to
  // the delete pass.
  Drawing* d = DBnew_drawing();
  for (int i = 0; i < 4; ++i) DBadd(d, DBnew<Char_pt>(DBchar_pt));
  int seen = 0;
  // The next call must not depend on the record the walk just returned, because that record has
  // already been freed when next runs.
  for (Char_pt* p = DBfirst_cpt(d); p; p = DBnext_cpt(d)) {
    ++seen;
    DBremove_and_free(p, d);
  }
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(d->grelem_set->cpts, nullptr);
  for (int i = 0; i < 3; ++i) DBadd(d, DBnew<Char_pt>(DBchar_pt));
  seen = 0;
  // The same holds for the grelem walk: all three points are visited even though each is freed
  // before the next call.
  for (Genobj* g = DBfirst_grelem(d); g; g = DBnext_grelem(d)) {
    ++seen;
    DBremove_and_free(g, d);
  }
  EXPECT_EQ(seen, 3);
  DBfree_drawing(d);
}

TEST_F(Dwg, UnknownClassOfTheGrelemWalkIsADatabaseProblem) {
  Drawing* d = DBnew_drawing();
  DBadd(d, point());
  // Forcing the walk's class to a value no class uses makes the next call return null with one
  // 4032 event. The walk then stays ended, and a further call adds no event.
  d->iter_class = 42;
  EXPECT_EQ(DBnext_grelem(d), nullptr);
  EXPECT_EQ(FWheadless().count(4032), 1);
  EXPECT_EQ(DBnext_grelem(d), nullptr);  // the walk has ended
  EXPECT_EQ(FWheadless().count(4032), 1);
  DBfree_drawing(d);
}

// A record of the wrong type on the texts or changs chain is still returned by the first-function,
// but each one raises a 4011 event, giving two.
TEST_F(Dwg, TextAndChangWalksCheckTheirMembers) {
  Drawing* d = DBnew_drawing();
  d->grelem_set->texts = point();  // a foreign record on the chain
  d->changs = DBnew<Param>(DBparam);
  EXPECT_NE(DBfirst_text(d), nullptr);
  EXPECT_NE(DBfirst_chang(d), nullptr);
  EXPECT_EQ(FWheadless().count(4011), 2);
  DBfree_drawing(d);
}

// --- settings ------------------------------------------------------------------------

TEST_F(Dwg, SettersRefuseValuesThatWouldDivideByZeroOrShiftOutOfRange) {
  // Each case sets a value that must be refused and reads it back. A refusal raises one 4011 event
  // and leaves the stored value as it was.
  struct Case {
    const char* what;
    void (*set)(Drawing*);
    double (*get)(const Drawing*);
  } cases[] = {
      {"layer 0", [](Drawing* d) { DBset_active_layer(d, 0); }, [](const Drawing* d) { return 1.0 * DBget_active_layer(d); }},
      {"layer 33", [](Drawing* d) { DBset_active_layer(d, 33); }, [](const Drawing* d) { return 1.0 * DBget_active_layer(d); }},
      {"scale 0", [](Drawing* d) { DBset_scale(d, 0); }, DBget_scale},
      {"scale NaN", [](Drawing* d) { DBset_scale(d, std::nan("")); }, DBget_scale},
      {"numerator 0", [](Drawing* d) { DBset_scale_numerator(d, 0); }, DBget_scale_numerator},
      {"denominator 0", [](Drawing* d) { DBset_scale_denominator(d, 0); }, DBget_scale_denominator},
      {"snap x 0", [](Drawing* d) { DBset_units_per_snap_space_x(d, 0); }, DBget_units_per_snap_space_x},
      {"snap y 0", [](Drawing* d) { DBset_units_per_snap_space_y(d, 0); }, DBget_units_per_snap_space_y},
      {"grid x 0", [](Drawing* d) { DBset_spaces_per_grid_line_x(d, 0); },
       [](const Drawing* d) { return 1.0 * DBget_spaces_per_grid_line_x(d); }},
      {"grid y 0", [](Drawing* d) { DBset_spaces_per_grid_line_y(d, 0); },
       [](const Drawing* d) { return 1.0 * DBget_spaces_per_grid_line_y(d); }},
      {"view scale 0", [](Drawing* d) { DBset_dwg_to_gs_scale(d, 0); }, DBget_dwg_to_gs_scale},
  };
  Drawing* d = DBnew_drawing();
  // The events are cleared per case, so the count of 1 belongs to that case's setter alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double before = c.get(d);
    FWheadless().clear();
    c.set(d);
    EXPECT_EQ(FWheadless().count(4011), 1);
    EXPECT_EQ(c.get(d), before);
  }
  DBfree_drawing(d);
}

TEST_F(Dwg, OtherOutOfRangeValuesAreReportedAndStored) {
  Drawing* d = DBnew_drawing();
  // These five values are out of range, yet each is stored anyway, with one 4011 event apiece,
  // giving five.
  DBset_snap_to_invisible(d, 2);
  EXPECT_EQ(DBget_snap_to_invisible(d), 2);
  DBset_scale_numerator(d, 1001);
  EXPECT_EQ(DBget_scale_numerator(d), 1001);
  DBset_scale_denominator(d, -3);
  EXPECT_EQ(DBget_scale_denominator(d), -3);
  DBset_pick_tol_flag(d, nullptr, 1905);
  EXPECT_EQ(DBget_pick_tol_flag(d), 1905u);
  DBset_unit(d, 1706);
  EXPECT_EQ(DBget_unit(d), 1706);
  EXPECT_EQ(FWheadless().count(4011), 5);
  // In range: silent.
  FWheadless().clear();
  // The boundaries accepted without events are numerator 1000, denominator 1, snap-to-invisible 0
  // and layer 32. Numerator 1001 above and layer 33 earlier were flagged.
  DBset_scale_numerator(d, 1000);
  DBset_scale_denominator(d, 1);
  DBset_snap_to_invisible(d, 0);
  DBset_active_layer(d, 32);
  EXPECT_EQ(FWheadless().events().size(), 0u);
  DBfree_drawing(d);
}

// With recording open, the setters from object line info through frozen flags are reverted by a
// single DBundo. Max iterations and digits stay at their new values.
TEST_F(Dwg, CommandSettingsAreUndoableAndOthersAreNot) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  DBbegin_undo();
  DBset_object_line_info(d, Line_info{4, 3, 2, 1});
  DBset_constr_line_info(d, Line_info{5, 6, 7, 8});
  DBset_unit(d, DBunit_metres);
  DBset_angle(d, DBangle_radians);
  DBset_units_per_snap_space_x(d, 0.5);
  DBset_units_per_snap_space_y(d, 0.75);
  DBset_spaces_per_grid_line_x(d, 4);
  DBset_spaces_per_grid_line_y(d, 5);
  DBset_grid_angle(d, 0.3);
  // The value is 1 + 4 + 160 = 165. Undo must bring it back to 0.
  DBset_attrib_report_settings(d, 1 + 2 * 2 + 8 * 20);
  DBset_frozen_flags(d, 2);
  DBset_max_iters(d, 25);
  DBset_ndigits(d, 6);
  DBundo(d);
  EXPECT_EQ(d->settings.object_line_info.weight, 1);
  EXPECT_EQ(d->settings.object_line_info.style, 0u);
  EXPECT_EQ(d->settings.object_line_info.right_arrow, 0);
  EXPECT_EQ(d->settings.constr_line_info.weight, 1);
  EXPECT_EQ(d->settings.constr_line_info.style, 2u);
  EXPECT_EQ(d->settings.constr_line_info.left_arrow, 0);
  EXPECT_EQ(d->settings.unit, DBunit_inches);
  EXPECT_EQ(d->settings.angle, DBangle_degrees);
  EXPECT_EQ(d->settings.units_per_snap_space_x, 0.25);
  EXPECT_EQ(d->settings.units_per_snap_space_y, 0.25);
  EXPECT_EQ(d->settings.spaces_per_grid_line_x, 1);
  EXPECT_EQ(d->settings.spaces_per_grid_line_y, 1);
  EXPECT_EQ(d->settings.grid_angle, 0);
  EXPECT_EQ(d->settings.attrib_report_settings, 0);
  EXPECT_EQ(d->settings.frozen_flags, 0);
  EXPECT_EQ(d->settings.max_iters, 25);  // Preferences settings are plain writes
  EXPECT_EQ(d->settings.ndigits, 6);
  DBfree_drawing(d);
}

// Turning the ghost bit off clears only that bit, and turning it on again gives back the original
// mask. Each of these setters sets modified to 1.
TEST_F(Dwg, VisibilityChangesMarkTheDrawingModified) {
  Drawing* d = DBnew_drawing();
  uint32_t vis = d->visibility.grelem_vis;
  DBset_ghost_visible(d, 0);
  EXPECT_EQ(d->visibility.grelem_vis, vis & ~DBvis_ghost_image);
  EXPECT_EQ(d->settings.modified, 1u);
  DBset_ghost_visible(d, 1);
  EXPECT_EQ(d->visibility.grelem_vis, vis);
  d->settings.modified = 0;
  DBset_layer_vis(d, 3);
  EXPECT_EQ(d->settings.modified, 1u);
  d->settings.modified = 0;
  DBset_attrib_report_settings(d, 9);
  EXPECT_EQ(d->settings.modified, 1u);
  DBfree_drawing(d);
}

// This stands in for the view-metrics hook. It gives up (0) on a null view, and otherwise reports
// 6 logical units per 6 pixels and 100 logical units per drawing unit, so six pixels measure 6 /
// 100 = 0.06 drawing units.
int fake_view(GraphicsStream* view, DBview_metrics* out) {
  if (!view) return 0;
  out->lu_per_6_pixels = 6;  // 100 pixels per logical inch
  out->lu_per_unit = 100;    // one drawing unit per logical inch
  return 1;
}

TEST_F(Dwg, PickToleranceIsSixPixelsScaledBySnappingRange) {
  Drawing* d = DBnew_drawing();
  auto* view = reinterpret_cast<GraphicsStream*>(d);  // any non-null view for the fake
  // With no metrics hook installed, the call returns 0. The flag is stored all the same, but
  // pick_tol keeps its default of 0.1.
  EXPECT_EQ(DBset_pick_tol_flag(d, view, DBpick_tol_large), 0);  // no metrics yet
  EXPECT_EQ(d->settings.pick_tol_flag, DBpick_tol_large);
  EXPECT_EQ(d->settings.pick_tol, 0.1);
  DBset_view_metrics_hook(fake_view);
  struct {
    uint32_t flag;
    double tol;
    int asserts;
  } cases[] = {{DBpick_tol_small, 0.03, 0}, {DBpick_tol_medium, 0.06, 0}, {DBpick_tol_large, 0.12, 0}, {1901, 0.06, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    FWheadless().clear();
    EXPECT_EQ(DBset_pick_tol_flag(d, view, c.flag), 1);
    EXPECT_DOUBLE_EQ(d->settings.pick_tol, c.tol);
    EXPECT_EQ(d->settings.pick_tol_flag, c.flag);
    EXPECT_EQ(FWheadless().count(4011), c.asserts);
  }
  // Removing the hook keeps the fake from reaching later cases.
  DBset_view_metrics_hook(nullptr);
  DBfree_drawing(d);
}

// Snap spacing is the unit's default times the denominator over the numerator, and both grid
// counts go back to 1. For a centimetre drawing, 1.0 × 1 / 4 = 0.25 and 1.0 × 3 / 1 = 3.0.
TEST_F(Dwg, DefaultSnapSpacingFollowsUnitAndScaleRatio) {
  Drawing* d = DBnew_drawing_with_units(DBunit_centimetres, DBangle_degrees);
  d->settings.scale_numerator = 4;
  d->settings.scale_denominator = 1;
  d->settings.spaces_per_grid_line_x = 7;
  d->settings.spaces_per_grid_line_y = 8;
  DBdefault_snap_spacing(d);
  EXPECT_DOUBLE_EQ(d->settings.units_per_snap_space_x, 0.25);
  EXPECT_DOUBLE_EQ(d->settings.units_per_snap_space_y, 0.25);
  EXPECT_EQ(d->settings.spaces_per_grid_line_x, 1);
  EXPECT_EQ(d->settings.spaces_per_grid_line_y, 1);
  d->settings.scale_numerator = 1;
  d->settings.scale_denominator = 3;
  DBdefault_snap_spacing(d);
  EXPECT_DOUBLE_EQ(d->settings.units_per_snap_space_x, 3.0);
  DBfree_drawing(d);
}

// The extents are stored in paper inches, and the getters and setters convert with units per inch
// over scale. For example, −34 × 25.4 / 2 = −431.8 mm, and 254 mm × 2 / 25.4 = 20 paper inches.
TEST_F(Dwg, ExtentsAreReadAndWrittenInDrawingUnits) {
  Drawing* d = DBnew_drawing_with_units(DBunit_millimetres, DBangle_degrees);
  d->settings.scale = 2;  // the model is drawn twice its size on paper
  EXPECT_DOUBLE_EQ(DBget_dwg_xmin(d), -34 * 25.4 / 2);
  EXPECT_DOUBLE_EQ(DBget_dwg_ymax(d), 22 * 25.4 / 2);
  DBset_dwg_xmax(d, 254);
  EXPECT_DOUBLE_EQ(d->Dwg_xmax, 20);
  EXPECT_DOUBLE_EQ(DBget_dwg_xmax(d), 254);
  DBfree_drawing(d);
}

// Deselect clears every nonzero sel and flags those records as unselected. It marks the drawing
// modified, and leaves an open grelem walk positioned where it was.
TEST_F(Dwg, DeselectAllClearsEverySelection) {
  Drawing* d = DBnew_drawing();
  Char_pt* p = point();
  Char_pt* q = point();
  auto* h = DBnew<Hcline>(DBhcline);
  auto* o = DBnew<Oline>(DBoline);
  Region* reg = region();
  for (Genobj* r : std::initializer_list<Genobj*>{p, q, h, o, reg}) DBadd(d, r);
  // The change bits are cleared after adding, so the unselected flag can only come from
  // DBdeselect_all.
  for (Genobj* r : std::initializer_list<Genobj*>{p, q, h, o, reg}) r->chg = 0;
  p->sel = 2;
  h->sel = 1;
  o->sel = 1;
  reg->sel = 1;
  d->settings.modified = 0;
  Genobj* walk = DBfirst_grelem(d);  // a walk in progress keeps its place
  DBdeselect_all(d);
  for (Genobj* r : std::initializer_list<Genobj*>{p, h, o, reg}) {
    EXPECT_EQ(r->sel, 0);
    EXPECT_TRUE(r->chg & DBchg_unselected);
  }
  // q was never selected, so it gets no unselected flag.
  EXPECT_FALSE(q->chg & DBchg_unselected);
  EXPECT_EQ(d->settings.modified, 1u);
  // The walk began at h (celems come first), and its next step is still o.
  EXPECT_EQ(walk, h);
  EXPECT_EQ(DBnext_grelem(d), o);
  DBfree_drawing(d);
}

// --- units -----------------------------------------------------------------------------

TEST_F(Dwg, UnitFactorsAndPaperConversions) {
  // The five unit codes map to units per inch: 1, 1/12, 25.4, 2.54 and 0.0254.
  struct {
    int unit;
    double per_inch;
  } cases[] = {{1701, 1.0}, {1702, 1.0 / 12}, {1703, 25.4}, {1704, 2.54}, {1705, 0.0254}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(units_per_inch(c.unit), c.per_inch) << c.unit;
  // Code 1706 is not one of the five unit codes. It gives 1.0 and one 4011 event.
  EXPECT_EQ(units_per_inch(1706), 1.0);
  EXPECT_EQ(FWheadless().count(4011), 1);

  Drawing* d = DBnew_drawing_with_units(DBunit_millimetres, DBangle_degrees);
  d->settings.scale = 2;
  // At scale 2 one paper inch is 25.4 / 2 = 12.7 mm, and dwg_to_paper reverses the conversion.
  EXPECT_DOUBLE_EQ(paper_to_dwg(d, 1), 12.7);
  EXPECT_DOUBLE_EQ(dwg_to_paper(d, 12.7), 1);
  DBset_active_drawing(d);
  EXPECT_DOUBLE_EQ(paper_to_dwg(nullptr, 2), 25.4);  // the active drawing
  // A scale only a damaged file can hold is reported and read as 1.
  FWheadless().clear();
  // With scale 0, the conversion reads the scale as 1: one paper inch gives 25.4, with one 4011
  // event.
  d->settings.scale = 0;
  EXPECT_DOUBLE_EQ(paper_to_dwg(d, 1), 25.4);
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBfree_drawing(d);
}

}  // namespace
