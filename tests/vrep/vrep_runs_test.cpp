// VREP's main run more than once inside this process: each run starts from
// fresh state, so what one run counted never decides how the next one ends.
#include <gtest/gtest.h>

#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "vrep/vrep.h"

namespace {

TEST(VrepRunsTest, ACopyRefusedInOneRunDoesNotFailTheNext) {
  vt_test::InProcessRun run;
  vt_test::FixtureTree refused, replaced;
  refused.TextFile("src/x.txt", "new").TextFile("other/y.txt", "other");
  refused.Link("x.txt", refused.HostPath("other/y.txt"));
  replaced.TextFile("src/x.txt", "new").TextFile("x.txt", "old");

  ASSERT_TRUE(run.MapDrives("C=" + refused.Root(), refused.Root()));
  EXPECT_EQ(vt_test::RunMainInProcess(VrepMain, "vrep", {"SRC\\X.TXT"}), 1);
  ASSERT_TRUE(run.MapDrives("C=" + replaced.Root(), replaced.Root()));
  EXPECT_EQ(vt_test::RunMainInProcess(VrepMain, "vrep", {"SRC\\X.TXT"}), 0);
  EXPECT_EQ(replaced.Read("x.txt"), "new");
}

}  // namespace
