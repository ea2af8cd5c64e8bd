// VGLOBAL run as a user runs it: the command in quotes, the switches behind
// it, each run of the command noted in a log outside the tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::HasLine;
using vt_test::Lines;

using vt_test::Environment;

const std::string kArrow = "\u2550\u2550\u25BA";  // code page 437's 205, 205, 16
const std::string kTotalLabel = kArrow + "Total number of directories searched: ";

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string result = real != nullptr ? real : path;
  free(real);
  return result;
}

// C: the start directory with A (holding A1) and B; D: one directory. The
// log lies outside both drives.
struct Trees {
  vt_test::FixtureTree c, d, outside;
  Trees() {
    c.Directory("a/a1").Directory("b");
    d.Directory("sub");
    outside.TextFile("log", "");
  }
  std::string Drives() const { return "C=" + c.Root() + ";D=" + d.Root(); }
  std::string Log() const { return outside.HostPath("log"); }
  // The command that notes where it runs.
  std::string NoteDirectory() const { return "pwd -P >> " + Log(); }
  std::vector<std::string> Logged() const { return Lines(outside.Read("log")); }
  Environment Env() const { return {{"VDRIVES", Drives()}, {"COMSPEC", "/bin/sh"}}; }
};

vt_test::RunResult RunVglobal(const Trees& trees, std::vector<std::string> arguments, Environment extra = {}) {
  vt_test::RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = trees.Env();
  for (auto& entry : extra) options.environment.push_back(entry);
  options.workingDirectory = trees.c.Root();
  vt_test::RunResult result = vt_test::Run("vglobal", options);
  EXPECT_FALSE(result.timedOut);
  return result;
}

TEST(VglobalTest, RunsTheCommandInEveryDirectoryInPreOrderAndCountsThem) {
  Trees trees;
  vt_test::RunResult result = RunVglobal(trees, {trees.NoteDirectory()});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  const std::string root = RealPath(trees.c.Root());
  const std::vector<std::string> expected = {root, root + "/a", root + "/a/a1", root + "/b"};
  EXPECT_EQ(trees.Logged(), expected);
  EXPECT_TRUE(HasLine(result.output, kTotalLabel + "         4")) << result.output;
  EXPECT_TRUE(HasLine(result.output, std::string(63, '-'))) << result.output;
}

// The command's output stands under its directory's heading, in line mode too.
TEST(VglobalTest, TheCommandsOutputStaysInOrderWithTheHeadings) {
  Trees trees;
  vt_test::RunResult result = RunVglobal(trees, {"pwd -P"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::string root = RealPath(trees.c.Root());
  std::vector<std::string> shown;
  for (const std::string& line : Lines(result.output)) {
    if (line.rfind(kArrow + "Executing", 0) == 0 || line.rfind(root, 0) == 0) shown.push_back(line);
  }
  const std::string heading = kArrow + "Executing command in directory ";
  const std::vector<std::string> expected = {heading + "C:\\",    root,          heading + "C:\\A", root + "/a",
                                             heading + "C:\\A\\A1", root + "/a/a1", heading + "C:\\B", root + "/b"};
  EXPECT_EQ(shown, expected) << result.output;
  EXPECT_TRUE(HasLine(result.output, kArrow + "pwd -P")) << result.output;
}

struct TailCase {
  const char* name;
  std::vector<std::string> arguments;  // LOG stands for the log's command
  int exitCode;
  int runs;             // lines in the log
  std::string shown;    // a line of the output, or empty
  bool pausesAtTheEnd;  // ZPause on
};

void PrintTo(const TailCase& row, std::ostream* out) { *out << row.name; }

class VglobalTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(VglobalTailTest, ReadsTheCommandAndTheSwitchesFromTheRawTail) {
  const TailCase& row = GetParam();
  Trees trees;
  auto withLog = [&](std::string text) {
    for (std::size_t at; (at = text.find("LOG")) != std::string::npos;) text.replace(at, 3, trees.NoteDirectory());
    return text;
  };
  std::vector<std::string> arguments;
  for (const std::string& argument : row.arguments) arguments.push_back(withLog(argument));
  vt_test::RunResult result = RunVglobal(trees, arguments);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  EXPECT_EQ(static_cast<int>(trees.Logged().size()), row.runs) << result.output;
  if (!row.shown.empty()) {
    EXPECT_TRUE(HasLine(result.output, withLog(row.shown))) << result.output;
  }
  EXPECT_EQ(result.output.find("Press any key to continue") != std::string::npos, row.pausesAtTheEnd) << result.output;
  if (row.exitCode != 0) {
    EXPECT_EQ(result.output.find("Executing command"), std::string::npos) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tails, VglobalTailTest,
    ::testing::Values(
        // The log's host path has slashes of its own, and so has the echo.
        TailCase{"SlashesInTheCommandAreNoSwitches", {"echo /W /P; LOG", "/N"}, 0, 4, kArrow + "echo /W /P; LOG", false},
        TailCase{"SwitchBeforeTheCommandHasNoEffect", {"/Z", "\"LOG\""}, 0, 4, "", false},
        TailCase{"SwitchAfterTheCommand", {"LOG", "/Z"}, 0, 4, "", true},
        TailCase{"TrailingSpacesAndSlashes", {"LOG", "/N  ", "/", "// "}, 0, 4, "", false},
        TailCase{"WordsRunTogetherAreOneSwitch", {"LOG", "/N/Z"}, 0, 4, "", false},
        TailCase{"AllDrivesFromTheStartDrive", {"LOG", "/A"}, 0, 6, kTotalLabel + "         5", false},
        TailCase{"TheCommandsExitStatusStopsNothing", {"LOG; exit 3"}, 0, 4, "", false},
        // The walk always takes the whole tree, whatever /S or the
        // configuration file say.
        TailCase{"SubdirectoriesOffStillWalksTheTree", {"LOG", "/S"}, 0, 4, "", false},
        TailCase{"EmptyCommand", {""}, 1, 0, "ERROR: Invalid command for global processing.", false},
        TailCase{"WordThatIsNoSwitch", {"LOG", "/N", "foo"}, 1, 0, "       FOO", false},
        TailCase{"InvalidAttribute", {"LOG", "+Q"}, 1, 0, "       Q", false},
        // A first argument that begins with "/" is not put in quotes.
        TailCase{"OnlySwitches", {"/N"}, 1, 0, "ERROR: Invalid command for global processing.", false},
        TailCase{"OneQuoteOnly", {"\"N"}, 1, 0, "ERROR: Invalid command for global processing.", false},
        // What stands between the quotes is not the command when words that
        // are no switches stand before it: ECHO would pass by its letter E.
        TailCase{"WordsBeforeTheFirstQuote", {"echo \"LOG\""}, 1, 0, "ERROR: Invalid command for global processing.",
                 false},
        TailCase{"WordsBeforeTheFirstQuoteWithSwitches", {"/N grep -l \"LOG\" x"}, 1, 0,
                 "ERROR: Invalid command for global processing.", false}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// The command goes to the interpreter with the bytes the user typed (UTF-8,
// what code page 437 lacks, even a byte that is not UTF-8), and is shown as
// typed where code page 437 has the character; the switches after it name
// files as every typed name does.
TEST(VglobalTest, TheCommandKeepsItsBytesAndTheSwitchesAreTypedNames) {
  Trees trees;
  const std::string text = "caf\xc3\xa9 \xe2\x82\xac \xe9";
  const std::string command = "printf '%s\\n' '" + text + "' >> " + trees.Log();
  vt_test::RunResult result = RunVglobal(trees, {command, "/R=C:\\Caf\xc3\xa9.TXT"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(trees.Logged(), std::vector<std::string>(4, text));
  const std::string shown = kArrow + "printf '%s\\n' 'caf\xc3\xa9 \u2302 \u2302' >> " + trees.Log();
  EXPECT_TRUE(HasLine(result.output, shown)) << result.output;
  EXPECT_TRUE(trees.c.Exists("caf\xc3\xa9.txt"));
  EXPECT_TRUE(HasLine(trees.c.Read("caf\xc3\xa9.txt"), shown));
}

TEST(VglobalTest, TheCommandIsNeverCut) {
  Trees trees;
  // Far beyond DOS's 126 characters: the end of the command must run too.
  const std::string command = "true " + std::string(300, 'x') + " || true; " + trees.NoteDirectory();
  vt_test::RunResult result = RunVglobal(trees, {command, "/N"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(trees.Logged().size(), 4u);
}

TEST(VglobalTest, TheReportHoldsTheHeadingsAndTheTotalButNotTheCommandsOutput) {
  Trees trees;
  const std::string printer = trees.outside.HostPath("lpt1");
  vt_test::RunResult result = RunVglobal(trees, {"echo OUTPUT OF THE COMMAND", "/R=D:\\REPORT.TXT", "/P"},
                                         {{"VPRINTER", printer}});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_NE(result.output.find("OUTPUT OF THE COMMAND"), std::string::npos);
  std::string headings;
  for (const char* directory : {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"}) {
    headings += "\n" + kArrow + "Executing command in directory " + directory + "\n" + kArrow +
                "echo OUTPUT OF THE COMMAND\n";
  }
  const std::string total = kTotalLabel + "         4";
  const std::string rule(65, '-');
  EXPECT_EQ(trees.d.Read("report.txt"), "\n" + headings + "\n" + total + "\n" + rule + "\n\n");
  // The printer has its rule before the total and its lines end in CR LF;
  // it gets the triangle as the screen shows it, not as the control code 16.
  const std::string printedTotal = kArrow + kTotalLabel.substr(kArrow.size()) + "         4";
  std::string printed = trees.outside.Read("lpt1");
  EXPECT_NE(printed.find("\r\n" + rule + "\r\n" + printedTotal + "\r\n\r\n\f"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("\nOUTPUT OF THE COMMAND"), std::string::npos) << printed;
}

TEST(VglobalTest, AnInterpreterThatCannotBeStartedIsReportedForEachDirectory) {
  Trees trees;
  vt_test::RunResult result = RunVglobal(trees, {"true"}, {{"COMSPEC", "/nonexistent/sh"}});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  int reports = 0;
  const std::vector<std::string> lines = Lines(result.output);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "ERROR: Unable to start the command interpreter, DOS error 2." &&
        lines[i + 1] == "       /nonexistent/sh") {
      ++reports;
    }
  }
  EXPECT_EQ(reports, 4) << result.output;
  // The walk went on to the end.
  EXPECT_TRUE(HasLine(result.output, kTotalLabel + "         4")) << result.output;
}

// On a coloured screen the report stands out in light red.
TEST(VglobalScreenTest, AnInterpreterThatCannotBeStartedIsReportedInLightRed) {
  Trees trees;
  vt_test::FixtureTree config;
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  Environment environment = {{"VDRIVES", trees.Drives() + ";E=" + config.Root()},
                             {"COMSPEC", "/nonexistent/sh"},
                             {"VTOOLS", config.HostPath("vtools.cfg")}};
  vt_test::ScreenSession session(vt_test::ProgramPath("vglobal"), {"true", "/N"}, environment, trees.c.Root());
  ASSERT_TRUE(session.WaitFor("Total number of directories")) << session.Text();
  const int row = vt_test::RowStartingWith(session, "ERROR: Unable to start the command interpreter");
  ASSERT_NE(row, 0) << session.Text();
  EXPECT_EQ(session.Cell(1, row).foreground, 9);  // DOS 12, light red
  EXPECT_EQ(session.WaitForExit(), 1);
}


// The walk goes over the tree as it stood when each directory's command
// began: what the command makes there is not entered (a command that makes a
// directory everywhere would otherwise never end), what it removes is not
// looked for, what it renames is entered under its new name. The same with
// and without the read-ahead's workers.
struct TreeAsItStoodCase {
  const char* name;
  std::string command;  // run in every directory of C: (A holding A1, and B)
  std::vector<std::string> executed;
  std::vector<std::string> directories;  // every directory of C: afterwards, below its root
};

void PrintTo(const TreeAsItStoodCase& row, std::ostream* os) { *os << row.name; }

class VglobalTreeAsItStoodTest : public ::testing::TestWithParam<TreeAsItStoodCase> {};

// Sorted, each below the one that holds it.
std::vector<std::string> DirectoriesBelow(const std::string& root, const std::string& prefix = "") {
  std::vector<std::string> found;
  std::vector<std::string> names = vt_test::HostNames(root + "/" + prefix);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat st {};
    if (lstat((root + "/" + relative).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    found.push_back(relative);
    for (const std::string& below : DirectoriesBelow(root, relative)) found.push_back(below);
  }
  return found;
}

TEST_P(VglobalTreeAsItStoodTest, WalksTheDirectoriesThatStoodWhenTheCommandBegan) {
  const TreeAsItStoodCase& row = GetParam();
  std::string firstOutput;
  for (const char* threads : {"1", "8"}) {
    Trees trees;
    vt_test::RunResult result = RunVglobal(trees, {row.command, "/N"}, {{"VTHREADS", threads}});
    ASSERT_FALSE(result.timedOut) << threads;
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    std::vector<std::string> executed;
    const std::string heading = kArrow + "Executing command in directory ";
    for (const std::string& line : Lines(result.output)) {
      if (line.rfind(heading, 0) == 0) executed.push_back(line.substr(heading.size()));
    }
    EXPECT_EQ(executed, row.executed) << threads << "\n" << result.output;
    EXPECT_TRUE(HasLine(result.output, kTotalLabel + "         " + std::to_string(row.executed.size())))
        << result.output;
    EXPECT_EQ(DirectoriesBelow(trees.c.Root()), row.directories) << threads;
    if (firstOutput.empty()) {
      firstOutput = result.output;
    } else {
      EXPECT_EQ(result.output, firstOutput);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, VglobalTreeAsItStoodTest,
    ::testing::Values(
        TreeAsItStoodCase{"MakesADirectoryWhereItRuns",
                          "mkdir -p bk",
                          {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"},
                          {"a", "a/a1", "a/a1/bk", "a/bk", "b", "b/bk", "bk"}},
        TreeAsItStoodCase{"MakesTwoLevelsWhereItRuns",
                          "mkdir -p new/deeper",
                          {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"},
                          {"a", "a/a1", "a/a1/new", "a/a1/new/deeper", "a/new", "a/new/deeper", "b", "b/new",
                           "b/new/deeper", "new", "new/deeper"}},
        // Made in a directory the walk has not reached yet: made after the
        // walk began, so not walked either.
        TreeAsItStoodCase{"MakesADirectoryInOneNotYetReached",
                          "[ -d a1 ] && mkdir a1/later; true",
                          {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"},
                          {"a", "a/a1", "a/a1/later", "b"}},
        // Its own name below a directory of that name: each directory it
        // comes to would hold one more level, and the walk would never end.
        TreeAsItStoodCase{"MakesItsNameBelowTheDirectoryOfThatName",
                          "mkdir -p a/a",
                          {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"},
                          {"a", "a/a", "a/a/a", "a/a1", "a/a1/a", "a/a1/a/a", "b", "b/a", "b/a/a"}},
        TreeAsItStoodCase{"MakesASiblingOfTheDirectoryItRunsIn",
                          "[ -d a1 ] && mkdir ../c; true",
                          {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"},
                          {"a", "a/a1", "b", "c"}},
        TreeAsItStoodCase{"RenamesASubdirectory",
                          "[ -d a ] && mv a z; true",
                          {"C:\\", "C:\\B", "C:\\Z", "C:\\Z\\A1"},
                          {"b", "z", "z/a1"}},
        TreeAsItStoodCase{"RemovesASubdirectory",
                          "rm -rf b",
                          {"C:\\", "C:\\A", "C:\\A\\A1"},
                          {"a", "a/a1"}}));

Environment ScreenEnvironment(const Trees& trees) { return trees.Env(); }

// The paging prompt comes before every directory, the first one included;
// the command turns echo off, and the prompt after it must still take a key
// without Enter (raw mode taken back); at the end the terminal is as before.
TEST(VglobalScreenTest, ThePromptComesBeforeEveryDirectoryAndRawModeComesBack) {
  Trees trees;
  vt_test::FixtureTree small;
  small.Directory("a");
  Environment environment = {{"VDRIVES", "C=" + small.Root()}, {"COMSPEC", "/bin/sh"}};
  const std::string command = "stty -echo; " + trees.NoteDirectory();
  vt_test::ScreenSession session(vt_test::ProgramPath("vglobal"), {command}, environment, small.Root());
  const std::string prompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";
  ASSERT_TRUE(session.WaitFor(prompt)) << session.Text();
  EXPECT_EQ(session.Text().find("Executing command"), std::string::npos) << session.Text();
  session.Type("x");
  ASSERT_TRUE(session.WaitFor("Executing command in directory C:\\")) << session.Text();
  ASSERT_TRUE(session.WaitFor(prompt)) << session.Text();
  EXPECT_EQ(trees.Logged().size(), 1u);
  session.Type("x");
  ASSERT_TRUE(session.WaitFor("Executing command in directory C:\\A")) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0) << session.Text();
  EXPECT_EQ(trees.Logged().size(), 2u);
  EXPECT_TRUE(session.TerminalInNormalMode());
  EXPECT_EQ(vt_test::Occurrences(session.RawOutput(), prompt), 2);
}

// Ctrl-C goes to the command, and the run ends after it as Ctrl-C ends a
// program: nothing more runs, status 130, the terminal as before.
//
// The key comes once the command is a process that Ctrl-C ends: its shell
// notes its process number and then becomes the sleep (exec), and the test
// waits until that process is the sleep. A Ctrl-C that comes while the shell
// itself still runs may be taken by the shell (sh -c catches SIGINT, and so
// does its child between fork and exec), and the sleep would then go on. The
// test then waits for the end itself: its long limits stop only a hang, so
// that no load, and no ThreadSanitizer, fails it on time alone.
TEST(VglobalScreenTest, CtrlCEndsTheCommandAndTheRun) {
  constexpr int kLongEnoughForAnyLoad = 90000;
  Trees trees;
  const std::string pidFile = trees.outside.HostPath("pid");
  const std::string command = trees.NoteDirectory() + "; echo $$ > " + pidFile + "; exec sleep 120";
  vt_test::ScreenSession session(vt_test::ProgramPath("vglobal"), {command, "/N", "/R=D:\\REPORT.TXT"},
                                 ScreenEnvironment(trees), trees.c.Root());
  auto isTheSleep = [&] {
    std::istringstream noted(trees.outside.Exists("pid") ? trees.outside.Read("pid") : "");
    std::string pid;
    if (!std::getline(noted, pid) || pid.empty()) return false;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "sleep";
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongEnoughForAnyLoad);
  while (!isTheSleep() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(isTheSleep()) << session.Text();
  ASSERT_EQ(trees.Logged().size(), 1u) << session.Text();
  session.Type("\x03");
  EXPECT_EQ(session.WaitForExit(kLongEnoughForAnyLoad), 128 + SIGINT) << session.Text();
  EXPECT_EQ(trees.Logged().size(), 1u);
  EXPECT_TRUE(session.TerminalInNormalMode());
  // The report keeps the heading of the interrupted directory.
  EXPECT_NE(trees.d.Read("report.txt").find("Executing command in directory C:\\\n"), std::string::npos);
}

}  // namespace
