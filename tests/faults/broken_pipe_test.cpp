// A reader of standard output that goes away (`vfind '*.*' | head -1`): the
// program ends at once and silently, with the status a shell shows for
// SIGPIPE (141), as every filter does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"

namespace {

struct PipeCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  const char* firstLine;  // what head shows
  // Each case writes far more than the pipe holds, so that the program
  // meets the closed pipe whatever the timing.
  const char* workingDirectory = "work";
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class BrokenPipe : public ::testing::TestWithParam<PipeCase> {
 protected:
  static void SetUpTestSuite() {
    tree_ = new vt_test::FixtureTree;
    // Far more output than the pipe and the program's buffer hold.
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "f" + std::to_string(10000 + i) + ".bat";
      tree_->File("work/" + name, 1).File("copy/" + name, 1);
    }
    for (int i = 0; i < 200; ++i) tree_->Directory("many/d" + std::to_string(i));
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static vt_test::FixtureTree* tree_;
};

vt_test::FixtureTree* BrokenPipe::tree_ = nullptr;

TEST_P(BrokenPipe, EndsSilentlyWithStatus141) {
  const PipeCase& c = GetParam();
  // The status of the program, not of head.
  std::vector<std::string> arguments = {"-c", "\"$0\" \"$@\" | head -1; exit ${PIPESTATUS[0]}",
                                        vt_test::ProgramPath(c.program)};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  vt_test::RunResult result =
      faults::RunOn("/bin/bash", "C=" + tree_->Root(), tree_->HostPath(c.workingDirectory), arguments, "", {{"COMSPEC", "/bin/sh"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 141) << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, std::string(c.firstLine) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BrokenPipe,
    ::testing::Values(PipeCase{"Vfind", "vfind", {"C:\\*.*", "/N"}, "\"VFIND\" - File Finding Utility. version 2.01"},
                      PipeCase{"Vdirrun", "vdirrun", {"/N"}, "\"VDIRRUN\" - Executable File Find Utility. version 2.01"},
                      PipeCase{"Vflag", "vflag", {"*.*", "/N"}, "\"VFLAG\" - Attribute Setting utility. version 2.01"},
                      PipeCase{"Vdups", "vdups", {"C:\\", "/N"}, "\"VDUPS\" - Duplicate_File_Find_Utility. version 2.01"},
                      // The command's own output fills the pipe; VGLOBAL's next
                      // line meets it closed.
                      PipeCase{"Vglobal", "vglobal", {"seq 2000", "/N"},
                               "\"VGLOBAL\" - Global Execution Utility. version 2.01", "many"}));

}  // namespace
