// The language: tokens, precedence, statements, functions and procedures,
// arrays, strings, and the diagnostics with their exact texts.
#include <gtest/gtest.h>

#include <string>

#include "ml_fixture.h"

namespace {

struct Case {
  const char* source;
  const char* printed;
};

using MLlanguage = MLtest;

TEST_F(MLlanguage, PrecedenceAndAssociativity) {
  const Case cases[] = {
      {"print 2 ^ 3 ^ 2", "64"},            // ^ is left-associative
      {"print -2 ^ 2", "-4"},               // a unary minus takes the ^ after it
      {"print 2 ^ -1", "0.5"},
      {"print -2 * 3", "-6"},
      {"print 1 + 2 * 3", "7"},
      {"print (1 + 2) * 3", "9"},
      {"print 7 - 2 - 1", "4"},
      {"print 8 / 4 / 2", "1"},
      {"print 1 + 1 == 2", "1"},
      {"print 1 < 2 == 1", "1"},
      {"print 1 | 2 & 3", "3"},             // & binds tighter than |
      {"print 1 || 0 && 0", "1"},           // && tighter than ||
      {"print 1 << 2 + 1", "8"},            // + tighter than <<
      {"print 5 > 4 > 3", "0"},             // (5 > 4) > 3
      {"print !0 + 1", "2"},                // ! binds tighter than +
      {"print ~0", "-1"},
      {"print -8 >> 1", "-4"},              // the sign is kept
      {"print 7.9 | 0", "7"},               // 32-bit integers
      {"print 1 != 2, 2 >= 2, 2 <= 1", "1 1 0"},
      {"print 0.5e1, .25, 1e-2", "5 0.25 0.01"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.printed) << c.source;
}

TEST_F(MLlanguage, AssignmentIsAnExpressionNestingToTheRight) {
  EXPECT_EQ(run("a = b = 3\nprint a, b\nprint (c = 4) + 1, c"), "3 3|5 4");
  EXPECT_EQ(run("x = 1 + y = 2\nprint x, y"), "3 2");
}

TEST_F(MLlanguage, WhileIfElseAndBlocks) {
  EXPECT_EQ(run("i = 0\ns = 0\nwhile (i < 5) {\n  s = s + i\n  i = i + 1\n}\nprint s"), "10");
  EXPECT_EQ(run("if (1) print 1 else print 2\nif (0) print 3 else print 4\nif (0) print 5"), "1|4");
  EXPECT_EQ(run("x = 3\nif (x > 2) {\n print 1\n} else {\n print 2\n}"), "1");
  // A dangling else goes with the nearest if.
  EXPECT_EQ(run("if (1) if (0) print 1 else print 2"), "2");
  // Statements in a block need no line between them.
  EXPECT_EQ(run("{ a = 1 b = 2 print a + b }"), "3");
}

TEST_F(MLlanguage, FunctionsAndProceduresWithArguments) {
  EXPECT_EQ(run("func sq() {\n  return $1 * $1\n}\nprint sq(4)"), "16");
  EXPECT_EQ(run("func fib() {\n if ($1 < 2) return $1\n return fib($1 - 1) + fib($1 - 2)\n}\nprint fib(15)"), "610");
  EXPECT_EQ(run("proc show() {\n print $1, $2\n}\nshow(1, 2)"), "1 2");
  // An argument can be assigned; the caller's value is a copy.
  EXPECT_EQ(run("func inc() {\n $1 = $1 + 1\n return $1\n}\nx = 1\nprint inc(x), x"), "2 1");
  // return inside a while inside a function returns to the caller.
  EXPECT_EQ(run("func first() {\n i = 0\n while (1) {\n  if (i == $1) return i * 10\n  i = i + 1\n }\n}\n"
                "print first(3)\nprint 99"),
            "30|99");
  // A function may be redefined, as a procedure too.
  EXPECT_EQ(run("func f() return 1\nfunc f() return 2\nprint f()"), "2");
}

TEST_F(MLlanguage, OneHundredNestedCallsAndNoMore) {
  const char* deep = "func d() {\n if ($1 == 0) return 0\n return d($1 - 1) + 1\n}\n";
  EXPECT_EQ(run(std::string(deep) + "print d(99)"), "99");  // 100 frames
  EXPECT_EQ(fails("print d(100)"), "FW-MACRO:Call nested too deeply d in string near line 1");
}

TEST_F(MLlanguage, Arrays) {
  EXPECT_EQ(run("int a[3]\na[1] = 2.5\nprint a[1], a[0]"), "2.5 0");
  EXPECT_EQ(run("double b[2]\nb[0] = b[1] = 7\nprint b[0] + b[1]"), "14");
  EXPECT_EQ(run("handle h[2]\nh[0] = get_active_drawing()\nprint h[1] == 0, h[0] == get_active_drawing()"), "1 1");
  EXPECT_EQ(fails("int c[3]\nc[3] = 1"), "FW-MACRO:Array index out of range c in string near line 2");
  EXPECT_EQ(fails("int c[3]\nprint c[-1]"), "FW-MACRO:Array index out of range c in string near line 2");
  EXPECT_EQ(fails("int z[0]"), "FW-MACRO:Array size out of range z in string near line 1");
  EXPECT_EQ(fails("int z[1e12]"), "FW-MACRO:Array size out of range z in string near line 1");
  EXPECT_EQ(fails("int a"), "FW-MACRO:DECL Shape NYI in string near line 1");
  EXPECT_EQ(fails("n = 1\nprint n[0]"), "FW-MACRO:Invalid GENOBJ type on symbol  n in string near line 2");
  EXPECT_EQ(fails("func f() {\n int q[2]\n}"), "FW-MACRO:No decls in subr in string near line 2");
}

TEST_F(MLlanguage, StringsAndEscapes) {
  EXPECT_EQ(run("print \"a\\tb\""), "a\tb");
  EXPECT_EQ(run("print \"a\\qb\""), "a\\qb");  // an unknown escape keeps its backslash
  EXPECT_EQ(run("print \"q\\\"q\", \"\\\\\", \"n\\nl\""), "q\"q \\ n\nl");
  EXPECT_EQ(run(std::string("s = \"") + std::string(3999, 'x') + "\"\nprint 1"), "1");
  EXPECT_EQ(fails(std::string("s = \"") + std::string(4000, 'x') + "\""),
            "FW-MACRO:string too long in string near line 1");
  EXPECT_EQ(fails("s = \"abc\nprint 1"), "FW-MACRO:missing quote in string near line 1");
}

TEST_F(MLlanguage, AStringAssignedToAVariableOutlivesItsItem) {
  EXPECT_EQ(run("s = \"kept\"\nt = s\ns = \"other\"\nprint t, s"), "kept other");
  EXPECT_EQ(run("print t"), "kept");  // variables live on between runs
}

TEST_F(MLlanguage, NamesCommentsAndLines) {
  std::string n99(99, 'a'), n100(100, 'b');
  EXPECT_EQ(run(n99 + " = 5\nprint " + n99), "5");
  EXPECT_EQ(fails(n100 + " = 5"), "FW-MACRO:name too long in string near line 1");
  EXPECT_EQ(run("# only a comment\nprint 1 # and after\n/* a comment\nover lines */ print 2"), "1|2");
  EXPECT_EQ(fails("/* one\ntwo\nthree */\nx = 1/0"), "FW-MACRO:Division by zero in string near line 4");
  EXPECT_EQ(run("Abc = 1\nabc = 2\nprint Abc, abc"), "1 2");  // case matters
}

TEST_F(MLlanguage, StatementTerminator) {
  EXPECT_EQ(run("set(0, CN_SET_STMT_TERM_CHAR, 59, 0, 0, 0, 0)\na = 1; b = 2; print a + b;"), "3");
  EXPECT_EQ(run("set(0, CN_SET_STMT_TERM_CHAR, 10, 0, 0, 0, 0)\nprint 4"), "4");
}

TEST_F(MLlanguage, DiagnosticsAndTheirTexts) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"x = 7 % 2", "FW-MACRO:syntax error in string near line 1"},
      {"print 1\nprint (2", "FW-MACRO:syntax error in string near line 2"},
      {"$1 = 2", "FW-MACRO:used outside definition $ in string near line 1"},
      {"print $1", "FW-MACRO:used outside definition $ in string near line 1"},
      {"return 3", "FW-MACRO:used outside definition return in string near line 1"},
      {"func f() return $0", "FW-MACRO:strange $... in string near line 1"},
      {"func f() return $", "FW-MACRO:strange $... in string near line 1"},
      {"print never_set", "FW-MACRO:Undefined variable never_set in string near line 1"},
      {"a = 1/0", "FW-MACRO:Division by zero in string near line 1"},
      {"func nf() x = 1\nprint nf()", "FW-MACRO:(func) returns no value nf in string near line 2"},
      {"func g() return $2\nprint g(1)", "FW-MACRO:Not enough arguments g in string near line 2"},
      {"func h() return 1\nh = 2", "FW-MACRO:syntax error in string near line 2"},
      // Code compiled while the name was a variable meets a function.
      {"proc seth() h2 = 2\nfunc h2() return 1\nseth()", "FW-MACRO:Assignment to non-variable h2 in string near line 3"},
      {"proc geth() print h3\nfunc h3() return 1\ngeth()",
       "FW-MACRO:Attempt to evaluate non-variable h3 in string near line 3"},
      {"print get_active_drawing() + 1", "FW-MACRO:Bad data type in string near line 1"},
      {"print sqrt(get_active_drawing())", "FW-MACRO:Bad data type in string near line 1"},
      {"print get(0, 300, 0, 0, 0, 0, 0)", "FW-MACRO:Bad command code to get() in string near line 1"},
      {"print set(0, 999, 0, 0, 0, 0, 0)", "FW-MACRO:Bad command code to set() in string near line 1"},
      {"print get_point(3, GET, 0, 0)", "FW-MACRO:Value of non zero is bad drawing default in string near line 1"},
      {"print get_point(0, GET, get_active_drawing(), 0)", "FW-MACRO:Stack data type is not value in string near line 1"},
      {"print list_first(5)", "FW-MACRO:Stack data type is not pointer in string near line 1"},
      {"print list_first(list_create())", "FW-MACRO:NULL pointer error in string near line 1"},
      {"print get_spline(0, 0, 0, 0, 0)", "FW-MACRO:Not yet available: get_spline in string near line 1"},
      {"print set(0, CN_RECALC, 99, 0, 0, 0, 0)", "FW-MACRO:Bad argument to recalc on in string near line 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.source), c.message) << c.source;
}

TEST_F(MLlanguage, NestingBeyondTheBoundIsRefused) {
  EXPECT_EQ(fails("x = " + std::string(100000, '(')), "FW-MACRO:yacc stack overflow in string near line 1");
  EXPECT_EQ(fails("x = " + std::string(100000, '-') + "1"), "FW-MACRO:yacc stack overflow in string near line 1");
  EXPECT_EQ(run("x = " + std::string(100, '(') + "1" + std::string(100, ')') + "\nprint x"), "1");
}

TEST_F(MLlanguage, ProgramTooBig) {
  std::string sum = "x = 1";
  for (int i = 0; i < 400; ++i) sum += " + 1";
  EXPECT_EQ(fails(sum), "FW-MACRO:Program too big in string near line 1");
}

TEST_F(MLlanguage, ProcedureReturningAValueWarns) {
  // OK goes on, and the value is still the call's result.
  EXPECT_EQ(run("proc p() return 5\nx = 0\np()\nprint 1"), "1");
  EXPECT_EQ(FWheadless().count(30007), 1);
  EXPECT_EQ(message(), "FW-MACRO:(proc) returns value p in string near line 3");
  // Cancel abandons the run.
  FWheadless().push_answer(EIbutton_cancel);
  run("p()\nprint 2", MLrun_abandoned);
}

TEST_F(MLlanguage, ReadTakesNumbersFromTheInput) {
  EXPECT_EQ(run("r = read(x)\n42\nprint r, x\nr = read(y)"), "1 42");
  EXPECT_EQ(run("print read(z), z"), "0 0");  // the end of the input
}

TEST_F(MLlanguage, MathFunctions) {
  EXPECT_EQ(run("print int(3.7), int(-3.7), sqrt(16), exp(0), log(1), log10(1000)"), "3 -3 4 1 0 3");
  EXPECT_EQ(run("int a[2]\nprint int(2.5)"), "2");  // `int` is both the keyword and the function
  EXPECT_EQ(run("t = milltime(0)\nprint t == int(t)"), "1");
}

TEST_F(MLlanguage, PrintShowsNumbersStringsAndHandles) {
  EXPECT_EQ(run("print 1, \"two\", 3.25"), "1 two 3.25");
  EXPECT_EQ(run("print list_create()"), "#0");
  Drawing* active = d;
  EXPECT_EQ(run("print get_active_drawing()"), "#" + std::to_string(active->serial));
}

TEST_F(MLlanguage, TheLastLineNeedsNoLineEnd) { EXPECT_EQ(run("print 5"), "5"); }

TEST_F(MLlanguage, AnAbandonedRunKeepsWhatEarlierItemsDefined) {
  run("keep = 1\nfunc f() return 2\nboom = 1/0\nlost = 1", MLrun_abandoned);
  EXPECT_EQ(run("print keep, f()"), "1 2");
  EXPECT_EQ(fails("print lost"), "FW-MACRO:Undefined variable lost in string near line 1");
}

}  // namespace
