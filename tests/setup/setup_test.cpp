// SETUP run as a user runs it, on a drive C made of a fixture tree: the pages
// and the summary on the screen (libvterm), answers from a pipe, the file it
// writes, and the old file kept until the summary is confirmed.
#include <dirent.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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
  // Each typed line ends with Enter, but the Y is a single key that needs none: the defaults give
  // VTOOLS.CFG, Enter, C:\VT, Enter, y. An empty name or directory comes out as a bare Enter.
  return name + "\r" + directory + "\ry";
}

// Takes off trailing blanks alone, so indented rows keep their indent. A prompt that SETUP ends
// with a blank after the colon is therefore expected in the tests without that blank.
std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// googletest builds a new fixture object for each test, so every test and every table row starts
// with its own tree. SETUP is driven in two ways: RunPiped hands over all the keys at once and
// returns the finished run, while OpenSetup leaves a live terminal whose screen can be checked
// between keys.
class SetupTest : public ::testing::Test {
 protected:
  // The file is meant to go into vt while the program starts in work. As vt begins empty, a
  // listing of it shows exactly what a run put there or left behind.
  SetupTest() { tree_.Directory("vt").Directory("work"); }

  // Drive C is the root of the tree, so C:\VT typed as an answer is the directory vt below that
  // root.
  Environment Env() const { return {{"VDRIVES", "C=" + tree_.Root()}}; }

  // The input ends after the last key given, so keys that are too few for the questions show what
  // SETUP does at the end of its input. A timeout is recorded as a failure without stopping, and
  // the caller still gets the result to print.
  vt_test::RunResult RunPiped(const std::string& keys) {
    vt_test::RunOptions options;
    options.environment = Env();
    options.workingDirectory = tree_.HostPath("work");
    options.input = keys;
    vt_test::RunResult result = vt_test::Run("setup", options);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // SETUP gets no arguments here: all it is told comes from the keys and the environment.
  std::unique_ptr<vt_test::ScreenSession> OpenSetup() {
    return std::make_unique<vt_test::ScreenSession>(vt_test::ProgramPath("setup"), std::vector<std::string>{}, Env(),
                                                    tree_.HostPath("work"));
  }

  // The rows of the screen that hold text, trailing blanks removed.
  static std::vector<std::string> ScreenLines(vt_test::ScreenSession& session) {
    // Blank rows above and between the text stay in the list and just those below the last text
    // go, so index i is always screen row i + 1.
    std::vector<std::string> lines;
    for (int row = 1; row <= 25; ++row) lines.push_back(Trimmed(session.Row(row)));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  vt_test::FixtureTree tree_;
};

// One row of the answers table. The name becomes part of the test's name, so it must be unique and
// hold no blanks. An empty file member means that the file must exist and hold nothing, not that
// it is absent.
struct AnswerCase {
  const char* name;
  std::string answers;  // pages 2 and 3, after page 1
  std::vector<std::string> summary;
  std::string file;
};

// googletest finds this by the argument's type, so it has to stand in the same namespace as
// AnswerCase. With it a failing row is reported by its name instead of a dump of the struct's
// bytes.
void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

class SetupAnswerTest : public SetupTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SetupAnswerTest, TheAnswersGiveTheSummaryAndTheFileLines) {
  // The row is shared and const, which is why the expected screen is built further down in a copy
  // of its summary.
  const AnswerCase& c = GetParam();
  auto session = OpenSetup();
  session->Type(PlaceKeys() + c.answers);
  ASSERT_TRUE(session->WaitFor("Is this correct? ( Y/N ) : ")) << session->Text();
  // Page 1 ends with the same question, so the prompt alone does not prove that the summary is up.
  // The last summary line does, and only then are the rows read.
  ASSERT_TRUE(session->WaitFor(c.summary.back())) << session->Text();
  std::vector<std::string> expected = c.summary;
  // Two blank rows part the summary from its prompt, and the prompt has lost its last blank to
  // Trimmed.
  expected.insert(expected.end(), {"", "", "Is this correct? ( Y/N ) :"});
  EXPECT_EQ(ScreenLines(*session), expected);
  session->Type("y");
  ASSERT_TRUE(session->WaitFor("Press any key to continue.")) << session->Text();
  // The closing page holds the program until a key comes; without this one the wait for the exit
  // would not end well.
  session->Type("x");
  EXPECT_EQ(session->WaitForExit(), 0) << session->Text();
  ASSERT_TRUE(tree_.Exists("vt/vtools.cfg"));
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), c.file);
  // The whole listing is compared, so a working file left beside the new one would fail the test
  // as well.
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

// The summary of a run in which nothing was chosen. Rows that say yes and then give no path or
// directory expect it too: the summary goes by the values that were given, not by the Y.
const std::vector<std::string> kAllNo = {
    "No color monitor.", "Do not ask permission to enter directories.", "Print report only when requested.",
    "Write report to disk only when requested.", "No directories to always be excluded."};

// The keys answer, in order, colour, permission, printing, exclusions and report file. A yes to
// exclusions opens a list that an empty line ends, and a yes to the report asks for one path. In
// AllYes four y are followed by C:\TEMP, C:\DOS, an empty line, y and C:\REPORT.FIL. The summary
// has its report line before its exclusion line, although the questions come the other way round.
// A no writes no line to the file.
INSTANTIATE_TEST_SUITE_P(
    Answers, SetupAnswerTest,
    ::testing::Values(
        AnswerCase{"AllNo", "nnnnn", kAllNo, ""},
        AnswerCase{"AllYes",
                   "yyyyC:\\TEMP\rC:\\DOS\r\ryC:\\REPORT.FIL\r",
                   {"Color Monitor.", "Ask permission to enter each directory.", "ALWAYS print a report.",
                    "ALWAYS write report to disk.", "ALWAYS Exclude directories given."},
                   "MONO=NO\r\nQUESTION=YES\r\nPRINT=YES\r\nEXCLUDE=C:\\TEMP\r\nEXCLUDE=C:\\DOS\r\n"
                   "REPORT=C:\\REPORT.FIL\r\n"},
        AnswerCase{"UpperCaseYesAndValuesAsTyped",
                   "YnnYc:\\temp\\\r\rn",
                   {"Color Monitor.", "Do not ask permission to enter directories.", "Print report only when requested.",
                    "Write report to disk only when requested.", "ALWAYS Exclude directories given."},
                   "MONO=NO\r\nEXCLUDE=c:\\temp\\\r\n"},
        AnswerCase{"AReportWithoutAPathWritesNothing", "nnnny\r", kAllNo, ""},
        AnswerCase{"SkippingWithoutADirectoryWritesNothing", "nnny\rn", kAllNo, ""},
        AnswerCase{"AnyOtherKeyIsNo", "\rq2 \t", kAllNo, ""},
        // Printing and the report file are told apart in the summary.
        AnswerCase{"PrintButNoReportFile",
                   "nnynn",
                   {"No color monitor.", "Do not ask permission to enter directories.", "ALWAYS print a report.",
                    "Write report to disk only when requested.", "No directories to always be excluded."},
                   "PRINT=YES\r\n"},
        AnswerCase{"AReportFileButNoPrint",
                   "nnnnyC:\\R.TXT\r",
                   {"No color monitor.", "Do not ask permission to enter directories.", "Print report only when requested.",
                    "ALWAYS write report to disk.", "No directories to always be excluded."},
                   "REPORT=C:\\R.TXT\r\n"},
        AnswerCase{"ColourAndQuestionApart",
                   "nynnn",
                   {"No color monitor.", "Ask permission to enter each directory.", "Print report only when requested.",
                    "Write report to disk only when requested.", "No directories to always be excluded."},
                   "QUESTION=YES\r\n"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A dumb terminal gets SETUP in plain lines: each question stands there,
// with the lines above it, before its key is awaited, a typed answer is
// echoed and erased on it, and no escape sequence is sent.
TEST_F(SetupTest, ADumbTerminalAsksEveryQuestionInPlainLines) {
  Environment environment = Env();
  environment.emplace_back("TERM", "dumb");
  vt_test::ScreenSession session(vt_test::ProgramPath("setup"), {}, environment, tree_.HostPath("work"));
  const std::pair<std::string, std::string> dialogue[] = {
      {"Enter name for default file ( Ex: VTOOLS.CFG )\n==>", "VTOOLS.CFX\x08G\r"},
      {"NOTE: To use the utility shell included, the default\n      file MUST be in the same directory as "
       "Vantorelware.\n      On Linux any directory you can write will do, such as your\n      home: the menu "
       "shell then starts the programs installed with it.\n==>",
       "C:\\VT\r"},
      {"C:\\VT\\VTOOLS.CFG\n\nIs this correct? ( Y/N ) :", "y"},
      {"Do you have a color video card and monitor? ( Y/N ) :", "y"},
      {"Request permission to enter directories? ( Y/N ) :", "n"},
      {"Always print report or results? ( Y/N ) :", "n"},
      {"Always skip any directories? ( Y/N ) :", "n"},
      {"Always report results in a file? ( Y/N ) :", "n"},
      {"No directories to always be excluded.\n\n\nIs this correct? ( Y/N ) :", "y"},
      {"Press any key to continue.", "x"},
  };
  for (const auto& [question, keys] : dialogue) {
    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
      std::string text;
      for (const std::string& line : ScreenLines(session)) text += line + "\n";
      shown = text.find(question) != std::string::npos;
      if (!shown) session.WaitFor("\x01", 50);
    }
    ASSERT_TRUE(shown) << question << "\n" << session.Text();
    session.Type(keys);
  }
  EXPECT_EQ(session.WaitForExit(), 0) << session.Text();
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\r\n");
  EXPECT_EQ(session.RawOutput().find('\x1b'), std::string::npos) << session.RawOutput();
  EXPECT_TRUE(session.TerminalInNormalMode());
}

// SETUP's pages are read whole before their keys: a terminal they do not fit
// is refused before any question, one of 80x24 (the closing page's 22 rows
// and room for a long path) is not.
TEST_F(SetupTest, ATerminalItsPagesDoNotFitIsRefused) {
  for (vt_test::TerminalSize size : {vt_test::TerminalSize{23, 80}, vt_test::TerminalSize{24, 79},
                                     vt_test::TerminalSize{20, 60}, vt_test::TerminalSize{10, 30}}) {
    vt_test::ScreenSession session(vt_test::ProgramPath("setup"), {}, Env(), tree_.HostPath("work"), size);
    EXPECT_EQ(session.WaitForExit(), 1) << size.rows << "x" << size.columns;
    // In lines that fit the terminal, broken only at blanks.
    std::string joined;
    for (int row = 1; row <= size.rows; ++row) {
      std::string line;
      for (int column = 1; column <= size.columns; ++column) line += session.Cell(column, row).text;
      line = Trimmed(line);
      if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, "SETUP needs a terminal of at least 80 columns and 24 rows; this one has " +
                          std::to_string(size.columns) + " columns and " + std::to_string(size.rows) + " rows.")
        << session.Text();
    EXPECT_EQ(session.RawOutput().find("Creating default file"), std::string::npos);
    EXPECT_TRUE(session.TerminalInNormalMode());
  }
  vt_test::TerminalSize common;
  common.rows = 24;
  vt_test::ScreenSession session(vt_test::ProgramPath("setup"), {}, Env(), tree_.HostPath("work"), common);
  EXPECT_TRUE(session.WaitFor("Creating default file...")) << session.Text();
  session.Signal(SIGTERM);
  session.WaitForExit();
}

TEST_F(SetupTest, AKeyWithTwoCodesAnswersTwoQuestions) {
  auto session = OpenSetup();
  session->Type(PlaceKeys());
  ASSERT_TRUE(session->WaitFor("Do you have a color video card and monitor? ( Y/N ) : ")) << session->Text();
  // The Up arrow is 0 and 72 ("H"): no to the colour question, and no to the
  // next one; the "y" that follows answers the third.
  session->Type("\x1b[A");
  // Seeing the third question proves that one key press used up two answers. Had the arrow counted
  // once, the screen would still be at the second question.
  ASSERT_TRUE(session->WaitFor("Always print report or results? ( Y/N ) : ")) << session->Text();
  // The y is for printing, and the two n are for the exclusions and the report file.
  session->Type("ynn");
  ASSERT_TRUE(session->WaitFor("No directories to always be excluded.")) << session->Text();
  EXPECT_EQ(Trimmed(session->Row(1)), "No color monitor.");
  EXPECT_EQ(Trimmed(session->Row(2)), "Do not ask permission to enter directories.");
  EXPECT_EQ(Trimmed(session->Row(3)), "ALWAYS print a report.");
  // The y confirms the summary and the x leaves the closing page.
  session->Type("yx");
  EXPECT_EQ(session->WaitForExit(), 0) << session->Text();
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "PRINT=YES\r\n");
}

TEST_F(SetupTest, TheFirstPageAsksForTheNameAndThePlace) {
  auto session = OpenSetup();
  session->Type("VTOOLS.CFG\rC:\\VT\\\r");
  ASSERT_TRUE(session->WaitFor("Is this correct?")) << session->Text();
  std::vector<std::string> lines = ScreenLines(*session);
  ASSERT_EQ(lines.size(), 18u) << session->Text();
  EXPECT_NE(lines[0].find("Vantorelware"), std::string::npos);
  std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"", "Creating default file...", "",
                                            "Enter name for default file ( Ex: VTOOLS.CFG )", "==>VTOOLS.CFG", "",
                                            "Enter the drive and path for default file ( Ex: C:\\VT )",
                                            "NOTE: To use the utility shell included, the default",
                                            "      file MUST be in the same directory as Vantorelware.",
                                            "      On Linux any directory you can write will do, such as your",
                                            "      home: the menu shell then starts the programs installed with it.",
                                            "==>C:\\VT\\", "", "", "C:\\VT\\VTOOLS.CFG", "",
                                            "Is this correct? ( Y/N ) :"}));
  // Any key but Y asks again.
  session->Type("n");
  for (int attempt = 0; attempt < 100 && Trimmed(session->Row(6)) != "==>"; ++attempt) session->WaitFor("\x01", 50);
  EXPECT_EQ(Trimmed(session->Row(6)), "==>") << session->Text();
  EXPECT_EQ(Trimmed(session->Row(7)), "") << session->Text();
}

// The first preferences page, the report question's page and the closing
// page, row by row.
TEST_F(SetupTest, ThePreferencePagesAndTheClosingPageStandAsTheyAreRead) {
  auto session = OpenSetup();
  session->Type(PlaceKeys());
  ASSERT_TRUE(session->WaitFor("Do you have a color video card and monitor? ( Y/N ) : ")) << session->Text();
  std::vector<std::string> page = ScreenLines(*session);
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page[0].find("Vantorelware"), std::string::npos) << session->Text();
  EXPECT_EQ(std::vector<std::string>(page.begin() + 1, page.end()),
            (std::vector<std::string>{"", "Creating default file : C:\\VT\\VTOOLS.CFG", "", "",
                                      "Do you have a color video card and monitor? ( Y/N ) :"}))
      << session->Text();
  session->Type("nnnn" "y");
  ASSERT_TRUE(session->WaitFor("Enter path and filename for report file : ")) << session->Text();
  page = ScreenLines(*session);
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page[0].find("Vantorelware"), std::string::npos) << session->Text();
  EXPECT_EQ(std::vector<std::string>(page.begin() + 1, page.end()),
            (std::vector<std::string>{"", "Creating default file : C:\\VT\\VTOOLS.CFG",
                                      "Always report results in a file? ( Y/N ) :", "",
                                      "Enter path and filename for report file :"}))
      << session->Text();
  session->Type("\r" "y");
  ASSERT_TRUE(session->WaitFor("Press any key to continue.")) << session->Text();
  page = ScreenLines(*session);
  ASSERT_GE(page.size(), 3u) << session->Text();
  EXPECT_EQ(page[0], "") << session->Text();
  EXPECT_NE(page[1].find("Vantorelware"), std::string::npos) << session->Text();
  EXPECT_EQ(std::vector<std::string>(page.begin() + 2, page.end()),
            (std::vector<std::string>{"",
                                      "Default file created.",
                                      "",
                                      "NOTE: you must add the following line to your AUTOEXEC.BAT:",
                                      "",
                                      "SET VTOOLS=C:\\VT\\VTOOLS.CFG",
                                      "On Linux, this line goes into your shell's start-up file (~/.profile):",
                                      "export VTOOLS=" + tree_.HostPath("vt/vtools.cfg"),
                                      "",
                                      "",
                                      "You must also add the directory containing Vantorelware to your path",
                                      "",
                                      "If these changes are not made, you will not be able to use these utilities.",
                                      "",
                                      "After making these changes, you may execute any of the utilities",
                                      "  or VSHELL.EXE, the menu shell that lists all functions and",
                                      "  options for the utilities",
                                      "",
                                      "",
                                      "Press any key to continue."}))
      << session->Text();
  session->Type("x");
  EXPECT_EQ(session->WaitForExit(), 0);
}

// One place for the file, with what the closing page says of it and where it must be on the host.
// The rows are made before a fixture exists, so a host path cannot be written into them; the @
// holds its place until the test runs.
struct PlaceCase {
  const char* name;
  std::string fileName;
  std::string directory;  // "@" stands for the fixture's host path of vt
  std::string setLine;
  std::string hostFile;  // below the fixture's root
};

void PrintTo(const PlaceCase& row, std::ostream* out) { *out << row.name; }

class SetupPlaceTest : public SetupTest, public ::testing::WithParamInterface<PlaceCase> {};

// Puts the host directory in place of each @: with /t/vt, the text @/vtools.cfg becomes
// /t/vt/vtools.cfg.
std::string Expand(const std::string& text, const std::string& hostDirectory) {
  std::string out = text;
  // The search goes on behind the text just put in. An @ inside the host path itself is thus left
  // alone, and the loop comes to an end.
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
  ASSERT_LT(at + 5, lines.size()) << result.output;
  EXPECT_EQ(lines[at - 2], "NOTE: you must add the following line to your AUTOEXEC.BAT:");
  // Where the line for a Linux shell goes, and the line.
  EXPECT_EQ(lines[at + 1], "On Linux, this line goes into your shell's start-up file (~/.profile):");
  EXPECT_EQ(lines[at + 2], "export VTOOLS=" + tree_.HostPath(c.hostFile)) << result.output;
  EXPECT_EQ(lines[at + 3], "");
  EXPECT_EQ(lines[at + 5], "You must also add the directory containing Vantorelware to your path");
}

// The first name of 20 letters loses its last four, QRST, and keeps A to P. An empty directory
// gives \SUITE.CFG without a drive, and the file lands in the tree's root. A host directory is
// joined with a slash, and one that already ends in a slash gets no second. In every row the host
// file is in lower case, while the SET line keeps the typed case.
INSTANTIATE_TEST_SUITE_P(
    Places, SetupPlaceTest,
    ::testing::Values(
        PlaceCase{"DosDirectory", "VTOOLS.CFG", "C:\\VT", "SET VTOOLS=C:\\VT\\VTOOLS.CFG", "vt/vtools.cfg"},
        PlaceCase{"NoDoubledBackslash", "VTOOLS.CFG", "C:\\VT\\", "SET VTOOLS=C:\\VT\\VTOOLS.CFG", "vt/vtools.cfg"},
        PlaceCase{"TheNameKeepsSixteenCharacters", "ABCDEFGHIJKLMNOPQRST", "C:\\VT",
                  "SET VTOOLS=C:\\VT\\ABCDEFGHIJKLMNOP", "vt/abcdefghijklmnop"},
        PlaceCase{"NoDirectoryIsTheRoot", "SUITE.CFG", "", "SET VTOOLS=\\SUITE.CFG", "suite.cfg"},
        PlaceCase{"AHostDirectoryIsJoinedWithASlash", "vtools.cfg", "@", "SET VTOOLS=@/vtools.cfg", "vt/vtools.cfg"},
        PlaceCase{"AHostDirectoryEndingInASlash", "Suite.Cfg", "@/", "SET VTOOLS=@/Suite.Cfg", "vt/suite.cfg"},
        // A DOS name, created in lower case whatever form the directory has.
        PlaceCase{"ADosNameInAHostDirectoryIsLowerCase", "VTOOLS.CFG", "@", "SET VTOOLS=@/VTOOLS.CFG",
                  "vt/vtools.cfg"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, NAtTheSummaryAsksAgainAndOnlyTheLastAnswersReplaceTheOldFile) {
  // The old content ends in a bare LF, which SETUP does not write, so it cannot be mistaken for a
  // file that was written anew.
  tree_.TextFile("vt/vtools.cfg", "EXCLUDE=C:\\OLD\n");
  auto session = OpenSetup();
  // The first round says yes to colour, permission and printing. None of this may reach the file
  // unless the second round says it again.
  session->Type(PlaceKeys() + "yyynn");
  ASSERT_TRUE(session->WaitFor("Color Monitor.")) << session->Text();
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "EXCLUDE=C:\\OLD\n");
  // This leads back to the first preference and not to page 1: the name and the directory are
  // kept, and PlaceKeys is not typed again.
  session->Type("n");
  ASSERT_TRUE(session->WaitFor("Do you have a color video card and monitor?")) << session->Text();
  // No colour, yes to permission, no printing, no exclusions. The report question is awaited and
  // answered by itself.
  session->Type("nynn");
  ASSERT_TRUE(session->WaitFor("Always report results in a file?")) << session->Text();
  session->Type("n");
  ASSERT_TRUE(session->WaitFor("No color monitor.")) << session->Text();
  EXPECT_EQ(Trimmed(session->Row(2)), "Ask permission to enter each directory.");
  // Still the old file; the new content has no name beside it yet.
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "EXCLUDE=C:\\OLD\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
  session->Type("y");
  ASSERT_TRUE(session->WaitFor("Default file created.")) << session->Text();
  // One line from the second round. MONO=NO or PRINT=YES here would mean that answers of the first
  // round had survived, and EXCLUDE that the old file had been added to instead of replaced.
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "QUESTION=YES\r\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
  session->Type("x");
  EXPECT_EQ(session->WaitForExit(), 0);
}

// The name of a case and the keys given before the input runs dry.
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
  // Said on a line of its own, also where the input ended in the middle of
  // a typed line.
  EXPECT_TRUE(vt_test::HasLine(result.output, "SETUP ended before its questions were answered; no file was changed."))
      << result.output;
  // The screen is a pipe here: standard error says it too.
  EXPECT_EQ(result.error, "SETUP ended before its questions were answered; no file was changed.\n");
}

// Each input stops at a different step. The skip list is cut off while it waits for a further
// directory. In AfterAnNAtTheSummary the sixth key after page 1 refuses the first summary, five
// more answer the questions again, and the input ends at the second summary. The last four send
// one key other than Y and end at the first question of the new round.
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
  session->Type("\x03");
  // 130, the status by which a shell reports a program ended by SIGINT, signal 2.
  EXPECT_EQ(session->WaitForExit(), 128 + 2);
  // An interrupted run has to undo its terminal settings just as a finished one does.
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
      // A DOS name with a character code page 437 lacks names nothing.
      {"CharacterCodePage437Lacks", PlaceKeys("\xe2\x82\xac.CFG", "C:\\VT"), 3},
  };
  for (const Case& c : cases) {
    // Five times no and y at the summary. No key follows for the closing page, as these runs must
    // not get that far.
    vt_test::RunResult result = RunPiped(c.keys + "nnnnny");
    EXPECT_EQ(result.exitCode, c.code) << c.name << "\n" << result.output << result.error;
    // rfind with position 0 can match only at the start, so this asks whether the error output
    // begins with the message.
    EXPECT_EQ(result.error.rfind("Runtime error " + std::to_string(c.code) + " creating ", 0), 0u)
        << c.name << ": " << result.error;
    EXPECT_EQ(result.output.find("Default file created."), std::string::npos) << c.name;
  }
  // Two of the cases aim at vt itself, and neither may leave a file or a leftover there.
  EXPECT_EQ(HostNames(tree_.HostPath("vt")).size(), 0u);
}

// A typed directory keeps 90 characters: one typed beyond them is dropped,
// so a directory of exactly 90 is where the file goes.
TEST_F(SetupTest, ATypedDirectoryKeepsNinetyCharacters) {
  // Builds 87 characters with a backslash at every ninth place: nine names of eight D and a last
  // one of six. No name is longer than the eight characters DOS allows, and the path does not end
  // in a backslash.
  std::string below;  // below C:\, so that C:\ and it make 90 characters
  while (below.size() + 3 < 90) below += below.size() % 9 == 8 ? '\\' : 'D';
  ASSERT_EQ(below.size() + 3, 90u);
  // The same directory as the host has it, in lower case and with slashes.
  std::string host = below;
  for (char& c : host) c = c == '\\' ? '/' : 'd';
  tree_.Directory(host);
  vt_test::RunResult result = RunPiped(PlaceKeys("VTOOLS.CFG", "C:\\" + below + "X") + "nnnnn" + "y" + "x");
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_TRUE(tree_.Exists(host + "/vtools.cfg")) << result.output << result.error;
  std::string joined;  // the path is longer than a screen row
  // Without the line feeds the broken rows are one text again. The line sought has 11 + 90 + 11 =
  // 112 characters, more than a row of 80.
  for (char c : result.output) joined += c == '\n' ? "" : std::string(1, c);
  EXPECT_NE(joined.find("SET VTOOLS=C:\\" + below + "\\VTOOLS.CFG"), std::string::npos) << result.output;
}

// The closing page's line for a Linux shell's profile is one word to that
// shell, whatever the directory's name holds.
TEST_F(SetupTest, TheExportLineIsAShellWordForAnyDirectoryName) {
  // The apostrophe would end a plain single-quoted word. The second name has what a shell acts on
  // inside double quotes, and blanks and operators that would split a bare word.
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
    // A real shell reads the line and prints what it understood. The printf stands on a line of
    // its own, so an unclosed quote would swallow it, and %s adds no newline and leaves
    // backslashes as they are.
    shell.arguments = {"-c", exportLine + "\nprintf '%s' \"$VTOOLS\""};
    vt_test::RunResult echoed = vt_test::Run("/bin/sh", shell);
    EXPECT_EQ(echoed.exitCode, 0) << exportLine << "\n" << echoed.error;
    EXPECT_EQ(echoed.output, host + "/vtools.cfg") << exportLine;
  }
}

// Answers typed beyond ASCII are the names the DOS view shows: the DOS
// directory typed as shown, an exclusion as on the host; the file holds them
// in UTF-8 and the utilities find them. A host directory is created as typed.
TEST_F(SetupTest, AnswersBeyondAsciiNameWhatTheUtilitiesFind) {
  // The two bytes c3 a9 are a small e with an acute accent, and c3 89 is its capital. The
  // directory is made with the small letter and typed with the capital, so finding it takes case
  // folding beyond ASCII.
  tree_.Directory("r\xc3\xa9glages").File("work/a.txt", 1).File("work/\xc3\xa9lan/b.txt", 1);
  vt_test::RunResult setup =
      RunPiped(PlaceKeys("VT.CFG", "C:\\R\xc3\x89GLAGES") + "nnnyC:\\WORK\\\xc3\xa9lan\r\rn" + "y" + "x");
  ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.error;
  ASSERT_TRUE(tree_.Exists("r\xc3\xa9glages/vt.cfg")) << setup.output;
  // The exclusion is stored in the case it was typed in, not turned into capitals like the
  // directory names around it.
  EXPECT_EQ(tree_.Read("r\xc3\xa9glages/vt.cfg"), "EXCLUDE=C:\\WORK\\\xc3\xa9lan\r\n");
  EXPECT_TRUE(vt_test::HasLine(setup.output, "SET VTOOLS=C:\\R\xc3\x89GLAGES\\VT.CFG")) << setup.output;

  vt_test::RunOptions options;
  options.arguments = {"*.TXT", "/N"};
  // VTOOLS names the file in yet another mix of cases, which must lead to the same file.
  options.environment = {{"VDRIVES", "C=" + tree_.Root()}, {"VTOOLS", "C:\\R\xc3\xa9glages\\vt.cfg"}};
  options.workingDirectory = tree_.HostPath("work");
  vt_test::RunResult found = vt_test::Run("vfind", options);
  EXPECT_EQ(found.exitCode, 0) << found.output << found.error;
  // Both files fit *.TXT, so finding this one shows that the search ran, and the absence of the
  // other is due to the exclusion.
  EXPECT_NE(found.output.find("A.TXT"), std::string::npos) << found.output;
  EXPECT_EQ(found.output.find("B.TXT"), std::string::npos) << found.output;

  // A host directory is the host's: its bytes as typed, even what code page
  // 437 lacks, shown as ⌂.
  tree_.Directory("\xe2\x82\xac uro");
  // The typed path is a host path, so it starts with a slash and not with a drive.
  setup = RunPiped(PlaceKeys("vt.cfg", tree_.HostPath("\xe2\x82\xac uro")) + "nnnnn" + "y" + "x");
  ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.error;
  EXPECT_TRUE(tree_.Exists("\xe2\x82\xac uro/vt.cfg"));
  // The sign for a character that the code page lacks is for display alone: the SET line shows it,
  // while the directory that received the file keeps its own bytes.
  EXPECT_TRUE(vt_test::HasLine(setup.output, "SET VTOOLS=" + tree_.HostPath("\u2302 uro") + "/vt.cfg")) << setup.output;
}

TEST_F(SetupTest, TheUtilitiesReadTheFileItWrites) {
  // The keep directory is the control: its file must still be found, which shows that the
  // exclusion stops at the directory named and does not end the search below work.
  tree_.File("work/a.txt", 1).File("work/skip/b.txt", 1).File("work/keep/c.txt", 1);
  vt_test::RunResult setup = RunPiped(PlaceKeys() + "nnnyC:\\WORK\\SKIP\r\rn" + "y" + "x");
  ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.error;
  // The search below depends on this content, so a wrong file stops the test here.
  ASSERT_EQ(tree_.Read("vt/vtools.cfg"), "EXCLUDE=C:\\WORK\\SKIP\r\n");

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

// An extended attribute as stored, or "" when the file has none.
std::string Attribute(const std::string& path, const char* name) {
  // A value of more than 256 bytes makes the call fail and reads as "". Those used here are far
  // shorter: the access list is 4 + 5 * 8 = 44 bytes.
  char buffer[256];
  // This form reads a symbolic link's own attributes instead of following it.
  ssize_t n = lgetxattr(path.c_str(), name, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// An access control list in the kernel's form: the owner rw-, user 1000 r--,
// the group r--, the mask r--, others nothing.
std::string AccessControlList() {
  std::string list;
  // Adds the lowest byte first, as the stored form wants it on any machine: 1000 is 0x3e8 and
  // becomes e8 03 00 00.
  auto add32 = [&list](unsigned value) {
    for (int i = 0; i < 4; ++i) list += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  auto entry = [&](unsigned tag, unsigned permissions, unsigned id) {
    // The tag and the permissions are 16-bit fields. Joined with the tag in the lower half they
    // come out in the right order: tag 0x02 with permission 4 is 0x00040002, stored as 02 00 04
    // 00.
    add32(tag | permissions << 16);
    add32(id);
  };
  add32(2);  // version
  // An id of all ones marks an entry that names no user or group. The kernel expects the entries
  // in the order of their tags, and the one for a named user makes a mask necessary.
  entry(0x01, 6, 0xffffffff);
  entry(0x02, 4, 1000);
  entry(0x04, 4, 0xffffffff);
  entry(0x10, 4, 0xffffffff);
  entry(0x20, 0, 0xffffffff);
  return list;
}

// Root rewrites a user's file: it stays the user's, as an emptied file
// would, and nobody gains access to it.
TEST_F(SetupTest, RootKeepsTheOwnerGroupModeAccessListAndAttributesOfAUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  // 0640 agrees with the list set below: 6 for the owner, 4 for the mask, which takes the place of
  // the group bits, and 0 for others.
  tree_.TextFile("vt/vtools.cfg", "EXCLUDE=C:\\OLD\n").Mode("vt/vtools.cfg", 0640);
  const std::string file = tree_.HostPath("vt/vtools.cfg");
  // Gives the file to a user and group other than root, so that a new file left with root's ids
  // would be noticed.
  ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0);
  const std::string list = AccessControlList(), comment = "the user's note", dos = "0x22";
  // Not every file system or container takes these attributes. Where one is refused the test is
  // skipped, since nothing could then be said about keeping it.
  if (setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0 ||
      setxattr(file.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0 ||
      setxattr(file.c_str(), "user.DOSATTRIB", dos.data(), dos.size(), 0) != 0) {
    GTEST_SKIP() << "no access control lists or user attributes here";
  }
  vt_test::RunResult result = RunPiped(PlaceKeys() + "ynnnn" + "y" + "x");
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  // The content must have changed, or the checks below would pass on a file that was never
  // touched.
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\r\n");
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Attribute(file, "system.posix_acl_access"), list);
  EXPECT_EQ(Attribute(file, "user.comment"), comment);
  EXPECT_EQ(Attribute(file, "user.DOSATTRIB"), dos);
}

// DOS refuses to empty a read-only file, for every user; so does SETUP.
TEST_F(SetupTest, AReadOnlyFileIsNotRewritten) {
  // Root may write to a file of mode 0444 as far as the kernel is concerned, so this also holds in
  // a run as root only if SETUP looks at the mode itself.
  tree_.TextFile("vt/vtools.cfg", "MONO=NO\n").Mode("vt/vtools.cfg", 0444);
  vt_test::RunResult result = RunPiped(PlaceKeys() + "nnnnn" + "y" + "x");
  EXPECT_EQ(result.exitCode, 5) << result.output << result.error;
  EXPECT_EQ(result.error.rfind("Runtime error 5 creating C:\\VT\\VTOOLS.CFG", 0), 0u) << result.error;
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

// A DOS name has no case: in a host directory it finds the file that has
// it in any case, which is replaced under its own name.
TEST_F(SetupTest, AHostDirectorysFileInAnotherCaseIsReplacedUnderItsOwnName) {
  // The name on the host is in capitals and the typed one is in small letters, which a
  // case-sensitive file system would take for two files.
  tree_.TextFile("vt/VTOOLS.CFG", "MONO=NO\n");
  vt_test::RunResult result = RunPiped(PlaceKeys("vtools.cfg", tree_.HostPath("vt")) + "nnnnn" + "y" + "x");
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"VTOOLS.CFG"});
  // Five times no gives an empty file, so the old line is gone though the name stayed.
  EXPECT_EQ(tree_.Read("vt/VTOOLS.CFG"), "");
}

// A SIGKILL cannot be caught: the new file has no name until the moment of
// the swap, so there is nothing to leave behind.
TEST_F(SetupTest, ASigkillAtTheSummaryLeavesNothingBesideTheOldFile) {
  tree_.TextFile("vt/vtools.cfg", "MONO=NO\n");
  auto session = OpenSetup();
  session->Type(PlaceKeys() + "nyynn");
  // The kill has to come after all the answers are taken and before the Y, and the summary on the
  // screen marks that moment.
  ASSERT_TRUE(session->WaitFor("No color monitor.")) << session->Text();
  session->Signal(SIGKILL);
  EXPECT_EQ(session->WaitForExit(), 128 + SIGKILL);
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\n");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

// Where the file system has no unnamed files the new file has a reserved
// name from the start, and a SIGKILL leaves it: it is not listed, and the
// next SETUP there removes it, so leftovers do not pile up.
TEST_F(SetupTest, ALeftoverOfASigkillIsNotListedAndTheNextRunRemovesIt) {
  tree_.TextFile("vt/vtools.cfg", "MONO=NO\n");
  Environment environment = Env();
  // The library is loaded into SETUP ahead of the others to stand for a file system without
  // unnamed files.
  environment.push_back({"LD_PRELOAD", VT_NO_UNNAMED_FILES});
  // AddressSanitizer refuses to start when another library is loaded before its own. This turns
  // that check off, and a build without it ignores the variable.
  environment.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
  {
    vt_test::ScreenSession session(vt_test::ProgramPath("setup"), {}, environment, tree_.HostPath("work"));
    session.Type(PlaceKeys() + "nyynn");
    ASSERT_TRUE(session.WaitFor("No color monitor.")) << session.Text();
    session.Signal(SIGKILL);
    EXPECT_EQ(session.WaitForExit(), 128 + SIGKILL);
  }
  // The old file and the leftover. Without this check the rest of the test could pass with nothing
  // there to hide or remove.
  ASSERT_EQ(HostNames(tree_.HostPath("vt")).size(), 2u);
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\n");

  vt_test::RunOptions find;
  find.arguments = {"*.*"};
  // The search runs without the preloaded library, as it is about listing and not about creating
  // files.
  find.environment = Env();
  find.workingDirectory = tree_.HostPath("vt");
  vt_test::RunResult listed = vt_test::Run("vfind", find);
  // The directory has two files and *.* fits both, so a total of 1 means that the leftover was
  // passed over.
  EXPECT_TRUE(vt_test::HasLine(listed.output, "Total number of matching files:                1")) << listed.output;

  vt_test::RunOptions again;
  // The same environment as the killed run, so that this one also works with a reserved name and
  // meets the leftover under the same conditions.
  again.environment = environment;
  again.workingDirectory = tree_.HostPath("work");
  again.input = PlaceKeys() + "nnnnn" + "y" + "x";
  vt_test::RunResult result = vt_test::Run("setup", again);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(HostNames(tree_.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "");
}

// Another user who takes, in a directory everyone may write, every name the
// pending file could have had under a counter (`.vrep~PID-0` to `-99` for
// the process number SETUP will get) stops nothing, with unnamed files or
// without.
class SetupForeseenNamesTest : public SetupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SetupForeseenNamesTest, NamesTakenBeforeTheRunDoNotStopIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  tree_.TextFile("vt/vtools.cfg", "MONO=NO\n").Mode("vt", 01777);
  vt_test::RunOptions options;
  options.environment = Env();
  if (!GetParam()) {
    options.environment.push_back({"LD_PRELOAD", VT_NO_UNNAMED_FILES});
    options.environment.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
  }
  options.workingDirectory = tree_.HostPath("work");
  options.input = PlaceKeys() + "nnnnn" + "y" + "x";
  const std::string taken = "i=0; while [ $i -lt 100 ]; do : > \"../vt/.vrep~$$-$i\"; i=$((i+1)); done; "
                            "chown 65534:65534 ../vt/.vrep~*";
  vt_test::RunResult result = vt_test::RunAfter(taken, "setup", options);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "");
  EXPECT_EQ(HostNames(tree_.HostPath("vt")).size(), 101u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SetupForeseenNamesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UnnamedFiles" : "NoUnnamedFiles");
                         });

// The configuration file's lines end in CR LF, each of them, the last too.
TEST_F(SetupTest, EveryLineOfTheFileEndsInCrLf) {
  // Yes to colour and permission, no to printing, one exclusion closed by an empty line, and no
  // report file. That makes three lines, and comparing the whole content checks the end of each.
  vt_test::RunResult result = RunPiped(PlaceKeys() + "yynyC:\\TEMP\r\rn" + "y" + "x");
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(tree_.Read("vt/vtools.cfg"), "MONO=NO\r\nQUESTION=YES\r\nEXCLUDE=C:\\TEMP\r\n");
}

}  // namespace
