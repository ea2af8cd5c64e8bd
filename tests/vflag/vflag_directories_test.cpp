// VFLAG's main run inside this process: after the run, the drive that was
// current and the directories of both drives are what they were before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"

int VflagMain(int argc, char** argv);

namespace {

struct RestoreCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
};

void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

class VflagDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  vt_test::InProcessRun run_;
};

// The run starts on drive D in D:\WORK and works in C:\SUB.
TEST_P(VflagDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  vt_test::FixtureTree c, d;
  c.File("sub/keep.txt").File("sub/other.doc");
  d.Directory("work");
  ASSERT_TRUE(run_.MapDrives("C=" + c.Root() + ";D=" + d.Root(), d.HostPath("work")));

  EXPECT_EQ(vt_test::RunMainInProcess(VflagMain, "vflag", GetParam().arguments), GetParam().exitCode);
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\WORK");
  // The run entered C:\SUB; the drive's own directory is its root again.
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
  EXPECT_TRUE(c.Exists("sub/keep.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VflagDirectoriesTest,
    ::testing::Values(RestoreCase{"Completed", {"c:\\sub\\*.*", "+R"}, 0},
                      // Nothing matching is no error.
                      RestoreCase{"NothingMatches", {"c:\\sub\\*.bak", "+R"}, 0}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace
