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

int VfindMain(int argc, char** argv);

namespace {

struct ProgramEnded {
  int exitCode;
};

struct RestoreCase {
  const char* name;
  std::vector<std::string> arguments;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

class VfindDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    saved_ = buffer;
    dos::SetEndHook([](int exitCode) { throw ProgramEnded{exitCode}; });
  }
  void TearDown() override {
    dos::SetEndHook({});
    EXPECT_EQ(chdir(saved_.c_str()), 0);
    unsetenv("VDRIVES");
  }
  std::string saved_;
};

TEST_P(VfindDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  // The run starts on drive D in D:\WORK; drive C is searched, and its walk
  // ends deep below its root.
  vt_test::FixtureTree c, d;
  c.File("x.txt").File("a/a1/y.txt").File("b/b1/z.txt");
  d.Directory("work");
  setenv("VDRIVES", ("C=" + c.Root() + ";D=" + d.Root()).c_str(), 1);
  ASSERT_EQ(chdir(d.HostPath("work").c_str()), 0);

  std::vector<std::string> arguments = {"vfind"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  try {
    VfindMain(static_cast<int>(arguments.size()), argv.data());
    FAIL() << "the run did not end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 0);
  }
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
