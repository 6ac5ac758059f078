// The find-or-create commands of points, construction lines and circles
// (ml_elements.cpp): what they leave in the drawing. What they answer is
// pinned by tests/ml/builtins/points.fwx and clines.fwx.
#include <gtest/gtest.h>

#include "DB/CELEM/chang.h"
#include "DB/grelem.h"
#include "ml_fixture.h"

namespace {

using MLelements = MLtest;

// Follows next from head and counts the records, so a null head gives 0; used on both the point
// chain and the construction-element chain.
long count_chain(Genobj* head) {
  long n = 0;
  for (Genobj* r = head; r; r = r->next) ++n;
  return n;
}

// Expected counts: two GETs at (1, 2) leave 1 point, two CREATEs add 2 more for 3, mode 0 at (5,
// 5) and at (1 + 1e-9, 2) adds none and stays 3, and create_point brings it to 4.
TEST_F(MLelements, GetFindsOrMakesOnePointCreateAlwaysMakesOne) {
  run("a = get_point(0, GET, 1, 2)\nb = get_point(0, GET, 1, 2)");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 1);
  run("a = get_point(0, CREATE, 1, 2)\nb = get_point(0, CREATE, 1, 2)");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 3);
  run("n = get_point(0, 0, 5, 5)\nn = get_point(0, 0, 1 + 1e-9, 2)");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 3);
  run("p = create_point(7, 8)");
  EXPECT_EQ(count_chain(d->grelem_set->cpts), 4);
}

// The newest record heads celems, so v is first and h second; the mode-0 line at 4 adds nothing,
// leaving 2.
TEST_F(MLelements, ConstructionLinesAreMadeOnTheirChangs) {
  run("h = get_hor_cline(0, CREATE, 2)\nv = get_ver_cline(0, GET, 3)\nn = get_hor_cline(0, 0, 4)");
  EXPECT_EQ(count_chain(d->grelem_set->celems), 2);
  auto* h = static_cast<Hcline*>(d->grelem_set->celems->next);
  ASSERT_EQ(h->type, DBhcline);
  EXPECT_EQ(h->coord->value, 2);
  EXPECT_TRUE(DBchang_is_horizontal(h->chang));
  auto* v = static_cast<Vcline*>(d->grelem_set->celems);
  ASSERT_EQ(v->type, DBvcline);
  EXPECT_EQ(v->coord->value, 3);
}

}  // namespace
