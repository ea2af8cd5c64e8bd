// VDUPS's main run inside this process: after a search, the drive that was
// current and the current directories of the drives are what they were.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "tests/support/program_run.h"
#include "vdups/vdups.h"

namespace {

using RestoreCase = vt_test::ProgramCase;

class VdupsDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  vt_test::InProcessRun run_;
};

TEST_P(VdupsDirectoriesTest, PutsBackTheCurrentDriveAndTheDirectoriesOfBothDrives) {
  // The run starts on drive D in D:\WORK, drive C at its root. Both trees
  // hold repeated names deep down, so that their first occurrences are
  // fetched again after the walk.
  // Drive E, searched only with AllDrives, is neither the current drive nor
  // the one named nor the last one walked (F): its root is where the loop
  // leaves it.
  vt_test::FixtureTree c, d, e, f;
  c.File("x.txt").File("a/a1/x.txt").File("a/a1/y.txt").File("b/b1/y.txt");
  d.File("work/s/s1/z.txt").File("work/t/z.txt");
  e.File("g/g1/v.txt").File("h/v.txt");
  ASSERT_TRUE(run_.MapDrives("C=" + c.Root() + ";D=" + d.Root() + ";E=" + e.Root() + ";F=" + f.Root(),
                              d.HostPath("work")));

  EXPECT_EQ(vt_test::RunMainInProcess(VdupsMain, "vdups", GetParam().arguments), 0);
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\WORK");
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
  EXPECT_EQ(dos::CurrentDirectory(5), "E:\\");
}

INSTANTIATE_TEST_SUITE_P(
    Searches, VdupsDirectoriesTest,
    ::testing::Values(RestoreCase{"OtherDrive", {"C:"}}, RestoreCase{"OtherDriveWithPath", {"c:\\a\\a1"}},
                      RestoreCase{"CurrentDirectory", {}}, RestoreCase{"CurrentDrive", {"D:"}},
                      RestoreCase{"AllDrivesFromC", {"C:", "/A"}}),
    vt_test::ProgramCaseName);

}  // namespace
