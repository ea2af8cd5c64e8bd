// VFIND's main run inside this process: after the run, the drive that was
// current and the directories of both drives are what they were before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"

int VfindMain(int argc, char** argv);

namespace {

struct RestoreCase {
  const char* name;
  std::vector<std::string> arguments;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

class VfindDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  vt_test::InProcessRun run_;
};

TEST_P(VfindDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  // The run starts on drive D in D:\WORK; drive C is searched, and its walk
  // ends deep below its root.
  vt_test::FixtureTree c, d;
  c.File("x.txt").File("a/a1/y.txt").File("b/b1/z.txt");
  d.Directory("work");
  ASSERT_TRUE(run_.MapDrives("C=" + c.Root() + ";D=" + d.Root(), d.HostPath("work")));

  EXPECT_EQ(vt_test::RunMainInProcess(VfindMain, "vfind", GetParam().arguments), 0);
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\WORK");
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VfindDirectoriesTest,
    ::testing::Values(RestoreCase{"Tree", {"c:*.txt"}}, RestoreCase{"SingleDirectory", {"c:b\\b1\\*.txt", "/S"}},
                      RestoreCase{"AllDrives", {"c:*.txt", "/A"}}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace
