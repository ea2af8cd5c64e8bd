// Every way a program ends on a terminal leaves the cursor below the last
// line it wrote: what the shell writes next (its prompt) neither hides a
// line nor stands on one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

std::vector<std::string> ShownLines(vt_test::ScreenSession& screen) {
  std::vector<std::string> lines;
  for (int row = 1; row <= screen.Rows(); ++row) {
    std::string line = screen.Row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

struct EndingCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  // Typed once the first text stands on the screen, and so on.
  std::vector<std::pair<std::string, std::string>> dialogue;
  int signal;  // sent after the dialogue; 0 for none
  int exitCode;
};

void PrintTo(const EndingCase& row, std::ostream* out) { *out << row.name; }

class EndingTest : public testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, WhatTheShellWritesNextLandsBelowTheLastLine) {
  const EndingCase& c = GetParam();
  vt_test::FixtureTree tree;
  tree.Directory("vt").Directory("work");
  for (int i = 1; i <= 40; ++i) tree.File("work/F" + std::to_string(i) + ".TXT", i);
  tree.TextFile("work/RO.TXT", "kept\n", 0444);
  vt_test::ScreenSession screen(vt_test::ProgramPath(c.program), c.arguments, {{"VDRIVES", "C=" + tree.Root()}},
                                tree.HostPath("work"));
  for (const auto& [awaited, keys] : c.dialogue) {
    ASSERT_TRUE(screen.WaitFor(awaited)) << awaited << "\n" << screen.Text();
    screen.Type(keys);
  }
  if (c.signal != 0) screen.Signal(c.signal);
  EXPECT_EQ(screen.WaitForExit(), c.exitCode) << screen.Text();
  const std::vector<std::string> before = ShownLines(screen);
  ASSERT_FALSE(before.empty());
  screen.WriteFromOutside("PROMPT$ ");
  const std::vector<std::string> after = ShownLines(screen);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "PROMPT$") << screen.Text();
  // Above it the program's lines as they stood, the last one right above,
  // moved up when the last was on the bottom row.
  std::vector<std::string> above(after.begin(), after.end() - 1);
  // (A program may end with empty lines.)
  while (!above.empty() && above.back().empty()) above.pop_back();
  ASSERT_GE(before.size(), above.size()) << screen.Text();
  ASSERT_GE(above.size(), std::min<std::size_t>(before.size(), 24)) << screen.Text();
  EXPECT_EQ(above, std::vector<std::string>(before.end() - static_cast<std::ptrdiff_t>(above.size()), before.end()))
      << screen.Text();
  EXPECT_TRUE(screen.TerminalInNormalMode());
}

const std::string kPagerPrompt = "Press any key to continue";

// SETUP's first page answered, the file to go where no directory is.
const std::vector<std::pair<std::string, std::string>> kSetupPlace = {
    {"==>", "VTOOLS.CFG\r"}, {"C:\\VT )", "C:\\VT\r"}, {"Is this correct?", "y"}};

std::vector<std::pair<std::string, std::string>> SetupToTheEnd() {
  std::vector<std::pair<std::string, std::string>> dialogue = kSetupPlace;
  dialogue.push_back({"color video", "nnnn"});
  dialogue.push_back({"in a file?", "n"});
  dialogue.push_back({"No color monitor.", "y"});
  dialogue.push_back({"Press any key to continue.", "x"});
  return dialogue;
}

const EndingCase kEndings[] = {
    {"VfindNormalEnd", "vfind", {"F1*.TXT", "/N"}, {}, 0, 0},
    {"VfindErrorExit", "vfind", {"*.TXT", "/K"}, {}, 0, 1},
    {"VfindRuntimeError", "vfind", {"*.TXT", "/R=C:\\WORK\\RO.TXT"}, {}, 0, 5},
    {"VfindQAtThePager", "vfind", {"*.TXT"}, {{"continue", "q"}}, 0, 0},
    {"VfindSignalAtThePager", "vfind", {"*.TXT"}, {{"continue", ""}}, SIGTERM, 128 + SIGTERM},
    {"SetupNormalEnd", "setup", {}, SetupToTheEnd(), 0, 0},
    {"SetupRuntimeError",
     "setup",
     {},
     {{"==>", "VTOOLS.CFG\r"}, {"C:\\VT )", "C:\\NOPE\r"}, {"Is this correct?", "y"}},
     0,
     3},
    {"SetupSignal", "setup", {}, kSetupPlace, SIGTERM, 128 + SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Table, EndingTest, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

}  // namespace
