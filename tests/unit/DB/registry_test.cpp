// The type registry: every record struct against its format string, the
// nominal sizes the native file derives from the formats, the element
// accessors of the variable-length records, and the order check of the
// format table.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "DB/records.h"
#include "DB/registry.h"
#include "db_fixture.h"

namespace {

using Registry = DBtest;

// The size word of each type, as the native file defines it (for the
// variable-length types the fixed part); 0 for the types with no format.
constexpr long kSizeWord[DBtype_count] = {
    0,                                       // 0
    40, 44, 44, 44, 44,                      // 1 Char pt, 2..5 construction elements
    52, 100, 48, 48, 40,                     // 6 Oline, 7 Fillet, 8 Oarc, 9 Spline, 10 Ocircle
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60,  // 11..20 dimensions
    60, 60,                                  // 21, 22 dimensions
    60, 72, 68,                              // 23 Text note, 24 Dim text, 25 Equation
    52, 28, 60, 36, 36,                      // 26 Param, 27 Param set, 28 Dimension, 29 Function, 30 Expression
    52, 36, 28, 48, 420,                     // 31 Constraint, 32 Symbol, 33 Environment, 34 Grelem set, 35 Drawing
    32, 25, 32, 0,                           // 36 List, 37 String, 38 Chang, 39 Logic constr
    36, 40, 40, 36, 36,                      // 40..44 undo records
    44, 0, 72, 168,                          // 45 Font, 46 Free genobj, 47 Region, 48 ML Inst block
    44, 44, 44,                              // 49..51 ML symbol table entries
    30, 40, 40,                              // 52 ML Code spurt, 53 ML Eval stack, 54 ML Subroutine stack
    36, 36, 48,                              // 55 Attribute, 56 Range Tree, 57 Node
};

bool has_member(char c) { return c != 'A' && c != '8' && c != '(' && c != ')'; }

// In-memory width of a field of a kind.
uint32_t width_of(DBkind k) {
  switch (k) {
    case DBkind::i32: case DBkind::u32: return 4;
    case DBkind::u16: return 2;
    case DBkind::chars: return 1;
    default: return 8;
  }
}

TEST_F(Registry, NominalFileSizesAreTheSizeWordsAndTheTablesCheckClean) {
  for (int t = 0; t < DBtype_count; ++t) {
    SCOPED_TRACE(std::to_string(t) + " " + DBdebug_name(t));
    EXPECT_EQ(DBtype(t).code, t);
    EXPECT_EQ(DBtype(t).format != nullptr, kSizeWord[t] != 0);
    EXPECT_EQ(DBnominal_file_size(t), kSizeWord[t]);
  }
  EXPECT_EQ(DBcheck_format_tables(), 1);
  EXPECT_TRUE(FWheadless().events().empty());
}

// Every field table carries the member letters of its format in order, marks
// exactly the letters inside "( ... )" as group members, and places each
// member inside the record (or inside one group element).
TEST_F(Registry, FieldTablesFollowTheirFormatsAndFitTheirRecords) {
  for (int t = 0; t < DBtype_count; ++t) {
    const DBtype_info& ti = DBtype(t);
    SCOPED_TRACE(std::to_string(t) + " " + DBdebug_name(t));
    if (!ti.format) {
      EXPECT_EQ(ti.fields, nullptr);
      continue;
    }
    std::string letters, group_marks;
    bool in_group = false;
    for (const char* c = ti.format; *c; ++c) {
      if (*c == '(' || *c == ')') in_group = *c == '(';
      if (!has_member(*c)) continue;
      letters += *c;
      group_marks += in_group ? 'g' : '.';
    }
    std::string table_letters, table_marks;
    for (uint16_t k = 0; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      table_letters += f.letter;
      table_marks += f.in_group ? 'g' : '.';
      if (f.kind == DBkind::chars) {
        EXPECT_TRUE(ti.variable);
      } else if (f.in_group) {
        EXPECT_LE(f.offset + width_of(f.kind), ti.group_stride) << "field " << k;
      } else {
        EXPECT_LE(f.offset + width_of(f.kind), ti.fixed_size) << "field " << k;
      }
    }
    EXPECT_EQ(table_letters, letters);
    EXPECT_EQ(table_marks, group_marks);
    EXPECT_EQ(ti.variable, std::strchr(ti.format, '[') != nullptr || std::strchr(ti.format, 'S') != nullptr);
    if (ti.variable) {
      EXPECT_GE(ti.var_offset, ti.fixed_size);
    }
  }
}

// A variable-length record made for two elements: the slots its accessor
// gives are exactly the group references the registry's walk visits.
struct Group_case {
  int code;
  // Sets the count field to 2 and returns the reference slots of both
  // elements through the record's accessor.
  std::vector<Genobj**> (*slots)(Genobj*);
};

const Group_case kGroupCases[] = {
    {DBspline,
     [](Genobj* r) {
       auto* s = static_cast<Spline*>(r);
       s->npoints = 2;
       return std::vector<Genobj**>{reinterpret_cast<Genobj**>(&s->points()[0]),
                                    reinterpret_cast<Genobj**>(&s->points()[1])};
     }},
    {DBexpression,
     [](Genobj* r) {
       auto* e = static_cast<Expression*>(r);
       e->arg_count = 2;
       return std::vector<Genobj**>{&e->args()[0], &e->args()[1]};
     }},
    {DBregion,
     [](Genobj* r) {
       auto* g = static_cast<Region*>(r);
       g->member_count = 2;
       return std::vector<Genobj**>{&g->members()[0], &g->members()[1]};
     }},
    {DBml_code_spurt,
     [](Genobj* r) {
       auto* c = static_cast<ML_code_spurt*>(r);
       c->count = 2;
       return std::vector<Genobj**>{&c->words()[0], &c->words()[1]};
     }},
    {DBml_eval_stack,
     [](Genobj* r) {
       auto* s = static_cast<ML_eval_stack*>(r);
       s->depth = 2;
       return std::vector<Genobj**>{&s->entries()[0].handle, &s->entries()[1].handle};
     }},
    {DBml_sub_stack,
     [](Genobj* r) {
       auto* s = static_cast<ML_sub_stack*>(r);
       s->depth = 2;
       std::vector<Genobj**> v;
       for (int e = 0; e < 2; ++e) {
         ML_call_frame& f = s->frames()[e];
         v.push_back(reinterpret_cast<Genobj**>(&f.symbol));
         v.push_back(&f.return_address);
         v.push_back(&f.first_arg);
       }
       return v;
     }},
};

TEST_F(Registry, ElementAccessorsAgreeWithTheGroupWalk) {
  for (const Group_case& c : kGroupCases) {
    SCOPED_TRACE(DBdebug_name(c.code));
    Genobj* r = DBnew_genobj(c.code, DBvariable_length(c.code, 2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(DBgroup_capacity(r), 2);
    std::vector<Genobj**> slots = c.slots(r);
    char* group_start = DBvariable_part(r);
    for (Genobj** s : slots) {
      EXPECT_GE(reinterpret_cast<char*>(s), group_start);
      EXPECT_LE(reinterpret_cast<char*>(s + 1), reinterpret_cast<char*>(r) + r->len);
    }
    std::set<Genobj**> visited;
    DBfor_each_ref_field(r, [&](char, Genobj** field) {
      if (reinterpret_cast<char*>(field) >= group_start) visited.insert(field);
    });
    EXPECT_EQ(visited, std::set<Genobj**>(slots.begin(), slots.end()));
    DBfree_genobj(r);
  }
}

// Entry t of the format table must carry code t: the first check that finds
// it out of order shows 103, every later one 156.
TEST_F(Registry, FormatTableOutOfOrderShows103ThenAfterwards156) {
  struct Restore {
    bool swapped = true;
    void back() {
      if (swapped) DBtest_swap_format_entries(3, 4);
      swapped = false;
    }
    ~Restore() { back(); }
  } restore;
  DBtest_swap_format_entries(3, 4);
  DBtest_reset_format_check();

  EXPECT_EQ(DBcheck_format_tables(), 0);
  EXPECT_EQ(FWheadless().count(103), 1);
  EXPECT_EQ(FWheadless().count(156), 0);
  EXPECT_EQ(DBcheck_format_tables(), 0);
  EXPECT_EQ(FWheadless().count(103), 1);
  EXPECT_EQ(FWheadless().count(156), 1);

  restore.back();
  FWheadless().clear();
  EXPECT_EQ(DBcheck_format_tables(), 1);
  EXPECT_TRUE(FWheadless().events().empty());
}

}  // namespace
