// `/?` and `--help` on every program: the help and exit code 0, before any
// banner or configuration file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "help/usage.h"
#include "tests/support/fixture.h"
#include "tests/support/runner.h"

namespace {

// Whether `part` stands in the text, line ends read as blanks (the help is
// filled into lines).
bool Contains(std::string text, const std::string& part) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text.find(part) != std::string::npos;
}

struct HelpCase {
  const char* program;
  const char* phrase;  // a phrase of its help page or notes
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.program; }

class HelpOptionTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpOptionTest, PrintsTheHelpAndEndsWithZeroWhateverTheSetup) {
  const HelpCase& c = GetParam();
  vt_test::FixtureTree tree;
  for (const char* option : {"/?", "--help"}) {
    vt_test::RunOptions options;
    options.arguments = {option};
    // A configuration file that does not exist would end every other run.
    options.environment = {{"VTOOLS", "/nonexistent/vtools.cfg"}, {"VDRIVES", "C=" + tree.Root()}};
    options.workingDirectory = tree.Root();
    vt_test::RunResult result = vt_test::Run(c.program, options);
    EXPECT_EQ(result.exitCode, 0) << c.program << " " << option << ": " << result.output << result.error;
    EXPECT_EQ(result.output.rfind(std::string("Usage: ") + c.program, 0), 0u) << result.output;
    EXPECT_TRUE(Contains(result.output, c.phrase)) << result.output;
    EXPECT_TRUE(Contains(result.output, "Exit codes:")) << result.output;
    EXPECT_FALSE(Contains(result.output, "version 2.01")) << result.output;
    EXPECT_FALSE(Contains(result.output, "Configuration File")) << result.output;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HelpOptionTest,
    ::testing::Values(HelpCase{"vdirrun", "executed from the DOS command line"},
                      HelpCase{"vfind", "Searches an entire drive or set of subdirectories"},
                      HelpCase{"vdelbut", "VDELBUT works on one directory only"},
                      HelpCase{"vflag", "Displays and optionally sets file attributes."},
                      HelpCase{"vdups", "present in two or more directories"},
                      HelpCase{"vrep", "updates them from the location specified"},
                      HelpCase{"vglobal", "throughout an entire directory structure"},
                      HelpCase{"vask", "the exit code is the position"},
                      HelpCase{"vshell", "Esc leaves"},
                      HelpCase{"setup", "preferences"}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.program); });

// The menu pages were written for DOS; where one says what the program does
// not do, the help says what it does instead.
TEST(HelpText, MendsThePagesThatSayWhatTheProgramDoesNot) {
  const std::string vdelbut = UsageText(*FindProgramHelp("vdelbut"));
  EXPECT_FALSE(Contains(vdelbut, "Will search all of C: drive")) << vdelbut;
  EXPECT_TRUE(Contains(vdelbut, "Will delete every file of the root directory of C: that does not match *.COM."))
      << vdelbut;
  const std::string vflag = UsageText(*FindProgramHelp("vflag"));
  EXPECT_FALSE(Contains(vflag, "are the only attributes")) << vflag;
  EXPECT_TRUE(Contains(vflag, "ReadOnly, Hidden, System and Archive can all be changed")) << vflag;
}

TEST(HelpText, NamesOnlyTheSwitchesAProgramTakes) {
  const std::string vflag = UsageText(*FindProgramHelp("vflag"));
  EXPECT_TRUE(Contains(vflag, "+R +H +S +A")) << vflag;
  EXPECT_FALSE(Contains(vflag, "/T ")) << vflag;
  const std::string vrep = UsageText(*FindProgramHelp("vrep"));
  EXPECT_TRUE(Contains(vrep, "/T ")) << vrep;
  EXPECT_FALSE(Contains(vrep, "+R +H")) << vrep;
  const std::string vask = UsageText(*FindProgramHelp("vask"));
  EXPECT_TRUE(Contains(vask, "1 to 10  the position of the answer given")) << vask;
}

TEST(HelpOption, OtherSwitchesAreStillRefused) {
  vt_test::FixtureTree tree;
  vt_test::RunOptions options;
  options.arguments = {"*.TXT", "/K"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("vfind", options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.output, "ERROR: Invalid command line option")) << result.output;
}

}  // namespace
