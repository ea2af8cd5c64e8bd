// VFLAG's main run more than once inside this process: each run starts from
// fresh state, so a change refused in one run never decides how the next
// one ends.
#include <gtest/gtest.h>

#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "vflag/vflag.h"

namespace {

TEST(VflagRunsTest, AChangeRefusedInOneRunDoesNotFailTheNext) {
  vt_test::InProcessRun run;
  vt_test::FixtureTree refused, changed, elsewhere;
  elsewhere.File("target.txt");
  // A link is passed over, so its change is refused.
  refused.Link("link.txt", elsewhere.HostPath("target.txt"));
  changed.File("plain.txt");

  ASSERT_TRUE(run.MapDrives("C=" + refused.Root(), refused.Root()));
  EXPECT_EQ(vt_test::RunMainInProcess(VflagMain, "vflag", {"LINK.TXT", "+R", "/N"}), 1);
  ASSERT_TRUE(run.MapDrives("C=" + changed.Root(), changed.Root()));
  EXPECT_EQ(vt_test::RunMainInProcess(VflagMain, "vflag", {"PLAIN.TXT", "+R", "/N"}), 0);
}

}  // namespace
