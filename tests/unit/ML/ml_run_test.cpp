// The run driver (ml_run.cpp): what lives on from one run to the next, the
// inputs a run takes (a missing file, a String record), the memory reserve,
// the library script, where `print` goes without a host's output, the
// extension table, and the merge of two points.
#include <gtest/gtest.h>

#include <string>

#include "CC/MACRO/ml_internal.h"
#include "DB/string_record.h"
#include "EI/memory.h"
#include "UT/iostream.h"
#include "ml_fixture.h"

namespace {

using MLrun = MLtest;

TEST_F(MLrun, VariablesAndTheirStringsLiveOnBetweenRuns) {
  EXPECT_EQ(run("s = \"kept\"\nt = s\ns = \"other\"\nprint t, s"), "kept other");
  EXPECT_EQ(run("print t"), "kept");
}

TEST_F(MLrun, AnAbandonedRunKeepsWhatEarlierItemsDefined) {
  run("keep = 1\nfunc f() return 2\nboom = 1/0\nlost = 1", MLrun_abandoned);
  EXPECT_EQ(run("print keep, f()"), "1 2");
  EXPECT_EQ(fails("print lost"), "FW-MACRO:Undefined variable lost in string near line 1");
}

TEST_F(MLrun, AMissingFileIsReported) {
  EXPECT_EQ(MLrun_file("/nonexistent/dir/none.fwx"), MLrun_no_input);
  EXPECT_EQ(FWheadless().count(30004), 1);  // "File i/o error -- ENOENT"
}

TEST_F(MLrun, AStringRecordRuns) {
  String* s = DBnew_string("print 6 * 7");
  EXPECT_EQ(MLrun_string(s), MLrun_ok);
  DBfree_genobj(s);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0], "42");
}

TEST_F(MLrun, TheMemoryReserveIsCheckedBeforeARun) {
  run("print 1");  // set up first
  EIset_fail_at(1, true);
  EXPECT_EQ(MLrun_text("print 2"), MLrun_abandoned);
  EIreset_memory_faults();
  EXPECT_EQ(message(), "FW-MACRO:Could not preallocate memory in string near line 0");
  EXPECT_EQ(run("print 3"), "3");
}

TEST_F(MLrun, WithoutTheLibraryScriptNothingRuns) {
  IOremove_text_resource(2550);
  EXPECT_EQ(MLrun_text("print 1"), MLrun_no_input);
  EXPECT_EQ(FWheadless().count(MLmsg_no_library), 1);
  EXPECT_EQ(message(), "Could not find file 'MCLDEFS'.");
  EXPECT_FALSE(MLinitialized());
  MLregister_library();
  EXPECT_EQ(run("print CREATE_DEF"), "12");
}

TEST_F(MLrun, WithoutAHostOutputPrintGoesToTheDocumentLine) {
  MLset_output(nullptr);
  run("print 1, \"a\"");
  EXPECT_EQ(FWheadless().events().back().text, "1 a");
  EXPECT_EQ(FWheadless().events().back().kind, FWheadless_host::Event::prompt);
}

TEST_F(MLrun, NoExtensionsYet) { EXPECT_FALSE(MLrun_extension(11001)); }

TEST_F(MLrun, MergedPointsRetargetVariables) {
  run("p = get_point(0, CREATE, 1, 1)\nq = get_point(0, CREATE, 2, 2)\nhandle h[1]\nh[0] = p\nl = list_push(p, list_create())");
  auto* q = static_cast<Char_pt*>(d->grelem_set->cpts);
  auto* p = static_cast<Char_pt*>(q->next);
  EXPECT_EQ(MLretarget_handles(p, q), 1);
  EXPECT_EQ(run("print p == q, h[0] == q, list_first(l) == q"), "1 1 1");
}

}  // namespace
