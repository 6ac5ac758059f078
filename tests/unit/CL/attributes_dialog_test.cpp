// The Attributes dialog's model: which records it works on, the list with
// differing values, New's numbering, Set's duplicate check, the report
// table; and the Move to Layer dialog.
#include "CL/dialogs/attributes_dialog.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../DB/celem_fixture.h"
#include "DB/DRAWING/settings.h"
#include "DB/attribute.h"
#include "CL/dialogs/move_to_layer_dialog.h"

namespace {

// Fixture that adds an attributes dialog to the element fixture. shown_point makes a point and
// then sets point_graphics, which is what lets the point be offered to the dialog.
struct Attributes : DBcelem_test {
  CLattributes_dialog dialog;
  Char_pt* shown_point(double x, double y) {
    Char_pt* p = pt(x, y);
    p->point_graphics = 1;
    return p;
  }
};

TEST_F(Attributes, QualifyingElementsAndDifferingValues) {
  // Every layer bit is set, so each point counts as visible whatever layer it is on.
  d->visibility.layer_vis = ~0u;
  Char_pt* a = shown_point(0, 0);
  Char_pt* b = shown_point(1, 1);
  Char_pt* plain = pt(2, 2);  // no point graphics: never qualifies
  command();
  DBset_attribute(a, "part", "A");
  DBset_attribute(b, "part", "B");
  DBset_attribute(b, "mass", "3");
  // Attributes are set but nothing is selected, so nothing is offered; selecting only the plain
  // point still offers nothing.
  EXPECT_FALSE(CLattributes_elements_offered(d));
  DBselect(plain, 1);
  EXPECT_FALSE(CLattributes_elements_offered(d));
  DBselect(a, 1);
  DBselect(b, 1);
  ASSERT_TRUE(CLattributes_elements_offered(d));
  // Loading from the selection (true) gives one record per selected point and one line per
  // attribute name found on them. "part" holds A on one point and B on the other, so it shows
  // "***"; "mass" is only on b and shows its value "3".
  CLattributes_load(dialog, d, true);
  ASSERT_EQ(dialog.records.size(), 2u);
  ASSERT_EQ(dialog.lines.size(), 2u);
  EXPECT_EQ(dialog.lines[0].value, "***");
  EXPECT_EQ(dialog.lines[1].name, "mass");
  EXPECT_EQ(dialog.lines[1].value, "3");
  DBdeselect_all(d);
}

TEST_F(Attributes, NewNumbersAfterTheLargestAndSetRefusesDuplicates) {
  command();
  // The largest number after the prefix is 4, and "2b" is not a plain number, so it is skipped.
  // New names the next one 4 + 1 = "Attribute 5", marks the drawing modified and appends a line
  // with an empty value.
  DBset_attribute(d, "Attribute 4", "x");
  DBset_attribute(d, "Attribute 2b", "y");  // not a number after the prefix
  CLattributes_load(dialog, d, false);
  EXPECT_EQ(CLattributes_new(dialog), "Attribute 5");
  EXPECT_EQ(d->settings.modified, 1u);
  ASSERT_EQ(dialog.lines.size(), 3u);
  EXPECT_EQ(dialog.lines[2].value, "");

  EXPECT_EQ(CLattributes_set(dialog, 2, "Attribute 4", "z"), 4064);
  EXPECT_EQ(FWheadless().count(4064), 1);
  EXPECT_EQ(CLattributes_set(dialog, 2, "colour", "red"), 0);
  EXPECT_EQ(dialog.lines[2].name, "colour");
  EXPECT_EQ(dialog.lines[2].value, "red");

  EXPECT_EQ(CLattributes_move(dialog, 2, 0), 1);
  EXPECT_EQ(dialog.lines[0].name, "colour");
  EXPECT_EQ(CLattributes_remove(dialog, 0), 1);
  EXPECT_EQ(DBget_attribute(d, "colour"), nullptr);
  EXPECT_EQ(CLattributes_remove(dialog, 9), 0);
}

TEST_F(Attributes, ReportTable) {
  command();
  DBset_attribute(d, "name", "bracket-long");
  DBset_attribute(d, "qty", "2");
  CLattributes_load(dialog, d, false);
  // Each settings number with the table it must give. 0 gives tab-separated columns and 2 gives
  // comma-separated ones. 4 + 8 * 3 = 28 cuts each cell to three characters and separates them
  // with a space, so "bracket-long" becomes "bra". Every row ends in CR LF, with a dashed line
  // under the header, and converting a number to options and back must return it unchanged.
  struct {
    int settings;
    const char* table;
  } cases[] = {
      {0, "name\tqty\r\n--------\r\nbracket-long\t2\r\n"},
      {2, "name,qty\r\n--------\r\nbracket-long,2\r\n"},
      {4 + 8 * 3, "nam qty\r\n--------\r\nbra 2\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLattributes_report(dialog, CLreport_options_from(c.settings)), c.table) << c.settings;
    EXPECT_EQ(CLreport_options_to(CLreport_options_from(c.settings)), c.settings);
  }
  // The file is read in binary so its CR LF pairs are kept; it must match the comma table, and the
  // settings used are stored in the drawing.
  std::string path = testing::TempDir() + "attribute_report.txt";
  ASSERT_EQ(CLattributes_write_report(dialog, CLreport_options_from(2), path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), cases[1].table);
  EXPECT_EQ(d->settings.attrib_report_settings, 2);
  std::remove(path.c_str());
  // A directory that does not exist makes the write return 0 and report message 2000 + ENOENT.
  EXPECT_EQ(CLattributes_write_report(dialog, CLreport_options_from(0), "/nonexistent-dir/x.txt"), 0);
  EXPECT_EQ(FWheadless().count(2000 + ENOENT), 1);
}

TEST_F(Attributes, MoveToLayerOffersTheActiveLayerAndChecksTheRange) {
  d->visibility.layer_vis = ~0u;
  Char_pt* p = shown_point(0, 0);
  // The active layer, 3, is what the dialog offers first.
  d->settings.active_layer = 3;
  command();
  DBselect(p, 1);
  CLmove_to_layer_dialog dlg;
  CLmove_to_layer_load(dlg, d);
  EXPECT_EQ(dlg.layer, 3);
  // Layer 40 is refused with 0. Layer 9 is accepted, moves the point onto it and deselects the
  // point.
  dlg.layer = 40;
  EXPECT_EQ(CLmove_to_layer_ok(dlg), 0);
  dlg.layer = 9;
  EXPECT_EQ(CLmove_to_layer_ok(dlg), 1);
  EXPECT_EQ(p->layer, 9);
  EXPECT_EQ(p->sel, 0);
}

}  // namespace
