// Equations: the language (tokens, grammar, precedence, errors with their
// positions), the trees built from a parse, committing equations as
// constraints (new variables, conflicts, conditionals, inequalities,
// warnings), user functions, Animate, and equations in a saved drawing.
#include "DB/TEXTELEM/equation.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DB/CONSTRNT/constraints.h"
#include "DB/DIM/dim.h"
#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/freeze.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/text.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "DB/delete.h"
#include "DB/string_record.h"
#include "EI/separators.h"
#include "UT/iostream.h"
#include "celem_fixture.h"

namespace {

long chain_length(const Genobj* g) {
  long n = 0;
  for (; g; g = g->next) ++n;
  return n;
}

struct DBequation_test : DBcelem_test {
  void SetUp() override {
    DBcelem_test::SetUp();
    d->settings.ndigits = 2;
  }
  void TearDown() override {
    EIset_decimal_separator(".");
    EIset_list_separator(",");
    DBcelem_test::TearDown();
  }
  // A new equation with `text`, as the dialog makes one: the meaning first,
  // then the text. `*message` gets the commit's answer; a refused equation
  // stays in the drawing with an empty text.
  Equation* equation(const char* text, int* message = nullptr) {
    command();
    Equation* e = DBnew_equation({0, 0});
    EXPECT_EQ(DBinsert(d, e), 1);
    const int m = DBcommit_equation(e, text, DBeq_plain);
    if (!m) DBreplace_text_string(e, DBnew_string(text), 0);
    if (message) *message = m;
    else EXPECT_EQ(m, 0) << text;
    return e;
  }
  int edit(Equation* e, const char* text) {
    command();
    const int m = DBcommit_equation(e, text, DBeq_plain);
    if (!m) DBreplace_text_string(e, DBnew_string(text), 0);
    return m;
  }
  double var(const char* name) {
    Param* p = DBlookup_variable(name, d);
    EXPECT_NE(p, nullptr) << name;
    return p ? DBeval(p) : 0;
  }
  // The parse of a text: its residual's value, or NAN with the error.
  double residual(const char* text, int* message = nullptr, long* position = nullptr) {
    DBequation_parse p;
    const int m = DBparse_equation(text, DBeq_plain, d, &p);
    if (message) *message = m;
    if (position) *position = p.position;
    if (m) return NAN;
    const double v = DBeval(p.result);
    if (p.result->type == DBexpression) DBfree_expression(p.result);
    DBdiscard_virgin_labels(d);
    return v;
  }
  Dimension* labeled(Char_pt* a, Char_pt* b, int mode, const char* text) {
    command();
    Dimension* dim = DBnew_linear_dimension(d, a, b, mode);
    EXPECT_EQ(DBadd_dimension(d, dim), 1);
    command();
    EXPECT_EQ(DBset_dimension_text(dim->dim_text, text), 0);
    return dim;
  }
  // The drawing as its file's dump shows it.
  std::string dump() {
    IOstream s;
    IOopen_memory(&s, nullptr, IOwrite);
    EXPECT_EQ(DBsave_drawing(d, &s, nullptr), 0);
    const long n = s.pos_a;
    IOclose(&s);
    auto* block = static_cast<unsigned char*>(IOmemory_block(&s));
    IOstream in;
    IOopen_bytes(&in, block, n);
    std::string out;
    DBdump_stream(&in, &out);
    IOclose(&in);
    EIfree(block);
    // The count of serial numbers handed out moves with every record made,
    // kept or not.
    const size_t at = out.find("serial_counter=");
    if (at != std::string::npos) out.erase(at, out.find(' ', at) - at);
    return out;
  }
  static double x(Char_pt* p) { return DBeval(p->xparam); }
  static double y(Char_pt* p) { return DBeval(p->yparam); }
};

// --- the language -------------------------------------------------------------------------

TEST_F(DBequation_test, LexerTokens) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {"a<=b", {DBeqtok_name, DBeqtok_le, DBeqtok_name, 0}},
      {"a <> b != c >= d < e > f", {257, 270, 257, 270, 257, 268, 257, '<', 257, '>', 257, 0}},
      {"f(1.5, x_2)", {257, '(', 258, 272, 257, ')', 0}},
      {"\"two words\" = {a{b}c}", {257, '=', 257, 0}},
      {"IF x Then y ELSE z AND OR NOT", {262, 257, 263, 257, 264, 257, 266, 265, 267, 0}},
      {"Warn(x) beep", {261, '(', 257, ')', 261, 0}},
      {"excel|sheet 1!r1c1:r2c2 + 1", {257, '+', 258, 0}},
      {"f(x) := x^2", {259, 257, '(', 257, ')', '=', 257, '^', 258, 0}},
      {"define f(x) := 1", {259, 257, '(', 257, ')', '=', 258, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    for (const DBeq_token& t : DBequation_tokens(c.text)) got.push_back(t.code);
    EXPECT_EQ(got, c.codes) << c.text;
  }
  const auto t = DBequation_tokens("\"two words\" {a{b}c} excel|sheet 1!r1c1:r2c2 MixedCase");
  EXPECT_EQ(t[0].text, "two words");
  EXPECT_EQ(t[1].text, "{a{b}c}");
  EXPECT_EQ(t[2].text, "excel|sheet 1!r1c1:r2c2");
  EXPECT_EQ(t[3].text, "MixedCase");  // names keep their case
  // Unterminated strings and groups, and characters no token starts with.
  for (const char* bad : {"\"open", "{a{b}", "a $ b", "a ; b"}) {
    const auto u = DBequation_tokens(bad);
    EXPECT_TRUE(u.back().error) << bad;
  }
}

TEST_F(DBequation_test, TheUsersSeparators) {
  EIset_decimal_separator(",");
  EIset_list_separator(";");
  std::vector<int> got;
  for (const DBeq_token& t : DBequation_tokens("f(1,5; 2)")) got.push_back(t.code);
  EXPECT_EQ(got, (std::vector<int>{257, '(', 258, 272, 258, ')', 0}));
  EXPECT_DOUBLE_EQ(residual("x = 2,5 + 0"), DBnew_label_value - 2.5);
}

TEST_F(DBequation_test, PrecedenceAndAssociativity) {
  struct Case {
    const char* text;
    double value;  // of the residual left − right
  } cases[] = {
      {"-2^2 = 0", 4},          {"2^3^2 = 0", 64},        {"1 + 2*3 = 0", 7},     {"(1 + 2)*3 = 0", 9},
      {"10 - 2 - 3 = 0", 5},    {"2*3^2 = 0", 18},        {"--3 = 0", 3},         {"-(1+2) = 0", -3},
      {"+4 - -1 = 0", 5},       {"0 = 2^-1", -0.5},       {"sqrt(9) + pi() - pi() = 0", 3},
      {"mod(-1, 3) = 0", 2},    {"if 1 > 2 then 0 = 5 else 0 = 6", -6},
      {"if 1 < 2 then 0 = 5 else 0 = 6", -5},
      {"if not 1 > 2 and 3 > 2 or 1 > 5 then 7 = 0", 7},  // not > and > or
      {"if 2 > 1 then if 1 > 2 then 1 = 0 else 2 = 0", 2}, // else to the nearest if
      {"if (1 != 2) then 4 = 0", 4},
      {"if 1 <> 1 then 4 = 0", 0},                          // a missing branch is 0
  };
  for (const Case& c : cases) EXPECT_NEAR(residual(c.text), c.value, 1e-12) << c.text;
}

TEST_F(DBequation_test, SyntaxErrorsWithTheirPositions) {
  struct Case {
    const char* text;
    int message;
    long position;
  } cases[] = {
      {"x + 1", 63, 5},             // no relation: not an equation
      {"a = b = c", 63, 6},         // relations do not chain
      {"x = = 1", 63, 4},
      {"x = (1", 63, 6},
      {"x = 1)", 63, 5},
      {"a != b", 63, 2},            // only inside conditions
      {"(a = b) + 1 = 2", 63, 8},
      {"x = 1 + (y = 2)", 63, 11},
      {"if a > 1 then b", 63, 14},
      {"if a then b = 1", 63, 3},
      {"x = 2x", 63, 4},            // no valid name
      {"x = foo(1)", 64, 4},
      {"x = sqrt(1, 2)", 63, 4},    // arity
      {"x = \"open", 63, 4},
      {"f := x", 63, 2},            // a definition needs its parameter list
      {"", 63, 0},
  };
  for (const Case& c : cases) {
    int m = 0;
    long at = -1;
    residual(c.text, &m, &at);
    EXPECT_EQ(m, c.message) << c.text;
    EXPECT_EQ(at, c.position) << c.text;
  }
}

TEST_F(DBequation_test, NestingIsBoundedByTheParsersStack) {
  std::string deep = "x = " + std::string(200, '(') + "1" + std::string(200, ')');
  DBequation_parse p;
  EXPECT_EQ(DBparse_equation(deep.c_str(), DBeq_plain, d, &p), 63);
  EXPECT_EQ(p.reason, DBeqmsg_stack_overflow);
  std::string minus = "x = " + std::string(5000, '-') + "1";
  EXPECT_EQ(DBparse_equation(minus.c_str(), DBeq_plain, d, &p), 63);
  EXPECT_EQ(p.reason, DBeqmsg_stack_overflow);
  std::string fine = "x = " + std::string(40, '(') + "1" + std::string(40, ')');
  EXPECT_NEAR(residual(fine.c_str()), DBnew_label_value - 1, 1e-12);
  // A long sum is no nesting: its tree is built without the machine stack.
  std::string sum = "0 = 1";
  for (int i = 0; i < 20000; ++i) sum += "+1";
  EXPECT_NEAR(residual(sum.c_str()), -20001, 1e-9);
  std::string huge(DBeq_max_text + 1, ' ');
  EXPECT_EQ(DBparse_equation(huge.c_str(), DBeq_plain, d, &p), 63);
}

TEST_F(DBequation_test, TreesOfAParse) {
  DBequation_parse p;
  ASSERT_EQ(DBparse_equation("a/b = c", DBeq_plain, d, &p), 0);
  // Stored without the division: c·b − a.
  Genobj* bind[26] = {};
  ASSERT_TRUE(DBmatch_template(p.result, "-xy", bind));
  Genobj* cb = bind['x' - 'a'];
  ASSERT_TRUE(DBmatch_template(cb, "*cb", bind));
  EXPECT_EQ(bind['c' - 'a'], DBlookup_variable("c", d));
  EXPECT_EQ(bind['b' - 'a'], DBlookup_variable("b", d));
  EXPECT_EQ(bind['y' - 'a'], DBlookup_variable("a", d));
  // New names are virgin labels at 0.577; names keep their case.
  Param* a = DBlookup_variable("a", d);
  EXPECT_EQ(a->kind, DBvirgin_label);
  EXPECT_DOUBLE_EQ(a->value, DBnew_label_value);
  EXPECT_EQ(DBlookup_variable("A", d), nullptr);
  DBfree_expression(p.result);
  DBdiscard_virgin_labels(d);
  // Numbers are unnamed permanent constants; a constant operand of a minus
  // is folded into one.
  ASSERT_EQ(DBparse_equation("x = -3", DBeq_plain, d, &p), 0);
  auto* r = static_cast<Expression*>(p.result);
  auto* three = static_cast<Param*>(r->args()[1]);
  ASSERT_EQ(three->type, DBparam);
  EXPECT_EQ(three->state, DBparam_permanent_constant);
  EXPECT_EQ(three->kind, DBlabel);
  EXPECT_DOUBLE_EQ(three->value, -3);
  DBfree_expression(p.result);
  DBdiscard_virgin_labels(d);
}

TEST_F(DBequation_test, AFailedParseLeavesNothing) {
  equation("k = 2");
  DBend_undo();  // nothing is kept for an undo either
  const long live = DBlive_count();
  const long params = chain_length(d->params);
  for (const char* bad : {"k = new1 + foo(new2, 3)", "k = new1 + 1 +", "k = sqrt(new1, 4)",
                          "k = new1 + " "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    DBequation_parse p;
    EXPECT_NE(DBparse_equation(bad, DBeq_plain, d, &p), 0) << bad;
    EXPECT_EQ(DBlive_count(), live) << bad;
    EXPECT_EQ(chain_length(d->params), params) << bad;
    EXPECT_EQ(DBlookup_variable("new1", d), nullptr);
  }
  int m = 0;
  residual(("k = " + std::string(82, 'v')).c_str(), &m);
  EXPECT_EQ(m, 310);
  EXPECT_NEAR(residual(("k = " + std::string(81, 'v')).c_str()), 2 - DBnew_label_value, 1e-12);
}

// A valid name that could not be made for want of memory was reported as
// 63 ("Cannot understand") instead of 52.
TEST_F(DBequation_test, MemoryRunningOutGives52AndLeavesNothing) {
  DBend_undo();
  const long live = DBlive_count();
  bool failed_once = false;
  for (long n = 1; n < 40; ++n) {
    EIset_fail_at(n);
    DBequation_parse p;
    const int m = DBparse_equation("w = a + sqrt(b) * 3", DBeq_plain, d, &p);
    EIreset_memory_faults();
    EXPECT_TRUE(m == 0 || m == 52) << n << ": " << m;
    failed_once |= m == 52;
    if (!m) {
      DBfree_expression(p.result);
      DBdiscard_virgin_labels(d);
      // The number 3 stays on the parameter list: off it again.
      while (d->params && static_cast<Param*>(d->params)->kind == DBlabel) {
        Genobj* g = d->params;
        d->params = g->next;
        g->next = nullptr;
        DBfree_genobj(g);
      }
    }
    EXPECT_EQ(DBlive_count(), live) << n;
  }
  EXPECT_TRUE(failed_once);
}

TEST_F(DBequation_test, SetTextOfAnEquationCommitsFirst) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  DBset_fixed_point(d, a, true);
  labeled(a, b, DBdim_mode_horizontal, "w 3");
  Equation* e = equation("w = 4");
  command();
  EXPECT_EQ(DBset_text(e, DBnew_string("w = 6"), 0), 0);
  EXPECT_STREQ(DBstring_text(e->text), "w = 6");
  EXPECT_NEAR(x(b), 6, 1e-6);
  // Refused: the choice box; "Continue editing" keeps the editor open.
  FWheadless().push_answer(2);
  String* bad = DBnew_string("w = (6");
  EXPECT_EQ(DBset_text(e, bad, 1), 1);
  DBfree_genobj(bad);
  EXPECT_EQ(FWheadless().count(63), 1);
  EXPECT_STREQ(DBstring_text(e->text), "w = 6");
  EXPECT_EQ(DBset_text(e, DBnew_string("w = (6"), 0), 0);  // "Undo editing"
  EXPECT_STREQ(DBstring_text(e->text), "w = 6");
}

// An equation whose number is so large that every way of substituting it
// costs more than the search's start value left the substitution with no
// alternative chosen, and it read before its table of templates.
TEST_F(DBequation_test, AHugeNumberLeftSubstitutionWithoutAChoice) {
  equation("w = 333333233333333333333333333");
  EXPECT_NEAR(var("w") / 3.33333233333e26, 1, 1e-9);
  equation("v = w - 1");
  EXPECT_NEAR(var("v") / 3.33333233333e26, 1, 1e-9);
}

// --- equations as constraints ---------------------------------------------------------------

TEST_F(DBequation_test, ConstraintTypeOfAText) {
  struct Case {
    const char* text;
    int type;
  } cases[] = {
      {"  beep(x > 1)", DBpost_solve_constr}, {"WARN(x > 1, \"m\")", DBpost_solve_constr},
      {"beeper = 1", DBequation_constr},      {"if x > 1 then y = 2", DBif_constr},
      {"iffy = 2", DBequation_constr},        {"x > 2", DBgreater_than_constr},
      {"x < 2", DBless_than_constr},          {"x = 2", DBequation_constr},
  };
  for (const Case& c : cases) EXPECT_EQ(DBequation_constraint_type(c.text), c.type) << c.text;
}

TEST_F(DBequation_test, NewVariablesSolveAloneAndDimensionsFollow) {
  // The scenario: two labelled dimensions w and h, then w = 2*h, then h = 3.
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  Char_pt* c = pt(0, 2);
  DBset_fixed_point(d, a, true);
  Dimension* w = labeled(a, b, DBdim_mode_horizontal, "w 3");
  Dimension* h = labeled(a, c, DBdim_mode_vertical, "h 2");
  Equation* e1 = equation("w = 2*h");
  EXPECT_NEAR(var("w"), 2 * var("h"), 1e-6);
  EXPECT_NEAR(DBeval(w->value), x(b) - x(a), 1e-6);
  ASSERT_NE(e1->object, nullptr);
  EXPECT_EQ(e1->object->type, DBconstraint);
  EXPECT_EQ(static_cast<Constraint*>(e1->object)->constr_class, 3);
  equation("h = 3");
  EXPECT_NEAR(var("h"), 3, 1e-6);
  EXPECT_NEAR(var("w"), 6, 1e-6);
  EXPECT_NEAR(DBeval(w->value), 6, 1e-6);
  EXPECT_NEAR(DBeval(h->value), 3, 1e-6);
  EXPECT_NEAR(x(b) - x(a), 6, 1e-6);
  EXPECT_NEAR(y(c) - y(a), 3, 1e-6);
  // The dimensions show their solved values (they used to keep the text
  // they had before the solve).
  EXPECT_STREQ(DBstring_text(w->dim_text->text), "w 6.00");
  EXPECT_STREQ(DBstring_text(h->dim_text->text), "h 3.00");

  // An equation that says again what is already said is refused, and the
  // drawing is as it was.
  command();
  Equation* e3 = DBnew_equation({5, 5});
  ASSERT_EQ(DBinsert(d, e3), 1);
  const std::string before = dump();
  EXPECT_EQ(DBcommit_equation(e3, "w = 6", DBeq_plain), 65);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(DBcommit_equation(e3, "w = 7", DBeq_plain), 65);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(e3->object, nullptr);

  // A new variable is solved alone: nothing else moves.
  const double bx = x(b);
  equation("z = w + 1");
  EXPECT_NEAR(var("z"), 7, 1e-6);
  EXPECT_EQ(x(b), bx);
  EXPECT_EQ(DBlookup_variable("z", d)->kind, DBlabel);
}

TEST_F(DBequation_test, ARefusedEditPutsTheOldEquationBack) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  DBset_fixed_point(d, a, true);
  labeled(a, b, DBdim_mode_horizontal, "w 3");
  equation("q = 1");
  Equation* e = equation("w = 4 * q");
  EXPECT_NEAR(x(b), 4, 1e-6);
  const std::string before = dump();
  EXPECT_EQ(edit(e, "w = 5 * q +"), 63);
  EXPECT_EQ(DBlast_equation_error_position(), 11);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(edit(e, "w = sqrt(-1 - q*q) + newname"), 66);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(DBlookup_variable("newname", d), nullptr);
  // Accepted: the geometry follows, and undo takes it back.
  EXPECT_EQ(edit(e, "w = 5 * q"), 0);
  EXPECT_NEAR(x(b), 5, 1e-6);
  DBundo(d);
  EXPECT_NEAR(x(b), 4, 1e-6);
  EXPECT_STREQ(DBstring_text(e->text), "w = 4 * q");
}

TEST_F(DBequation_test, InequalitiesConditionalsAndWarnings) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  DBset_fixed_point(d, a, true);
  labeled(a, b, DBdim_mode_horizontal, "w 3");
  Equation* s = equation("s = 1");
  Equation* cond = equation("if s > 2 then w = 10 else w = 5");
  EXPECT_EQ(static_cast<Constraint*>(cond->object)->constr_type, DBif_constr);
  EXPECT_NEAR(var("w"), 5, 1e-6);
  EXPECT_EQ(edit(s, "s = 3"), 0);
  EXPECT_NEAR(var("w"), 10, 1e-6);
  // An inequality holds while it is met.
  Equation* ineq = equation("w < 20");
  EXPECT_EQ(static_cast<Constraint*>(ineq->object)->constr_type, DBless_than_constr);
  EXPECT_NEAR(var("w"), 10, 1e-6);
  // A warning never constrains; it speaks after each solve when it fails.
  FWheadless().clear();
  Equation* warn = equation("warn(w < 8, \"w is too wide\")");
  EXPECT_EQ(static_cast<Constraint*>(warn->object)->constr_type, DBpost_solve_constr);
  EXPECT_EQ(FWheadless().last_text(), "w is too wide");
  EXPECT_NEAR(var("w"), 10, 1e-6);
  equation("beep(w > 1)");
}

// --- user functions ----------------------------------------------------------------------------

TEST_F(DBequation_test, UserFunctionsAreExpandedAndRedefined) {
  Equation* f = equation("f(x, y) := x*y + 1");
  ASSERT_NE(f->object, nullptr);
  EXPECT_EQ(f->object->type, DBsymbol);
  EXPECT_EQ(DBlookup_variable("x", d), nullptr);  // formals leave the table
  Equation* user = equation("r = f(2, 3)");
  EXPECT_NEAR(var("r"), 7, 1e-6);
  equation("define Sq(t) = t^2");  // the keyword, and '=' for ":="
  equation("u = sq(4) + f(1, 1, 9)");  // extra arguments are ignored
  EXPECT_NEAR(var("u"), 18, 1e-6);

  // Redefining re-parses the equations that call the function.
  EXPECT_EQ(edit(f, "f(x, y) := x*y + 2"), 0);
  EXPECT_NEAR(var("r"), 8, 1e-6);
  EXPECT_NEAR(var("u"), 19, 1e-6);
  EXPECT_NE(user->object, nullptr);

  // A called function cannot go; one nobody calls can.
  EXPECT_EQ(edit(f, "g(x) := x"), 300);
  EXPECT_EQ(edit(f, ""), 300);
  EXPECT_FALSE(DBremove_function(f, d));
  EXPECT_EQ(FWheadless().count(300), 1);
  Equation* lone = equation("h(x) := x");
  EXPECT_TRUE(DBremove_function(lone, d));
  EXPECT_EQ(DBlookup_user_function("h", d), nullptr);

  struct Case {
    const char* text;
    int message;
  } cases[] = {
      {"sqrt(x) := x", 303},  {"sq(x) := x", 303},       {"a|b!c(x) := x", 302},
      {"q(x) := x + nofunc(x)", 64},
      {"k = f(1)", 306},
  };
  for (const Case& c : cases) {
    int m = 0;
    equation(c.text, &m);
    EXPECT_EQ(m, c.message) << c.text;
  }
  std::string long_name(82, 'n');
  int m = 0;
  equation((long_name + "(x) := x").c_str(), &m);
  EXPECT_EQ(m, 311);
  std::string deep = "deep(x) := " + std::string(70, '(') + "x" + std::string(70, ')');
  for (int i = 0; i < 70; ++i) deep.insert(deep.size() - static_cast<size_t>(70 - i), "+1");
  equation(deep.c_str(), &m);
  EXPECT_EQ(m, 305);
}

TEST_F(DBequation_test, DefinitionsThatLoopAreRefused) {
  Equation* f = equation("f(x) := x + 1");
  equation("g(x) := f(x) * 2");
  EXPECT_EQ(edit(f, "f(x) := g(x) + 1"), 308);
  equation("v = g(1)");
  EXPECT_NEAR(var("v"), 4, 1e-6);
}

TEST_F(DBequation_test, ARedefinitionTheDrawingCannotTakeIsRefusedWith66) {
  equation("b = 2");
  Equation* f = equation("f(x) := x + 1");
  equation("b = f(a)");
  EXPECT_NEAR(var("a"), 1, 1e-6);
  const std::string before = dump();
  // b no longer depends on a: b = 5 cannot hold beside b = 2.
  EXPECT_EQ(edit(f, "f(x) := 0*x + 5"), 66);
  EXPECT_EQ(dump(), before);
  EXPECT_NEAR(var("a"), 1, 1e-6);
}

// Undoing the redefinition of a function left the new bodies (its own and
// those of the functions re-parsed with it) behind: nothing owned them.
// The fixture's count of records catches what is left.
TEST_F(DBequation_test, UndoingARedefinitionTakesTheNewBodiesAway) {
  Equation* f = equation("f(x, y) := x*y + 1");
  equation("g(t) := f(t, t) - 1");
  equation("u = g(3) + 2");
  EXPECT_NEAR(var("u"), 11, 1e-6);
  EXPECT_EQ(edit(f, "f(x, y) := x + y"), 0);
  EXPECT_NEAR(var("u"), 7, 1e-6);
  DBundo(d);
  EXPECT_STREQ(DBstring_text(f->text), "f(x, y) := x*y + 1");
  EXPECT_NEAR(var("u"), 11, 1e-6);
  DBend_undo();
}

// --- Animate -----------------------------------------------------------------------------------

TEST_F(DBequation_test, AnimateHoldsVariablesAtTheirNewValues) {
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  DBset_fixed_point(d, a, true);
  labeled(a, b, DBdim_mode_horizontal, "w 3");
  command();
  EXPECT_EQ(DBapply_new_values(d), -1);
  EXPECT_EQ(FWheadless().count(369), 1);
  equation("new_w = 8");
  equation("old_w > -1000");  // a variable that takes w's value at the step
  command();
  EXPECT_EQ(DBapply_new_values(d), 0);
  EXPECT_NEAR(x(b), 8, 1e-6);
  EXPECT_NEAR(var("old_w"), 3, 1e-6);
  // The hold is gone: w is free again.
  const long constraints = chain_length(d->constraints);
  EXPECT_EQ(DBapply_new_values(d), 0);
  EXPECT_EQ(chain_length(d->constraints), constraints);
}

// --- saved drawings ----------------------------------------------------------------------------

TEST_F(DBequation_test, SavedAndReadBackSolvesTheSameWithACommaSeparator) {
  EIset_decimal_separator(",");
  EIset_list_separator(";");
  Char_pt* a = pt(0, 0);
  Char_pt* b = pt(3, 0);
  DBset_fixed_point(d, a, true);
  labeled(a, b, DBdim_mode_horizontal, "w 3");
  equation("m(p; q) := p*q");
  Equation* e = equation("w = m(2,5; k)");
  equation("k = 1,5");
  EXPECT_NEAR(x(b), 3.75, 1e-6);
  const std::string path = (std::filesystem::temp_directory_path() / "fw_equation_test.fw").string();
  ASSERT_EQ(DBsave_drawing_file(d, path.c_str(), nullptr), 0);
  EXPECT_STREQ(DBstring_text(e->text), "w = m(2,5; k)");  // the drawing keeps the user's form
  Drawing* again = DBopen_drawing_file(path.c_str(), nullptr);
  std::remove(path.c_str());
  ASSERT_NE(again, nullptr);
  DBset_active_drawing(again);
  Equation* e2 = nullptr;
  for (Genobj* g = again->grelem_set->texts; g; g = g->next)
    if (g->type == DBequation && std::strncmp(DBstring_text(static_cast<Equation*>(g)->text), "w", 1) == 0)
      e2 = static_cast<Equation*>(g);
  ASSERT_NE(e2, nullptr);
  EXPECT_STREQ(DBstring_text(e2->text), "w = m(2,5; k)");
  EXPECT_EQ(DBsolve_drawing(again), 0);
  EXPECT_NEAR(DBeval(DBlookup_variable("w", again)), 3.75, 1e-6);
  // The text read back still means what it did: committing it again changes nothing.
  DBbegin_undo();
  EXPECT_EQ(DBcommit_equation(e2, "w = m(2,5; k) ", DBeq_plain), 0);
  EXPECT_NEAR(DBeval(DBlookup_variable("w", again)), 3.75, 1e-6);
  DBend_undo();
  DBset_active_drawing(d);
  DBcpt_tree_free(again);
  DBfree_drawing(again);
}

}  // namespace

namespace {

// Deleting an equation whose constraint defined a parameter by a part of its
// residual (b := a + 1) used to leave that part behind: the definition kept
// it alive through the delete pass's rescue walk, and the ring was undone
// only afterwards.
TEST_F(DBequation_test, DeletingAnEquationFreesItsTrees) {
  equation("a = 2");
  Equation* e = equation("b = a + 1");
  DBend_undo();
  const long live = DBlive_count();
  command();
  EXPECT_EQ(DBdelete_element(d, e), 1);
  DBend_undo();
  UTflush_node_pool();
  EXPECT_LT(DBlive_count(), live);
  long expressions = 0;
  DBfor_each_genobj([&](Genobj* g) { expressions += g->type == DBexpression; });
  EXPECT_EQ(expressions, 1);  // a = 2's residual alone
}

}  // namespace
