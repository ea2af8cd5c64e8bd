// VDELBUT's main run inside this process: whichever way the run ends after
// it has entered the directory, the drive that was current and the
// directories of both drives are what they were before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"

int VdelbutMain(int argc, char** argv);

namespace {

struct RestoreCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
};

void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

class VdelbutDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  vt_test::InProcessRun run_;
};

// The run starts on drive D in D:\WORK and works in C:\SUB.
TEST_P(VdelbutDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  vt_test::FixtureTree c, d;
  c.File("sub/keep.txt").File("sub/other.doc");
  d.Directory("work");
  ASSERT_TRUE(run_.MapDrives("C=" + c.Root() + ";D=" + d.Root(), d.HostPath("work")));

  EXPECT_EQ(vt_test::RunMainInProcess(VdelbutMain, "vdelbut", GetParam().arguments), GetParam().exitCode);
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\WORK");
  // The run entered C:\SUB; the drive's own directory is its root again.
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
  EXPECT_TRUE(c.Exists("sub/keep.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VdelbutDirectoriesTest,
    ::testing::Values(RestoreCase{"Completed", {"c:\\sub\\*.txt", "/N"}, 0},
                      // The existence test's error changes back before it ends.
                      RestoreCase{"NothingMatches", {"c:\\sub\\*.bak", "/N"}, 1}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace
