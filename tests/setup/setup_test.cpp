// SETUP run as a user runs it, on a drive C made of a fixture tree: the pages
// and the summary on the screen (libvterm), answers from a pipe, the file it
// writes, and the old file kept until the summary is confirmed.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::HostNames;

using vt_test::Lines;

using vt_test::Environment;

// Page 1 answered: the name, the directory, and Y at its confirmation.
std::string PlaceKeys(const std::string& name = "VTOOLS.CFG", const std::string& directory = "C:\\VT") {
  return name + "\r" + directory + "\ry";
}

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

class SetupTest : public ::testing::Test {
 protected:
  SetupTest() { tree_.Directory("vt").Directory("work"); }

  Environment Env() const { return {{"VDRIVES", "C=" + tree_.Root()}}; }

  vt_test::RunResult RunPiped(const std::string& keys) {
    vt_test::RunOptions options;
    options.environment = Env();
    options.workingDirectory = tree_.HostPath("work");
    options.input = keys;
    vt_test::RunResult result = vt_test::Run("setup", options);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  std::unique_ptr<vt_test::ScreenSession> OpenSetup() {
    return std::make_unique<vt_test::ScreenSession>(vt_test::ProgramPath("setup"), std::vector<std::string>{}, Env(),
                                                    tree_.HostPath("work"));
  }

  // The rows of the screen that hold text, trailing blanks removed.
  static std::vector<std::string> ScreenLines(vt_test::ScreenSession& session) {
    std::vector<std::string> lines;
    for (int row = 1; row <= 25; ++row) lines.push_back(Trimmed(session.Row(row)));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  vt_test::FixtureTree tree_;
};

struct AnswerCase {
  const char* name;
  std::string answers;  // pages 2 and 3, after page 1
  std::vector<std::string> summary;
  std::string file;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

class SetupAnswerTest : public SetupTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SetupAnswerTest, TheAnswersGiveTheSummaryAndTheFileLines) {
  const AnswerCase& c = GetParam();
  auto session = OpenSetup();
  session->Type(PlaceKeys() + c.answers);
  ASSERT_TRUE(session->WaitFor("Is this correct? ( Y/N ) : ")) << session->Text();
  ASSERT_TRUE(session->WaitFor(c.summary.back())) << session->Text();
  std::vector<std::string> expected = c.summary;
  expected.insert(expected.end(), {"", "", "Is this correct? ( Y/N ) :"});
  EXPECT_EQ(ScreenLines(*session), expected);
  session->Type("y");
  ASSERT_TRUE(session->WaitFor("Press any key to continue.")) << session->Text();
  session->Type("x");
  EXPECT_EQ(session->WaitForExit(), 0) << session->Text();
  ASSERT_TRUE(tree_.Exists("vt/vtools.cfg"));
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), c.file);
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

const std::vector<std::string> kAllNo = {
    "No color monitor.", "Do not ask permission to enter directories.", "Print report only when requested.",
    "Write report to disk only when requested.", "No directories to always be excluded."};

INSTANTIATE_TEST_SUITE_P(
    Answers, SetupAnswerTest,
    ::testing::Values(
        AnswerCase{"AllNo", "nnnnn", kAllNo, ""},
        AnswerCase{"AllYes",
                   "yyyyC:\\TEMP\rC:\\DOS\r\ryC:\\REPORT.FIL\r",
                   {"Color Monitor.", "Ask permission to enter each directory.", "ALWAYS print a report.",
                    "ALWAYS write report to disk.", "ALWAYS Exclude directories given."},
                   "MONO=NO\nQUESTION=YES\nPRINT=YES\nEXCLUDE=C:\\TEMP\nEXCLUDE=C:\\DOS\nREPORT=C:\\REPORT.FIL\n"},
        AnswerCase{"UpperCaseYesAndValuesAsTyped",
                   "YnnYc:\\temp\\\r\rn",
                   {"Color Monitor.", "Do not ask permission to enter directories.", "Print report only when requested.",
                    "Write report to disk only when requested.", "ALWAYS Exclude directories given."},
                   "MONO=NO\nEXCLUDE=c:\\temp\\\n"},
        AnswerCase{"AReportWithoutAPathWritesNothing", "nnnny\r", kAllNo, ""},
        AnswerCase{"SkippingWithoutADirectoryWritesNothing", "nnny\rn", kAllNo, ""},
        AnswerCase{"AnyOtherKeyIsNo", "\rq2 \t", kAllNo, ""},
        // Printing and the report file are told apart in the summary.
        AnswerCase{"PrintButNoReportFile",
                   "nnynn",
                   {"No color monitor.", "Do not ask permission to enter directories.", "ALWAYS print a report.",
                    "Write report to disk only when requested.", "No directories to always be excluded."},
                   "PRINT=YES\n"},
        AnswerCase{"AReportFileButNoPrint",
                   "nnnnyC:\\R.TXT\r",
                   {"No color monitor.", "Do not ask permission to enter directories.", "Print report only when requested.",
                    "ALWAYS write report to disk.", "No directories to always be excluded."},
                   "REPORT=C:\\R.TXT\n"},
        AnswerCase{"ColourAndQuestionApart",
                   "nynnn",
                   {"No color monitor.", "Ask permission to enter each directory.", "Print report only when requested.",
                    "Write report to disk only when requested.", "No directories to always be excluded."},
                   "QUESTION=YES\n"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, AKeyWithTwoCodesAnswersTwoQuestions) {
  auto session = OpenSetup();
  session->Type(PlaceKeys());
  ASSERT_TRUE(session->WaitFor("Do you have a color video card and monitor? ( Y/N ) : ")) << session->Text();
  // The Up arrow is 0 and 72 ("H"): no to the colour question, and no to the
  // next one; the "y" that follows answers the third.
  session->Type("\x1b[A");
  ASSERT_TRUE(session->WaitFor("Always print report or results? ( Y/N ) : ")) << session->Text();
  session->Type("ynn");
  ASSERT_TRUE(session->WaitFor("No directories to always be excluded.")) << session->Text();
  EXPECT_EQ(Trimmed(session->Row(1)), "No color monitor.");
  EXPECT_EQ(Trimmed(session->Row(2)), "Do not ask permission to enter directories.");
  EXPECT_EQ(Trimmed(session->Row(3)), "ALWAYS print a report.");
  session->Type("yx");
  EXPECT_EQ(session->WaitForExit(), 0) << session->Text();
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "PRINT=YES\n");
}

TEST_F(SetupTest, TheFirstPageAsksForTheNameAndThePlace) {
  auto session = OpenSetup();
  session->Type("VTOOLS.CFG\rC:\\VT\\\r");
  ASSERT_TRUE(session->WaitFor("Is this correct?")) << session->Text();
  std::vector<std::string> lines = ScreenLines(*session);
  ASSERT_EQ(lines.size(), 16u) << session->Text();
  EXPECT_NE(lines[0].find("Vantorelware"), std::string::npos);
  std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"", "Creating default file...", "",
                                            "Enter name for default file ( Ex: VTOOLS.CFG )", "==>VTOOLS.CFG", "",
                                            "Enter the drive and path for default file ( Ex: C:\\VT )",
                                            "NOTE: To use the utility shell included, the default",
                                            "      file MUST be in the same directory as Vantorelware.",
                                            "==>C:\\VT\\", "", "", "C:\\VT\\VTOOLS.CFG", "",
                                            "Is this correct? ( Y/N ) :"}));
  // Any key but Y asks again.
  session->Type("n");
  for (int attempt = 0; attempt < 100 && Trimmed(session->Row(6)) != "==>"; ++attempt) session->WaitFor("\x01", 50);
  EXPECT_EQ(Trimmed(session->Row(6)), "==>") << session->Text();
  EXPECT_EQ(Trimmed(session->Row(7)), "") << session->Text();
}

struct PlaceCase {
  const char* name;
  std::string fileName;
  std::string directory;  // "@" stands for the fixture's host path of vt
  std::string setLine;
  std::string hostFile;  // below the fixture's root
};

void PrintTo(const PlaceCase& row, std::ostream* out) { *out << row.name; }

class SetupPlaceTest : public SetupTest, public ::testing::WithParamInterface<PlaceCase> {};

std::string Expand(const std::string& text, const std::string& hostDirectory) {
  std::string out = text;
  for (std::size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + hostDirectory.size())) {
    out.replace(at, 1, hostDirectory);
  }
  return out;
}

TEST_P(SetupPlaceTest, TheClosingPageNamesTheFileForAutoexecAndForTheShell) {
  const PlaceCase& c = GetParam();
  std::string vt = tree_.HostPath("vt");
  vt_test::RunResult result = RunPiped(PlaceKeys(c.fileName, Expand(c.directory, vt)) + "nnnnn" + "y" + "x");
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  ASSERT_TRUE(tree_.Exists(c.hostFile)) << result.output << result.error;
  std::vector<std::string> lines = Lines(result.output);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != Expand(c.setLine, vt)) ++at;
  ASSERT_LT(at + 1, lines.size()) << result.output;
  EXPECT_EQ(lines[at + 1], "export VTOOLS=" + tree_.HostPath(c.hostFile)) << result.output;
  EXPECT_EQ(lines[at - 2], "NOTE: you must add the following line to your AUTOEXEC.BAT:");
  EXPECT_EQ(lines[at + 2], "");
  EXPECT_EQ(lines[at + 4], "You must also add the directory containing Vantorelware to your path");
}

INSTANTIATE_TEST_SUITE_P(
    Places, SetupPlaceTest,
    ::testing::Values(
        PlaceCase{"DosDirectory", "VTOOLS.CFG", "C:\\VT", "SET VTOOLS=C:\\VT\\VTOOLS.CFG", "vt/vtools.cfg"},
        PlaceCase{"NoDoubledBackslash", "VTOOLS.CFG", "C:\\VT\\", "SET VTOOLS=C:\\VT\\VTOOLS.CFG", "vt/vtools.cfg"},
        PlaceCase{"TheNameKeepsSixteenCharacters", "ABCDEFGHIJKLMNOPQRST", "C:\\VT",
                  "SET VTOOLS=C:\\VT\\ABCDEFGHIJKLMNOP", "vt/abcdefghijklmnop"},
        PlaceCase{"NoDirectoryIsTheRoot", "SUITE.CFG", "", "SET VTOOLS=\\SUITE.CFG", "suite.cfg"},
        PlaceCase{"AHostDirectoryIsJoinedWithASlash", "vtools.cfg", "@", "SET VTOOLS=@/vtools.cfg", "vt/vtools.cfg"},
        PlaceCase{"AHostDirectoryEndingInASlash", "Suite.Cfg", "@/", "SET VTOOLS=@/Suite.Cfg", "vt/Suite.Cfg"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, NAtTheSummaryAsksAgainAndOnlyTheLastAnswersReplaceTheOldFile) {
  tree_.TextFile("vt/vtools.cfg", "EXCLUDE=C:\\OLD\n");
  auto session = OpenSetup();
  session->Type(PlaceKeys() + "yyynn");
  ASSERT_TRUE(session->WaitFor("Color Monitor.")) << session->Text();
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "EXCLUDE=C:\\OLD\n");
  session->Type("n");
  ASSERT_TRUE(session->WaitFor("Do you have a color video card and monitor?")) << session->Text();
  session->Type("nynn");
  ASSERT_TRUE(session->WaitFor("Always report results in a file?")) << session->Text();
  session->Type("n");
  ASSERT_TRUE(session->WaitFor("No color monitor.")) << session->Text();
  EXPECT_EQ(Trimmed(session->Row(2)), "Ask permission to enter each directory.");
  // Still the old file, and the new content beside it.
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "EXCLUDE=C:\\OLD\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")).size(), 2u);
  session->Type("y");
  ASSERT_TRUE(session->WaitFor("Default file created.")) << session->Text();
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "QUESTION=YES\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
  session->Type("x");
  EXPECT_EQ(session->WaitForExit(), 0);
}

struct InterruptCase {
  const char* name;
  std::string keys;  // then the end of input
};

void PrintTo(const InterruptCase& row, std::ostream* out) { *out << row.name; }

class SetupInterruptTest : public SetupTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(SetupInterruptTest, TheEndOfInputBeforeTheLastYLeavesTheOldFileAsItWas) {
  const InterruptCase& c = GetParam();
  tree_.TextFile("vt/vtools.cfg", "MONO=NO\n");
  vt_test::RunResult result = RunPiped(c.keys);
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SetupInterruptTest,
    ::testing::Values(InterruptCase{"OnTheFirstPage", "VTOOLS.CFG\r"},
                      InterruptCase{"DuringTheQuestions", PlaceKeys() + "yy"},
                      InterruptCase{"InTheSkipList", PlaceKeys() + "yyyyC:\\TEMP\r"},
                      InterruptCase{"AtTheSummary", PlaceKeys() + "yyynn"},
                      InterruptCase{"AfterAnNAtTheSummary", PlaceKeys() + "yyynnn" + "nnnnn"},
                      // Only Y confirms the summary: every other key asks
                      // the questions again.
                      InterruptCase{"AfterEnterAtTheSummary", PlaceKeys() + "yyynn" + "\r"},
                      InterruptCase{"AfterASpaceAtTheSummary", PlaceKeys() + "yyynn" + " "},
                      InterruptCase{"AfterEscAtTheSummary", PlaceKeys() + "yyynn" + "\x1b"},
                      InterruptCase{"AfterAnotherLetterAtTheSummary", PlaceKeys() + "yyynn" + "j"}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, CtrlCAtTheSummaryLeavesTheOldFileAndNothingBesideIt) {
  tree_.TextFile("vt/vtools.cfg", "MONO=NO\n");
  auto session = OpenSetup();
  session->Type(PlaceKeys() + "nyynn");
  ASSERT_TRUE(session->WaitFor("No color monitor.")) << session->Text();
  EXPECT_EQ(HostNames(tree_.HostPath("vt")).size(), 2u);
  session->Type("\x03");
  EXPECT_EQ(session->WaitForExit(), 128 + 2);
  EXPECT_TRUE(session->TerminalInNormalMode());
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

TEST_F(SetupTest, AFileThatCannotBeCreatedEndsWithTheRuntimeError) {
  struct Case {
    const char* name;
    std::string keys;
    int code;
  } cases[] = {
      {"NoSuchDirectory", PlaceKeys("VTOOLS.CFG", "C:\\NOPE"), 3},
      {"NoName", PlaceKeys("", "C:\\VT"), 3},
      {"ADirectoryOfThatName", PlaceKeys("WORK", "C:\\"), 5},
  };
  for (const Case& c : cases) {
    vt_test::RunResult result = RunPiped(c.keys + "nnnnny");
    EXPECT_EQ(result.exitCode, c.code) << c.name << "\n" << result.output << result.error;
    EXPECT_EQ(result.error.rfind("Runtime error " + std::to_string(c.code) + " creating ", 0), 0u)
        << c.name << ": " << result.error;
    EXPECT_EQ(result.output.find("Default file created."), std::string::npos) << c.name;
  }
  EXPECT_EQ(HostNames(tree_.HostPath("vt")).size(), 0u);
}

// A typed directory keeps 90 characters: one typed beyond them is dropped,
// so a directory of exactly 90 is where the file goes.
TEST_F(SetupTest, ATypedDirectoryKeepsNinetyCharacters) {
  std::string below;  // below C:\, so that C:\ and it make 90 characters
  while (below.size() + 3 < 90) below += below.size() % 9 == 8 ? '\\' : 'D';
  ASSERT_EQ(below.size() + 3, 90u);
  std::string host = below;
  for (char& c : host) c = c == '\\' ? '/' : 'd';
  tree_.Directory(host);
  vt_test::RunResult result = RunPiped(PlaceKeys("VTOOLS.CFG", "C:\\" + below + "X") + "nnnnn" + "y" + "x");
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_TRUE(tree_.Exists(host + "/vtools.cfg")) << result.output << result.error;
  std::string joined;  // the path is longer than a screen row
  for (char c : result.output) joined += c == '\n' ? "" : std::string(1, c);
  EXPECT_NE(joined.find("SET VTOOLS=C:\\" + below + "\\VTOOLS.CFG"), std::string::npos) << result.output;
}

// The closing page's line for a Linux shell's profile is one word to that
// shell, whatever the directory's name holds.
TEST_F(SetupTest, TheExportLineIsAShellWordForAnyDirectoryName) {
  for (const std::string name : {"it's here", "a \"b\" $HOME `x` \\ ;&|"}) {
    tree_.Directory(name);
    std::string host = tree_.HostPath(name);
    vt_test::RunResult result = RunPiped(PlaceKeys("vtools.cfg", host) + "nnnnn" + "y" + "x");
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    std::string exportLine;
    for (const std::string& line : Lines(result.output)) {
      if (line.rfind("export VTOOLS=", 0) == 0) exportLine = line;
    }
    ASSERT_FALSE(exportLine.empty()) << result.output;
    vt_test::RunOptions shell;
    shell.arguments = {"-c", exportLine + "\nprintf '%s' \"$VTOOLS\""};
    vt_test::RunResult echoed = vt_test::Run("/bin/sh", shell);
    EXPECT_EQ(echoed.exitCode, 0) << exportLine << "\n" << echoed.error;
    EXPECT_EQ(echoed.output, host + "/vtools.cfg") << exportLine;
  }
}

TEST_F(SetupTest, TheUtilitiesReadTheFileItWrites) {
  tree_.File("work/a.txt", 1).File("work/skip/b.txt", 1).File("work/keep/c.txt", 1);
  vt_test::RunResult setup = RunPiped(PlaceKeys() + "nnnyC:\\WORK\\SKIP\r\rn" + "y" + "x");
  ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.error;
  ASSERT_EQ(tree_.Read("vt/vtools.cfg"), "EXCLUDE=C:\\WORK\\SKIP\n");

  vt_test::RunOptions options;
  options.arguments = {"*.TXT", "/N"};
  options.environment = {{"VDRIVES", "C=" + tree_.Root()}, {"VTOOLS", "C:\\VT\\VTOOLS.CFG"}};
  options.workingDirectory = tree_.HostPath("work");
  vt_test::RunResult found = vt_test::Run("vfind", options);
  EXPECT_EQ(found.exitCode, 0) << found.output << found.error;
  EXPECT_NE(found.output.find("A.TXT"), std::string::npos) << found.output;
  EXPECT_NE(found.output.find("C.TXT"), std::string::npos) << found.output;
  EXPECT_EQ(found.output.find("B.TXT"), std::string::npos) << found.output;
}

}  // namespace
