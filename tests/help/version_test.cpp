// `--version` as the first parameter of every program: its name and version,
// exit code 0, and nothing else done (no walk, no command run, no question).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

class VersionOptionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VersionOptionTest, PrintsTheNameAndVersionAndDoesNothingElse) {
  const std::string program = GetParam();
  vt_test::FixtureTree tree;
  tree.File("sub/a.txt");
  const std::string ran = tree.HostPath("ran");
  // An interpreter that leaves a trace: VGLOBAL must not start it.
  tree.TextFile("interpreter", "#!/bin/sh\ntouch '" + ran + "'\n", 0755);
  vt_test::RunOptions options;
  options.arguments = {"--version"};
  // A configuration file that does not exist would end every other run.
  options.environment = {{"VTOOLS", "/nonexistent/vtools.cfg"},
                         {"VDRIVES", "C=" + tree.Root()},
                         {"COMSPEC", tree.HostPath("interpreter")}};
  options.workingDirectory = tree.Root();
  // Keys that would answer a question, were one asked.
  options.input = "y\r\r\r\r";
  vt_test::RunResult result = vt_test::Run(program, options);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  // SETUP names itself as it is installed, vantorelware-setup.
  const std::string name = program == "setup" ? "vantorelware-setup" : program;
  EXPECT_EQ(result.output, name + " (Vantorelware) 2.01\n") << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_FALSE(tree.Exists("ran"));
  EXPECT_TRUE(tree.Exists("sub/a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionOptionTest,
                         ::testing::Values("vdirrun", "vfind", "vdelbut", "vflag", "vdups", "vrep", "vglobal", "vask",
                                           "vshell", "setup"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Neither the version nor the help needs the menu's full screen.
TEST(VersionOption, TheMenuShellAnswersOnATerminalTooSmallForItsScreen) {
  vt_test::FixtureTree tree;
  for (const char* option : {"--version", "--help"}) {
    vt_test::ScreenSession session(vt_test::ProgramPath("vshell"), {option}, {{"VDRIVES", "C=" + tree.Root()}},
                                   tree.Root(), vt_test::TerminalSize{24, 80});
    EXPECT_EQ(session.WaitForExit(), 0) << option << "\n" << session.RawOutput();
    EXPECT_EQ(session.RawOutput().find("at least 80 columns"), std::string::npos) << session.RawOutput();
    EXPECT_TRUE(session.TerminalInNormalMode());
  }
}

}  // namespace
