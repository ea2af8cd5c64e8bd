// VDUPS's main run more than once inside this process: each run starts from
// fresh state, so the names and figures of one run never reach the next.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "tests/support/program_run.h"
#include "vdups/vdups.h"

namespace {

TEST(VdupsRunsTest, ASecondRunReportsOnlyTheNamesAndFiguresOfItsOwnTree) {
  vt_test::InProcessRun run;
  vt_test::FixtureTree first, second;
  first.File("a/first.txt", 10).File("b/first.txt", 10).File("c/first.txt", 10);
  second.File("a/second.txt", 3).File("b/second.txt", 4);

  ASSERT_TRUE(run.MapDrives("C=" + first.Root(), first.Root()));
  ASSERT_EQ(vt_test::RunMainInProcess(VdupsMain, "vdups", {"/R=C:\\OUT.TXT", "/N"}), 0);
  ASSERT_TRUE(vt_test::HasLine(first.Read("out.txt"), "FIRST.TXT"));
  ASSERT_TRUE(run.MapDrives("C=" + second.Root(), second.Root()));
  ASSERT_EQ(vt_test::RunMainInProcess(VdupsMain, "vdups", {"/R=C:\\OUT.TXT", "/N"}), 0);

  const std::string report = second.Read("out.txt");
  EXPECT_TRUE(vt_test::HasLine(report, "SECOND.TXT")) << report;
  EXPECT_FALSE(vt_test::Contains(report, "FIRST.TXT")) << report;
  EXPECT_EQ(vt_test::Total(report, "Total number of directories searched:"), 3) << report;
  EXPECT_EQ(vt_test::Total(report, "Number of filenames duplicated:"), 1) << report;
  EXPECT_EQ(vt_test::Total(report, "Number of duplicate filenames:"), 2) << report;
  EXPECT_EQ(vt_test::Total(report, "  occupying a total, in bytes, of:"), 7) << report;
}

}  // namespace
