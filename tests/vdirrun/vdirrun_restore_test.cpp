// VDIRRUN's run inside the test process, so that the per-drive current
// directories it leaves behind can be read once it has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "lib/output.h"
#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "vdirrun/vdirrun.h"

namespace {

struct RestoreCase {
  const char* target;
  // Text the report must begin with. C:\OTHER holds no program, so its report has no heading and
  // opens with the empty line and the rule of the totals.
  const char* reportStart;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.target; }

class VdirrunRestoreTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  void SetUp() override {
    driveC_.File("WORK/HERE.BAT", 1).Directory("OTHER");
    driveD_.File("BIN/TOOL.COM", 3);
    // The run shares this process's environment, so a configuration named there would otherwise
    // take part in it.
    unsetenv("VTOOLS");
    ASSERT_TRUE(run_.MapDrives("C=" + driveC_.Root() + ";D=" + driveD_.Root(), driveC_.HostPath("WORK")));
  }

  // The program runs inside this process, so no process exit closes its report between two cases.
  void TearDown() override { CloseReportFile(); }

  int RunInProcess(std::vector<std::string> parameters) {
    return vt_test::RunMainInProcess(VdirrunMain, "vdirrun", std::move(parameters));
  }

  vt_test::FixtureTree driveC_;
  vt_test::FixtureTree driveD_;
  vt_test::InProcessRun run_;
};

TEST_P(VdirrunRestoreTest, BothDrivesAreAsBeforeWhenTheRunEnds) {
  ASSERT_EQ(RunInProcess({GetParam().target, "/R=C:\\OUT.TXT"}), 0);
  // Drives count from 1 for A, so 3 is C and 4 is D. C must still be current in WORK, and D at its
  // root, even after a run on D:\BIN.
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\WORK");
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\");
  std::string report = driveC_.Read("out.txt");
  EXPECT_EQ(report.rfind(GetParam().reportStart, 0), 0u) << report;
}

// d:bin is taken from D's current directory, the root, and so gives the same report as D:\BIN.
INSTANTIATE_TEST_SUITE_P(Targets, VdirrunRestoreTest,
                         ::testing::Values(RestoreCase{"D:\\BIN", "D:\\BIN\\\n    TOOL.COM "},
                                           RestoreCase{"d:bin", "D:\\BIN\\\n    TOOL.COM "},
                                           RestoreCase{"C:\\OTHER", "\n-----"},
                                           RestoreCase{"C:\\WORK", "C:\\WORK\\\n    HERE.BAT "}));

}  // namespace
