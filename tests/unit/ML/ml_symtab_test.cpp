// The symbol table and what the macro holds (ml_symtab.cpp): the hash of a
// name, and the records of strings, arrays, bodies and lists, which the
// database's sweep must see as held.
#include <gtest/gtest.h>

#include "CC/MACRO/ml_internal.h"
#include "DB/dbcheck.h"
#include "ml_fixture.h"

namespace {

using MLsymtab = MLtest;

TEST_F(MLsymtab, TheHashOfANameIsItsOwn) {
  EXPECT_EQ(MLhash("a", 1), 97u);
  EXPECT_EQ(MLhash("ab", 2), (97u + (98u << 1) + ((97u + (98u << 1)) >> 8)) & 0xFFu);
  // Signed bytes count negative.
  const char high[] = {static_cast<char>(0xC3), 0};
  EXPECT_EQ(MLhash(high, 1), static_cast<unsigned>((-61 + (-61 >> 8)) & 0xFF));
}

TEST_F(MLsymtab, WhatTheMacroHoldsIsNoLooseRecord) {
  run("s = \"text\"\nint a[4]\nfunc f() return \"body\"\nl = list_push(get_point(0, GET, 0, 0), list_create())");
  EXPECT_EQ(DBcount_records(d).loose, 0);
}

}  // namespace
