// The property table and the property built-ins (ml_properties.cpp): the
// fields a write reaches, the record types a property applies to, Cancel on
// a refused property, defaults that last one run, and the library's names
// for every property. What the built-ins answer is pinned by
// tests/ml/builtins/properties.fwx and defaults.fwx.
#include <gtest/gtest.h>

#include <string>

#include "CC/MACRO/ml_internal.h"
#include "CC/MACRO/ml_properties.h"
#include "DB/DRAWING/settings.h"
#include "ml_fixture.h"

namespace {

using MLproperties = MLtest;

TEST_F(MLproperties, WritesReachTheDrawingsFields) {
  run("set_field(0, PN_STNGS_TOLERANCE, 0.25)\nset_field(0, PN_STNGS_UNIT, 1703)");
  EXPECT_DOUBLE_EQ(d->settings.tolerance, 0.25);
  EXPECT_EQ(d->settings.unit, 1703);
}

TEST_F(MLproperties, CancelOnARefusedPropertyAbandonsTheRun) {
  run("p = get_point(0, GET, 1, 1)");
  FWheadless().push_answer(EIbutton_cancel);
  EXPECT_EQ(run("set_field(p, PN_HATCHED, 1)\nprint 1", MLrun_abandoned), "");
  EXPECT_EQ(message(), "FW-MACRO:Invalid property type PN_HATCHED in string near line 1");
}

TEST_F(MLproperties, TheDimensionBitAdmitsTheDimensionTypes) {
  const MLproperty* vis = MLproperty_entry(PN_DIM_STYLE_VIS);
  ASSERT_NE(vis, nullptr);
  for (int t = DBhdim; t <= DBparallel_dim; ++t) EXPECT_TRUE(MLproperty_applies(*vis, t)) << t;
  EXPECT_TRUE(MLproperty_applies(*vis, DBdimension));
  EXPECT_FALSE(MLproperty_applies(*vis, DBchar_pt));
  const MLproperty* color = MLproperty_entry(PN_COLOR);
  EXPECT_TRUE(MLproperty_applies(*color, DBhdim));
  EXPECT_FALSE(MLproperty_applies(*color, DBparam));
}

TEST_F(MLproperties, DefaultsAreForgottenAfterTheRun) {
  EXPECT_EQ(run("set_default(PN_COLOR, 3)\nprint get_field(get_point(0, CREATE_DEF, 0, 0), PN_COLOR)"), "3");
  EXPECT_EQ(run("print get_field(get_point(0, CREATE_DEF, 2, 0), PN_COLOR)"),
            std::to_string(d->settings.point_color));
}

TEST_F(MLproperties, AFixedPointIsFixed) {
  run("p = get_point(0, CREATE, 1, 1)\nset_field(p, PN_FIXED_POINT, 1)");
  auto* p = static_cast<Char_pt*>(d->grelem_set->cpts);
  EXPECT_EQ(p->fixed_point, 1u);
  run("set_field(p, PN_FIXED_POINT, 0)");
  EXPECT_EQ(p->fixed_point, 0u);
}

TEST_F(MLproperties, TheLibraryNamesEveryProperty) {
  for (int n = 1; n < MLproperty_count; ++n)
    EXPECT_EQ(run(std::string("print ") + MLproperty_name(n)), std::to_string(n)) << MLproperty_name(n);
  EXPECT_EQ(MLproperty_count, 94);
}

}  // namespace
