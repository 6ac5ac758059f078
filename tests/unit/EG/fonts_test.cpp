// Fonts: the height a Font gets on a stream, realisation with its checks and
// the fallback face, realisation after zooms, text boxes from the metrics of
// the measuring device, the symbol face's table, the size lists and the
// compaction of a drawing's font chain.
#include <string>

#include "DB/DRAWING/units.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/string_record.h"
#include "EG/fonts.h"
#include "EG/render.h"
#include "eg_fixture.h"

namespace {

// A device whose faces are not what was asked for: "Bitmap" has only
// sizes 40% taller than asked (and a little more, after rounding), and its pixels are three times as tall as wide when
// `tall_pixels`.
struct Odd_device : EGrecording_device {
  bool tall_pixels = false;
  EGtext_metrics font_metrics(const EGfont& f) const override {
    EGtext_metrics m = EGmodel_metrics(f.height);
    if (f.face == "Bitmap") m.height = (m.height * 14 + 9) / 10;
    return m;
  }
  EGsize pixel_aspect() const override { return tall_pixels ? EGsize{100, 300} : EGsize{100, 100}; }
};

struct EGfonts : EGtest {
  void SetUp() override {
    EGtest::SetUp();
    map();
    view_at(0, 6);  // 100 LU per inch
  }
  Text_note* note(const char* text, double x, double y, Font* f = nullptr) {
    Text_note* n = DBnew_text_note(text, DBpoint{x, y});
    if (f) n->font = f;
    DBinsert(d, n);
    return n;
  }
  Font* font(const char* face, int size, int bold = 0) {
    return DBfind_font(d, gs, 1, face, size, bold, 0, 0);
  }
  // Realises on a device of our own, attached like a printer's.
  const EGfont* realize_on(EGdevice* dev, Font* f, bool* fell_back) {
    GraphicsStream* other = gs_create(nullptr);
    gs_attach_dc(other, dev, 800, 600);
    gs_set_view(other, 0, 0, 8, 6);
    font_realize(other, f, d);
    *fell_back = EGfont_fell_back(f);
    const EGfont* out = EGrealized_font(f);
    gs_end(other);
    gs_free(other);
    return out;
  }
};

}  // namespace

TEST_F(EGfonts, HeightKeepsTheSizeOnPaper) {
  struct Case {
    int unit;
    double drawing_scale;
    double lu_per_inch;
    int points;
    int height;
  } cases[] = {
      {DBunit_inches, 1, 100, 12, -22},       // -trunc(12 × 4/3 × 100 / 72 + 0.5)
      {DBunit_inches, 1, 200, 12, -44},       // zoomed in by 2: twice as high
      {DBunit_millimetres, 1, 100, 12, -22},  // the unit does not change paper sizes
      {DBunit_inches, 2, 100, 12, -11},       // drawn at twice its size: the text stays as printed
      {DBunit_inches, 1, 100, 0, 0},
      {DBunit_inches, 1, 1e9, 12, -32767},    // within 16 bits
  };
  for (const Case& c : cases) {
    d->settings.unit = c.unit;
    d->settings.scale = c.drawing_scale;
    EXPECT_EQ(EGfont_height(d, c.lu_per_inch / units_per_inch(c.unit), c.points), c.height)
        << c.unit << " " << c.drawing_scale << " " << c.lu_per_inch;
  }
}

TEST_F(EGfonts, RealisesFaceWeightAndStylesForTheStream) {
  Font* f = DBfind_font(d, gs, 1, "Arial", 12, 1, 1, 0);
  gs_begin(gs);
  EXPECT_EQ(font_realize(gs, f, d), 1);
  gs_end(gs);
  const EGfont* r = EGrealized_font(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->face, "Arial");
  EXPECT_EQ(r->height, -22);
  EXPECT_EQ(r->weight, 700);
  EXPECT_TRUE(r->italic);
  EXPECT_FALSE(r->underline);
  EXPECT_EQ(f->symbol_font, 0);
  EXPECT_FALSE(EGfont_fell_back(f));
}

TEST_F(EGfonts, TheSymbolFaceIsFlaggedAndDrawnWithItsStandIn) {
  Font* f = font("Formwright GD&T", 12);
  gs_begin(gs);
  font_realize(gs, f, d);
  gs_end(gs);
  EXPECT_EQ(f->symbol_font, 1);
  EXPECT_EQ(EGrealized_font(f)->face, EGsymbol_device_face);
}

TEST_F(EGfonts, AFaceThatMissesItsHeightOrAspectFallsBack) {
  Odd_device dev;
  bool fell_back = false;
  const EGfont* r = realize_on(&dev, font("Bitmap", 12), &fell_back);
  EXPECT_TRUE(fell_back);
  EXPECT_EQ(r->face, "Modern");
  EXPECT_EQ(r->pitch_family, 255);
  EXPECT_EQ(r->height, -22);  // the same height, in a face that has it
  EXPECT_FALSE(realize_on(&dev, font("Arial", 12), &fell_back)->face.empty());
  EXPECT_FALSE(fell_back);
  // Pixels three times as tall as a face designed for square ones: off by
  // two thirds of the device's aspect. Twice as tall would still pass.
  struct Aspect_device : Odd_device {
    EGtext_metrics font_metrics(const EGfont& f) const override {
      EGtext_metrics m = Odd_device::font_metrics(f);
      m.digitized_aspect_x = m.digitized_aspect_y = 96;
      return m;
    }
  } square_face;
  square_face.tall_pixels = true;
  EXPECT_EQ(realize_on(&square_face, font("Arial", 10), &fell_back)->face, "Modern");
  EXPECT_TRUE(fell_back);
}

TEST_F(EGfonts, ZoomingInDoublesTheHeightAndTheTextKeepsItsSizeToTheGeometry) {
  Text_note* n = note("width", 1, 5);
  gs_begin(gs);
  EGrect before = gs_text_box(gs, n, "width", 0);
  gs_end(gs);
  const int h0 = EGrealized_font(n->font)->height;
  zoom_by_factor(d, gs, 0.5);  // zoom in by 2
  EXPECT_EQ(EGrealized_font(n->font)->height, 2 * h0);  // realised by the zoom itself
  gs_begin(gs);
  EGrect after = gs_text_box(gs, n, "width", 0);
  gs_end(gs);
  EXPECT_EQ(after.xmax - after.xmin, 2 * (before.xmax - before.xmin));
}

TEST_F(EGfonts, AFontMadeSinceTheLastRealisationIsRealisedWhenItsTextIsDrawn) {
  Font* big = font("Arial", 24);  // after the view was set: not realised
  EXPECT_EQ(EGrealized_font(big), nullptr);
  Text_note* n = note("x", 1, 5, big);
  gs_begin(gs);
  draw_grelem(d, gs, EGmode_draw, n);
  gs_end(gs);
  EXPECT_NE(dump().find("font \"Arial\" h=-44 w=400\n"), std::string::npos) << dump();
}

TEST_F(EGfonts, RealizeAllReachesBlockDefinitionsAndFreeAllLetsGo) {
  Drawing* block = DBnew_drawing();
  block->parent = d;
  d->blocks = block;
  Font* inner = block->fonts;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(fonts_realize_all(block, gs), 1);  // from the block: its root's fonts and all blocks
  EXPECT_NE(EGrealized_font(d->fonts), nullptr);
  EXPECT_NE(EGrealized_font(inner), nullptr);
  fonts_free_all(d);
  EXPECT_EQ(EGrealized_font(d->fonts), nullptr);
  EXPECT_EQ(EGrealized_font(inner), nullptr);
  d->blocks = nullptr;
  block->parent = nullptr;
  DBfree_drawing(block);
}

TEST_F(EGfonts, TextBoxesOfTheDatabaseComeFromTheMeasuringDevice) {
  // The model: 12 points at 100 LU per inch is 22 LU high, 2 of external
  // leading, 11 per character.
  Text_note* n = note("abc\r\ndefgh", 1, 5);
  int w = 0, h = 0;
  ASSERT_EQ(EGtext_extent(n, "abc\r\ndefgh", &w, &h), 1);
  EXPECT_EQ(w, 5 * 11);
  EXPECT_EQ(h, 2 * 24);
  DBbox b = DBtext_box(d, n);  // the cache is unknown: measured through the hook
  EXPECT_NEAR(b.xmax - b.xmin, 0.55, 1e-9);
  EXPECT_NEAR(b.ymax - b.ymin, 0.48, 1e-9);
}

TEST_F(EGfonts, APictureGetsEveryTextBoxAtItsOwnScale) {
  Text_note* n = note("abcd", 1, 5);
  EGrecording_device picture;
  GraphicsStream* pic = gs_new_picture_stream(gs, &picture, nullptr);
  // Same view and scale as the window: the box the window would draw.
  EXPECT_EQ(n->box.left, 100);
  EXPECT_EQ(n->box.top, -100);
  EXPECT_EQ(n->box.right, 100 + 4 * 11);
  EXPECT_EQ(n->box.bottom, -100 - 24);
  gs_end(pic);
  gs_free(pic);
}

TEST_F(EGfonts, TheSymbolFaceDrawsItsBytesThroughTheTable) {
  EXPECT_EQ(EGsymbol_text("jn0.1mA"), "\u2316\u23000.1\u24C2A");  // position, diameter, 0.1, MMC, datum A
  EXPECT_EQ(EGsymbol_text("bcfu"), "\u27C2\u23E5\u2225\u23E4");
  EXPECT_EQ(EGsymbol_of('Z'), 0u);  // capitals stay letters
  Text_note* n = note("jn", 1, 5, font("Formwright GD&T", 12));
  gs_begin(gs);
  clear();
  EGrect box = gs_text_out(gs, n, "jn", 0);
  gs_end(gs);
  EXPECT_EQ(box.xmax - box.xmin, 2 * 11);  // two symbols, not six bytes
  EXPECT_NE(dump().find("font \"Symbola\" h=-22"), std::string::npos) << dump();
  EXPECT_NE(dump().find("text 100,-100 \"\u2316\u2300\"\n"), std::string::npos) << dump();
}

TEST_F(EGfonts, SizeListsStepToTheNextSizeOfTheFace) {
  EXPECT_EQ(EGnext_font_size("Arial", 12, +1), 14);
  EXPECT_EQ(EGnext_font_size("Arial", 12, -1), 11);
  EXPECT_EQ(EGnext_font_size("Arial", 13, -1), 12);  // a size between two steps
  EXPECT_EQ(EGnext_font_size("Arial", 72, +1), 0);
  EXPECT_EQ(EGnext_font_size("Arial", 6, -1), 0);
}

TEST_F(EGfonts, CompactionMergesTwinsAndDropsUnusedFontsButTheDefault) {
  DBbegin_undo();
  Font* first = d->fonts;  // the default, 12-point Arial
  // A twin of a 14-point font made by hand (DBfind_font would find the
  // first), and a font no text uses.
  Font* a = font("Arial", 14);
  Font* twin = DBnew_font("Arial", 14, 0, 0, 0);
  twin->next_font = a->next_font;
  a->next_font = twin;
  Font* unused = font("Courier", 9);
  DBset_default_font(d, first);
  Text_note* n1 = note("one", 1, 5, a);
  Text_note* n2 = note("two", 1, 4, twin);
  fonts_compact(d);
  EXPECT_EQ(n1->font, n2->font);
  EXPECT_EQ(n1->font, twin);  // the later twin is kept
  int count = 0;
  bool has_unused = false, has_a = false;
  for (Font* f = d->fonts; f; f = f->next_font) {
    ++count;
    has_unused |= f == unused;
    has_a |= f == a;
  }
  EXPECT_EQ(d->fonts, first);
  EXPECT_FALSE(has_unused);
  EXPECT_FALSE(has_a);
  EXPECT_EQ(count, 2);
  DBend_undo();
}
