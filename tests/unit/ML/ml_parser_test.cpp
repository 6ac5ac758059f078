// The parser (ml_parser.cpp): the code it emits, and the bound on nesting
// that keeps any input from exhausting the program's own stack (inputs far
// deeper than a script file would hold).
#include <gtest/gtest.h>

#include <string>

#include "CC/MACRO/ml_internal.h"
#include "ml_fixture.h"

namespace {

using MLparser = MLtest;

// Each listing line is an offset, then the instruction and its operands, which take up the
// following offsets. By the listing, while_loop 9 18 names where the body starts and where control
// goes after the loop, and its condition fills 3 to 8. if_branch 25 35 40 names the then part, the
// else part and the code after. Every part ends in stop.
TEST_F(MLparser, CodeIsEmittedInPostfixOrder) {
  run("func f() {\n while ($1 > 0) $1 = $1 - 1\n if ($1) x = 2 ^ 3 else print \"no\"\n return -x\n}");
  MLsymbol* f = MLlookup("f", 1);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->body, nullptr);
  EXPECT_EQ(MLdisassemble(f->body, f->body->count),
            "0 while_loop 9 18\n"
            "3 push_argument 1\n"
            "5 push_number 0\n"
            "7 greater\n"
            "8 stop\n"
            "9 push_argument 1\n"
            "11 push_number 1\n"
            "13 subtract\n"
            "14 assign_argument 1\n"
            "16 discard\n"
            "17 stop\n"
            "18 if_branch 25 35 40\n"
            "22 push_argument 1\n"
            "24 stop\n"
            "25 push_number 2\n"
            "27 push_number 3\n"
            "29 power\n"
            "30 push_symbol x\n"
            "32 assign\n"
            "33 discard\n"
            "34 stop\n"
            "35 push_string \"no\"\n"
            "37 print_item\n"
            "38 print_end\n"
            "39 stop\n"
            "40 push_symbol x\n"
            "42 evaluate\n"
            "43 negate\n"
            "44 return_value\n"
            "45 return_none\n");
}

// Both inputs nest 100000 levels deep, one through open parentheses and one through unary minus
// signs. Each must abandon the run with the parser's stack overflow diagnostic rather than recurse
// without bound.
TEST_F(MLparser, NoNestingExhaustsTheProgramsStack) {
  EXPECT_EQ(fails("x = " + std::string(100000, '(')), "FW-MACRO:yacc stack overflow in string near line 1");
  EXPECT_EQ(fails("x = " + std::string(100000, '-') + "1"), "FW-MACRO:yacc stack overflow in string near line 1");
}

}  // namespace
