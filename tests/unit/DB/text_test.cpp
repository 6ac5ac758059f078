// Text notes, the shown string of a note, the number format, the font chain
// and the boxes used for picking.
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"

#include <cstring>
#include <string>

#include "DB/SOLVE/symbols.h"
#include "DB/string_record.h"
#include "EI/memory.h"
#include "EI/separators.h"
#include "celem_fixture.h"

namespace {

struct DBtext_test : DBcelem_test {
  // Inserts the note into the drawing only when creation succeeded, so a failed note returns null
  // with nothing added.
  Text_note* note(const char* text, double x = 0, double y = 0) {
    Text_note* n = DBnew_text_note(text, {x, y});
    if (n) DBinsert(d, n);
    return n;
  }
  // Counts the drawing's fonts by following next_font from d->fonts.
  long font_count() const {
    long n = 0;
    for (Font* f = d->fonts; f; f = f->next_font) ++n;
    return n;
  }
};

TEST_F(DBtext_test, NewNoteTakesTheDrawingDefaults) {
  d->settings.text_color = 5;
  d->settings.ndigits = 3;
  // A new note takes the drawing's text colour, digit count and head font, and is linked into the
  // texts of grelem_set.
  Text_note* n = note("hello", 2, 7);
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(DBstring_text(n->text), "hello");
  EXPECT_EQ(n->font, d->fonts);
  EXPECT_EQ(n->color, 5);
  EXPECT_EQ(n->ndigits, 3);
  EXPECT_EQ(n->x, 2);
  EXPECT_EQ(n->y, 7);
  EXPECT_EQ(d->grelem_set->texts, n);
}

TEST_F(DBtext_test, NoteWithoutMemoryLeavesNothingBehind) {
  // Allocation n fails each time round, and the live object count must come back to its earlier
  // value, so the part already made was freed.
  const long live = DBlive_count();
  for (long n = 1; n <= 2; ++n) {  // the note, then its String
    EIset_fail_at(n, true);
    EXPECT_EQ(DBnew_text_note("x", {0, 0}), nullptr) << n;
    EIreset_memory_faults();
    EXPECT_EQ(DBlive_count(), live) << n;
  }
}

TEST_F(DBtext_test, ShownStringReplacesReferencesToValues) {
  DBdefine_label(DBlabel, DBparam_constant, "width", 2.5, d);
  DBdefine_label(DBlabel, DBparam_constant, "h_2", 10, d);
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"no references", "no references"},
      {"w = ?width mm", "w = 2.50 mm"},
      {"?width?h_2", "2.5010.00"},
      {"?unknown stays", "?unknown stays"},
      {"what? and ?", "what? and ?"},
      {"??width", "?2.50"},
      {"?9width", "?9width"},
  };
  for (const Case& c : cases) {
    Text_note* n = note(c.text);
    // Set after insertion; the shown string is built from the note's own ndigits.
    n->ndigits = 2;
    EXPECT_EQ(DBtext_string(n), c.shown) << c.text;
  }
}

TEST_F(DBtext_test, NumberFormat) {
  struct Case {
    double value;
    int ndigits;
    const char* text;
  } cases[] = {
      {2.5, 2, "2.50"},
      {-3, 0, "-3"},
      {1e30, 2, "1e+30"},  // too long in fixed notation: significant digits instead
      {0.000123, 3, "0.000"},
  };
  // ndigits is the count of places after the separator. For 0.000123 with 3 places this gives
  // "0.000", not an exponent.
  for (const Case& c : cases) EXPECT_EQ(DBformat_number(c.value, c.ndigits), c.text) << c.value;
  // An infinity shows as the largest finite value of its sign, never "inf".
  const std::string inf = DBformat_number(-HUGE_VAL, 1);
  EXPECT_EQ(inf.find("inf"), std::string::npos);
  EXPECT_EQ(inf[0], '-');
  // The formatted number uses the configured separator: 2.5 becomes "2,5".
  EIset_decimal_separator(",");
  EXPECT_EQ(DBformat_number(2.5, 1), "2,5");
  EIset_decimal_separator(".");
}

TEST_F(DBtext_test, ReplacingANoteKeepsItsTopLeftCorner) {
  Text_note* n = note("short", 4, 9);
  command();
  String* s = DBnew_string("a much longer text than before");
  // With 0 the note takes s itself, as the pointer check shows, and the result is 0. Position x, y
  // stays as it was. Undo brings back the old String.
  EXPECT_EQ(DBset_text(n, s, 0), 0);
  EXPECT_EQ(n->text, s);
  EXPECT_EQ(n->x, 4);
  EXPECT_EQ(n->y, 9);
  DBundo(d);
  EXPECT_STREQ(DBstring_text(n->text), "short");
}

TEST_F(DBtext_test, ReplacingWithACopyLeavesTheCallersString) {
  Text_note* n = note("old");
  String* mine = DBnew_string("new");
  // With 1 the note gets a copy. The caller still owns mine and frees it below.
  EXPECT_EQ(DBset_text(n, mine, 1), 0);
  EXPECT_NE(n->text, mine);
  EXPECT_STREQ(DBstring_text(n->text), "new");
  EXPECT_GE(n->text->length, 3 + 8);
  DBfree_genobj(mine);
}

TEST_F(DBtext_test, SameFaceSizeAndFlagsShareOneFont) {
  Font* first = d->fonts;
  const long fonts = font_count();
  // Arguments after the drawing: a flag to create, face, size and three style flags. An existing
  // combination is returned and no font is added.
  EXPECT_EQ(DBfind_font(d, nullptr, 1, "Arial", 12, 0, 0, 0), first);
  EXPECT_EQ(font_count(), fonts);
  EXPECT_EQ(DBfind_font(d, nullptr, 0, "arial", 12, 0, 0, 0), nullptr);  // case matters
  // A new combination is pushed on the head of the chain, so the font count grows by one.
  Font* bold = DBfind_font(d, nullptr, 1, "Arial", 12, 1, 0, 0);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold, first);
  EXPECT_EQ(d->fonts, bold);  // a new combination becomes the default
  EXPECT_EQ(DBfind_font(d, nullptr, 1, "Arial", 12, 1, 0, 0), bold);
  EXPECT_EQ(font_count(), fonts + 1);
  EXPECT_EQ(DBdefault_font(d, nullptr), first);
}

TEST_F(DBtext_test, SettingTheDefaultFontTwiceChangesNothingTheSecondTime) {
  Font* first = d->fonts;
  Font* big = DBfind_font(d, nullptr, 1, "Arial", 20, 0, 0, 0);
  Font* small = DBfind_font(d, nullptr, 1, "Arial", 8, 0, 0, 0);  // chain: small big first
  command();
  // The chosen font moves to the head, and the others keep their order behind it.
  EXPECT_EQ(DBset_default_font(d, first), 1);
  EXPECT_EQ(d->fonts, first);
  EXPECT_EQ(first->next_font, small);
  EXPECT_EQ(small->next_font, big);
  EXPECT_EQ(big->next_font, nullptr);
  command();
  // Already at the head: the call still returns 1 but writes no undo record.
  EXPECT_EQ(DBset_default_font(d, first), 1);
  EXPECT_EQ(d->undo_chain, nullptr);  // nothing was written
  DBundo(d);
  EXPECT_EQ(d->fonts, first);
}

TEST_F(DBtext_test, DefaultFontNotInTheChainIsRefused) {
  Font* stray = DBnew_font("Stray", 9, 0, 0, 0);
  // A font not in the drawing's chain is refused with 0 and message 4011. The caller keeps it, so
  // its name and the font are freed here.
  EXPECT_EQ(DBset_default_font(d, stray), 0);
  EXPECT_EQ(FWheadless().count(4011), 1);
  DBfree_genobj(stray->name);
  DBfree_genobj(stray);
}

TEST_F(DBtext_test, UnknownBoxIsMeasuredForPicking) {
  Text_note* n = note("abcd", 10, 20);
  // A top of -1 means the box is not known yet, so DBtext_box measures the text.
  ASSERT_EQ(n->box.top, -1);
  // The box starts at the note's position as its top-left corner and extends right and down.
  const DBbox b = DBtext_box(d, n);
  EXPECT_DOUBLE_EQ(b.xmin, 10);
  EXPECT_DOUBLE_EQ(b.ymax, 20);
  EXPECT_GT(b.xmax, 10);
  EXPECT_LT(b.ymin, 20);
  const DBpoint inside{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  EXPECT_EQ(DBtext_distance(d, n, inside), 0);
  EXPECT_EQ(DBdistance(d, n, inside), 0);
  // From the corner (xmax, ymax) the offset is 3 and 4, so the distance is 5.
  EXPECT_DOUBLE_EQ(DBtext_distance(d, n, {b.xmax + 3, b.ymax + 4}), 5);
  // A tolerance of 1: half a unit left of the box is near, two units is not.
  EXPECT_TRUE(DBnear(n, {b.xmin - 0.5, inside.y}, 1));
  EXPECT_FALSE(DBnear(n, {b.xmin - 2, inside.y}, 1));
  EXPECT_TRUE(DBtext_in_box(d, n, {b.xmin - 1, b.ymin - 1}, {b.xmax + 1, b.ymax + 1}));
  // A box edge on the text's own xmin fails, so the text must lie strictly inside.
  EXPECT_FALSE(DBtext_in_box(d, n, {b.xmin, b.ymin - 1}, {b.xmax + 1, b.ymax + 1}));  // not strictly inside
  EXPECT_EQ(FWheadless().count(4032), 0);
}

// Text metrics of a font code: 75 LU per character, 100 LU high; a text
// starting with "?" is one it cannot measure.
std::string g_measured;
// Stores the text it was asked for. It refuses any text starting with '?' by returning 0.
// Otherwise each character is 75 wide and the text is 100 high.
int fake_extent(Text_elem*, const char* chars, int* width, int* height) {
  g_measured = chars;
  if (chars[0] == '?') return 0;
  *width = 75 * static_cast<int>(std::strlen(chars));
  *height = 100;
  return 1;
}

TEST_F(DBtext_test, UnknownBoxTakesTheInstalledMetricsAndEstimatesWhenTheyFail) {
  d->dwg_to_gs_scale = 100;
  Text_note* n = note("abcd", 10, 20);
  Text_note* odd = note("?abcd", 10, 20);
  // Without metrics the box is estimated (the engine's own hook always
  // answers, so it is taken out for this).
  const DBtext_extent_fn before = DBset_text_extent_hook(nullptr);
  const DBbox estimated = DBtext_box(d, odd);
  DBset_text_extent_hook(fake_extent);
  // With scale 100, "abcd" is 4 × 75 = 300 LU, or 3 units, so xmax is 13. The height of 100 LU is
  // 1 unit, so ymin is 19.
  const DBbox b = DBtext_box(d, n);
  // When the hook returns 0, the box is the same estimate as with no hook at all.
  const DBbox fallback = DBtext_box(d, odd);
  DBset_text_extent_hook(before);
  EXPECT_EQ(g_measured, "?abcd");
  EXPECT_DOUBLE_EQ(b.xmin, 10);
  EXPECT_DOUBLE_EQ(b.xmax, 13);  // 300 LU at 100 LU per unit
  EXPECT_DOUBLE_EQ(b.ymin, 19);
  EXPECT_DOUBLE_EQ(b.ymax, 20);
  EXPECT_DOUBLE_EQ(fallback.xmax, estimated.xmax);
  EXPECT_DOUBLE_EQ(fallback.ymin, estimated.ymin);
}

TEST_F(DBtext_test, CachedBoxIsUsedWhenKnown) {
  Text_note* n = note("abcd", 10, 20);
  // With left and top at 0 and 100 LU per unit, the cached box is read in whole drawing units.
  d->left = 0;
  d->top = 0;
  d->dwg_to_gs_scale = 100;
  n->box = Text_box{500, 100, 300, 400};  // logical units: x 1..4, y 3..5
  const DBbox b = DBtext_box(d, n);
  EXPECT_DOUBLE_EQ(b.xmin, 1);
  EXPECT_DOUBLE_EQ(b.xmax, 4);
  EXPECT_DOUBLE_EQ(b.ymin, 3);
  EXPECT_DOUBLE_EQ(b.ymax, 5);
  // Selected, it grows by the handle size on every side.
  DBselect(n, 1);
  EXPECT_LT(DBtext_box(d, n).xmin, 1);
  DBselect(n, 0);
}

}  // namespace
