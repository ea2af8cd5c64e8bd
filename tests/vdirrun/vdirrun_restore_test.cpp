// VDIRRUN's run inside the test process, so that the per-drive current
// directories it leaves behind can be read once it has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"

#define main VdirrunMain
#include "vdirrun/vdirrun.cpp"
#undef main

namespace {

struct Ended {
  int exitCode;
};

struct RestoreCase {
  const char* target;
  const char* reportStart;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.target; }

class VdirrunRestoreTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    driveC_.File("WORK/HERE.BAT", 1).Directory("OTHER");
    driveD_.File("BIN/TOOL.COM", 3);
    std::string drives = "C=" + driveC_.Root() + ";D=" + driveD_.Root();
    setenv("VDRIVES", drives.c_str(), 1);
    unsetenv("VTOOLS");
    std::filesystem::current_path(driveC_.HostPath("WORK"));
    dos::SetEndHook([](int exitCode) { throw Ended{exitCode}; });
  }

  void TearDown() override {
    dos::SetEndHook({});
    CloseReportFile();
    std::filesystem::current_path(previous_);
  }

  int RunInProcess(std::vector<std::string> parameters) {
    std::vector<char*> argv;
    std::string program = "vdirrun";
    argv.push_back(program.data());
    for (std::string& p : parameters) argv.push_back(p.data());
    argv.push_back(nullptr);
    try {
      VdirrunMain(static_cast<int>(parameters.size()) + 1, argv.data());
    } catch (const Ended& ended) {
      return ended.exitCode;
    }
    return -1;
  }

  vt_test::FixtureTree driveC_;
  vt_test::FixtureTree driveD_;

 private:
  std::filesystem::path previous_;
};

TEST_P(VdirrunRestoreTest, BothDrivesAreAsBeforeWhenTheRunEnds) {
  ASSERT_EQ(RunInProcess({GetParam().target, "/R=C:\\OUT.TXT"}), 0);
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\WORK");
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\");
  std::string report = driveC_.Read("out.txt");
  EXPECT_EQ(report.rfind(GetParam().reportStart, 0), 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(Targets, VdirrunRestoreTest,
                         ::testing::Values(RestoreCase{"D:\\BIN", "D:\\BIN\\\n    TOOL.COM "},
                                           RestoreCase{"d:bin", "D:\\BIN\\\n    TOOL.COM "},
                                           RestoreCase{"C:\\OTHER", "\n-----"},
                                           RestoreCase{"C:\\WORK", "C:\\WORK\\\n    HERE.BAT "}));

}  // namespace
