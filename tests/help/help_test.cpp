// `/?` and `--help` on every program: the help and exit code 0, before any
// banner or configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_pages.h"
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
  const char* program;  // the file in build/bin
  const char* command;  // the name it is installed under, which its usage names
  const char* phrase;   // a phrase of its help page or notes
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
    EXPECT_EQ(result.output.rfind(std::string("Usage: ") + c.command + "\n", 0) == 0 ||
                  result.output.rfind(std::string("Usage: ") + c.command + " ", 0) == 0,
              true)
        << result.output;
    EXPECT_TRUE(Contains(result.output, c.phrase)) << result.output;
    EXPECT_TRUE(Contains(result.output, "Exit codes:")) << result.output;
    EXPECT_TRUE(Contains(result.output, "  --version ")) << result.output;
    EXPECT_FALSE(Contains(result.output, "version 2.01")) << result.output;
    EXPECT_FALSE(Contains(result.output, "Configuration File")) << result.output;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HelpOptionTest,
    ::testing::Values(HelpCase{"vdirrun", "vdirrun", "executed from the DOS command line"},
                      HelpCase{"vfind", "vfind", "Searches an entire drive or set of subdirectories"},
                      HelpCase{"vdelbut", "vdelbut", "VDELBUT works on one directory only"},
                      HelpCase{"vflag", "vflag", "Displays and optionally sets file attributes."},
                      HelpCase{"vdups", "vdups", "present in two or more directories"},
                      HelpCase{"vrep", "vrep", "updates them from the location specified"},
                      HelpCase{"vglobal", "vglobal", "throughout an entire directory structure"},
                      HelpCase{"vask", "vask", "the exit code is the position"},
                      HelpCase{"vshell", "vshell", "Esc leaves"},
                      HelpCase{"setup", "vantorelware-setup", "preferences"}),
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

// What the help says a program does, against what it does.
struct HelpClaimCase {
  const char* program;
  const char* absent;  // a claim that is not true of the program
};

void PrintTo(const HelpClaimCase& c, std::ostream* os) { *os << c.program << ": " << c.absent; }

class HelpClaimTest : public ::testing::TestWithParam<HelpClaimCase> {};

TEST_P(HelpClaimTest, MakesNoClaimTheProgramDoesNotHold) {
  const HelpClaimCase& c = GetParam();
  const std::string usage = UsageText(*FindProgramHelp(c.program));
  EXPECT_FALSE(Contains(usage, c.absent)) << usage;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HelpClaimTest,
    ::testing::Values(
        // VASK reads no switches: typed, they are responses.
        HelpClaimCase{"vask", "/M "}, HelpClaimCase{"vask", "/Z "}, HelpClaimCase{"vask", "Switches"},
        HelpClaimCase{"vask", "[switches]"},
        // VGLOBAL always walks the tree.
        HelpClaimCase{"vglobal", "searches one directory"},
        // Neither pages, so neither has Q at a paging prompt.
        HelpClaimCase{"vantorelware-setup", "paging prompt"}, HelpClaimCase{"vshell", "paging prompt"},
        HelpClaimCase{"vantorelware-setup", "Usage: setup"},
        // VSHELL reads its first parameter only.
        HelpClaimCase{"vshell", "cancels itself"},
        // /X, /Z and /E=path are not turned around by a second one.
        HelpClaimCase{"vfind", "a switch given twice cancels itself"}),
    [](const ::testing::TestParamInfo<HelpClaimCase>& info) {
      std::string name;
      for (char c : std::string(info.param.program) + " " + info.param.absent) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(HelpText, NamesTheSwitchesThatTurnTheirSettingAround) {
  const std::string vflag = UsageText(*FindProgramHelp("vflag"));
  EXPECT_TRUE(Contains(vflag, "/M, /N, /P turn their setting around")) << vflag;
  const std::string vshell = UsageText(*FindProgramHelp("vshell"));
  EXPECT_TRUE(Contains(vshell, "the first parameter only")) << vshell;
}

// The switches a menu page names in its rows 19 to 22 ("/A :", "/R :").
std::string PageSwitchLetters(const HelpPage& page) {
  std::string letters;
  for (int row = 19; row <= 22; ++row) {
    const std::string text = HelpPageRow(page, row);
    for (std::size_t at = text.find(" : "); at != std::string::npos; at = text.find(" : ", at + 1)) {
      if (at >= 2 && text[at - 2] == '/') letters += text[at - 1];
    }
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

// The switches a program acts on, less the two that no page shows: /S (the
// walkers search the tree by default) and /Z (the menu shell adds it itself).
std::string ShownSwitchLetters(const ProgramHelp& help) {
  std::string letters;
  for (char letter : help.switchLetters) {
    if (letter != 'S' && letter != 'Z' && letter != '+') letters += letter;
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

// The menu pages are the system's own texts; the programs behind them differ
// in two places, each for a reason.
struct PageDifference {
  const char* entryName;
  const char* onPageOnly;      // shown, but nothing to act on
  const char* onProgramOnly;   // taken, but not shown
};
constexpr PageDifference kPageDifferences[] = {
    // VDELBUT works in one directory: there is no walk for /X's exclusions.
    {"VDELBUT.EXE", "X", ""},
    // VDUPS takes an exclusion as its first parameter, E=path.
    {"VDUPS.EXE", "", "E"},
};

TEST(HelpPages, SwitchRowsNameTheSwitchesTheProgramTakes) {
  for (const ProgramHelp& help : ProgramHelps()) {
    if (help.entryName.empty()) continue;
    const HelpPage* page = FindHelpPage(help.entryName);
    ASSERT_NE(page, nullptr) << help.entryName;
    std::string onPage = PageSwitchLetters(*page);
    std::string taken = ShownSwitchLetters(help);
    for (const PageDifference& difference : kPageDifferences) {
      if (help.entryName != difference.entryName) continue;
      for (const char* letter = difference.onPageOnly; *letter != '\0'; ++letter) {
        std::size_t at = onPage.find(*letter);
        ASSERT_NE(at, std::string::npos) << help.entryName << " no longer shows /" << *letter;
        onPage.erase(at, 1);
      }
      for (const char* letter = difference.onProgramOnly; *letter != '\0'; ++letter) {
        std::size_t at = taken.find(*letter);
        ASSERT_NE(at, std::string::npos) << help.program << " no longer takes /" << *letter;
        taken.erase(at, 1);
      }
    }
    EXPECT_EQ(onPage, taken) << help.entryName << ": the page's switch rows against what " << help.program
                             << " takes";
  }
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
