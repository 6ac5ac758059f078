// Attributes: set, replace, look up, remove, copy and reorder, with undo.
#include <string>
#include <vector>

#include "DB/attribute.h"
#include "DB/delete.h"
#include "DB/string_record.h"
#include "celem_fixture.h"

namespace {

struct Attribute_test : DBcelem_test {
  std::vector<std::string> names(Genobj* r) {
    std::vector<std::string> out;
    for (Genobj* a = r->attributes; a; a = static_cast<Attribute*>(a)->next_attribute)
      out.push_back(DBstring_text(static_cast<Attribute*>(a)->name));
    return out;
  }
  std::string value(Genobj* r, const char* name) {
    String* s = DBget_attribute(r, name);
    return s ? DBstring_text(s) : "<none>";
  }
};

// A second set under the same name returns the same Attribute with its value replaced; no second
// entry is added.
TEST_F(Attribute_test, SettingTwiceKeepsOneWithTheSecondValue) {
  Char_pt* p = pt(0, 0);
  command();
  Attribute* a = DBset_attribute(p, "part", "A");
  EXPECT_EQ(DBset_attribute(p, "part", "B"), a);
  EXPECT_EQ(names(p), std::vector<std::string>{"part"});
  EXPECT_EQ(value(p, "part"), "B");
  EXPECT_EQ(value(p, "Part"), "<none>");  // names are case-sensitive
}

// The drawing itself carries attributes here. A nullptr value is stored as an empty string.
// DBmove_attribute to index 0 brings a to the front and returns 1, and an unknown name returns 0.
TEST_F(Attribute_test, NewAttributesGoToTheEndAndNoneIsEmpty) {
  command();
  DBset_attribute(d, "b", "1");
  DBset_attribute(d, "a", nullptr);
  EXPECT_EQ(names(d), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(value(d, "a"), "");
  EXPECT_EQ(DBmove_attribute(d, "a", 0), 1);
  EXPECT_EQ(names(d), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(DBmove_attribute(d, "zz", 1), 0);
  DBdelete_attribute(d, "a");
  DBdelete_attribute(d, "b");
}

// DBdelete_attribute returns 1 for a name the record does not carry and leaves the list as it was;
// it returns 0 when a name is removed.
TEST_F(Attribute_test, DeleteRemovesOnlyANameItCarries) {
  Char_pt* p = pt(0, 0);
  command();
  DBset_attribute(p, "x", "1");
  DBset_attribute(p, "y", "2");
  EXPECT_EQ(DBdelete_attribute(p, "nope"), 1);
  EXPECT_EQ(names(p).size(), 2u);
  EXPECT_EQ(DBdelete_attribute(p, "x"), 0);
  EXPECT_EQ(names(p), std::vector<std::string>{"y"});
  EXPECT_EQ(DBget_attribute(p, "x"), nullptr);
}

// Each command() is its own undo step. The second step holds both the replacement of x and the new
// y, so one DBundo takes back both together.
TEST_F(Attribute_test, UndoTakesBackSetReplaceAndDelete) {
  Char_pt* p = pt(0, 0);
  command();
  DBset_attribute(p, "x", "1");
  command();
  DBset_attribute(p, "x", "2");
  DBset_attribute(p, "y", "3");
  DBundo(d);
  EXPECT_EQ(names(p), std::vector<std::string>{"x"});
  EXPECT_EQ(value(p, "x"), "1");
  command();
  DBdelete_attribute(p, "x");
  DBundo(d);
  EXPECT_EQ(value(p, "x"), "1");
}

// The copy overwrites q's existing y with p's value and appends the missing x after it.
// DBchange_attribute returns 2 when the new name is held by another attribute. It returns 0 when
// it renames and sets the value, and 1 when the old name is missing.
TEST_F(Attribute_test, CopyAndRename) {
  Char_pt* p = pt(0, 0);
  Char_pt* q = pt(1, 1);
  command();
  DBset_attribute(p, "x", "1");
  DBset_attribute(p, "y", "2");
  DBset_attribute(q, "y", "old");
  DBcopy_attributes(p, q);
  EXPECT_EQ(names(q), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(value(q, "y"), "2");
  EXPECT_EQ(DBchange_attribute(q, "x", "y", "9"), 2);  // another attribute's name
  EXPECT_EQ(DBchange_attribute(q, "x", "z", "9"), 0);
  EXPECT_EQ(value(q, "z"), "9");
  EXPECT_EQ(DBchange_attribute(q, "gone", "w", ""), 1);
}

// A deleted record's attributes go with it (the fixture sees no leftovers).
TEST_F(Attribute_test, AttributesGoWithTheirRecord) {
  // The selected point with an attribute is deleted as one record, leaving no points.
  Char_pt* p = pt(0, 0);
  command();
  DBset_attribute(p, "x", "1");
  DBselect(p, 1);
  EXPECT_EQ(DBdelete_selected(d), 1);
  EXPECT_EQ(cpt_count(), 0);
}

}  // namespace
