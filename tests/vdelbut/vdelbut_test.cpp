// VDELBUT run as a user runs it, on fixture trees mapped as drive C:, with
// every file checked on disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/keys_from_terminal.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::HasLine;
using vt_test::Lines;
using vt_test::Total;

constexpr int kErrorExitCode = 1;

// Each listed entry as "NAME  Deleted" or "NAME  Skipped" (or "NAME" alone).
std::vector<std::string> Listed(const std::string& output) {
  std::vector<std::string> listed;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("    ", 0) != 0 || line.size() <= 4 || line[4] == ' ') continue;
    std::string entry = line.substr(4, line.find(' ', 4) - 4);
    for (const char* note : {"  Deleted", "  Skipped"}) {
      if (line.size() >= 9 && line.compare(line.size() - 9, 9, note) == 0) entry += note;
    }
    listed.push_back(entry);
  }
  return listed;
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the tree holds: every entry below the root with its mode, size and
// link target, so that "nothing changed" is one comparison.
std::map<std::string, std::string> Snapshot(const vt_test::FixtureTree& tree, const std::vector<std::string>& names) {
  std::map<std::string, std::string> state;
  for (const std::string& name : names) {
    struct stat st;
    if (lstat(tree.HostPath(name).c_str(), &st) != 0) continue;
    char attribute[64] = {};
    ssize_t n = lgetxattr(tree.HostPath(name).c_str(), "user.DOSATTRIB", attribute, sizeof attribute - 1);
    state[name] = std::to_string(st.st_mode) + "/" + std::to_string(st.st_size) + "/" +
                  std::to_string(st.st_ino) + "/" + (n > 0 ? std::string(attribute, n) : "");
  }
  return state;
}

vt_test::RunResult RunVdelbut(const vt_test::FixtureTree& tree, std::vector<std::string> arguments,
                              const std::string& input = "", const std::string& workingDirectory = "",
                              const std::string& moreDrives = "") {
  return vt_test::RunOnDrives("vdelbut", "C=" + tree.Root() + moreDrives,
                              workingDirectory.empty() ? tree.Root() : workingDirectory, std::move(arguments), input);
}

const std::string kDeletedLabel = "Total number of files deleted:";
const std::string kBytesLabel = "  occupying a total, in bytes, of:";

struct DeleteCase {
  const char* name;
  std::vector<std::string> files;  // host names in the directory
  std::string mask;
  std::vector<std::string> listed;  // in listing order, with their notes
  std::vector<std::string> kept;    // host names still there
};

void PrintTo(const DeleteCase& row, std::ostream* out) { *out << row.name; }

class VdelbutDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(VdelbutDeleteTest, DeletesWhatTheMaskDoesNotKeepAndListsItOnScreenAndInTheReport) {
  const DeleteCase& row = GetParam();
  vt_test::FixtureTree tree, out;
  for (const std::string& file : row.files) tree.File("work/" + file, 10);
  // A subdirectory that no mask may reach, with a file of its own.
  tree.File("work/sub/inner.txt", 5);
  std::vector<std::string> keptPaths;
  for (const std::string& file : row.kept) keptPaths.push_back("work/" + file);
  const auto keptBefore = Snapshot(tree, keptPaths);
  vt_test::RunResult result =
      RunVdelbut(tree, {row.mask, "/N", "/R=D:\\REPORT.TXT"}, "", tree.HostPath("work"), ";D=" + out.Root());
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;

  EXPECT_EQ(Listed(result.output), row.listed) << result.output;
  for (const std::string& file : row.files) {
    const bool kept = std::find(row.kept.begin(), row.kept.end(), file) != row.kept.end();
    EXPECT_EQ(tree.Exists("work/" + file), kept) << file;
  }
  EXPECT_TRUE(tree.Exists("work/sub/inner.txt"));
  // What the mask keeps is not touched at all.
  EXPECT_EQ(Snapshot(tree, keptPaths), keptBefore);
  long long deleted = row.files.size() - row.kept.size();
  EXPECT_EQ(Total(result.output, kDeletedLabel), deleted) << result.output;
  EXPECT_EQ(Total(result.output, kBytesLabel), deleted * 10) << result.output;
  // The report holds the same lines, each with its note.
  EXPECT_EQ(Listed(out.Read("report.txt")), row.listed) << out.Read("report.txt");
  // The screen's labels are three characters shorter than the report's.
  auto figure = [](long long value) {
    std::string text = std::to_string(value);
    return std::string(10 - text.size(), ' ') + text;
  };
  EXPECT_TRUE(HasLine(result.output, "Total number of files deleted:     " + figure(deleted))) << result.output;
  EXPECT_TRUE(HasLine(result.output, "  occupying a total, in bytes, of: " + figure(deleted * 10))) << result.output;
  EXPECT_TRUE(HasLine(out.Read("report.txt"), "Total number of files deleted:        " + figure(deleted)));
  EXPECT_TRUE(HasLine(out.Read("report.txt"), "  occupying a total, in bytes, of:    " + figure(deleted * 10)));
}

INSTANTIATE_TEST_SUITE_P(
    Masks, VdelbutDeleteTest,
    ::testing::Values(
        DeleteCase{"OneExtension", {"a.com", "b.exe", "c.txt"}, "*.COM", {"B.EXE  Deleted", "C.TXT  Deleted"}, {"a.com"}},
        DeleteCase{"Everything", {"a.com", "b.exe"}, "*.*", {}, {"a.com", "b.exe"}},
        DeleteCase{"StarKeepsNamesWithoutExtension",
                   {"readme", "readme.txt", "a.com"},
                   "*",
                   {"A.COM  Deleted", "README.TXT  Deleted"},
                   {"readme"}},
        DeleteCase{"NameWithoutExtension", {"readme", "readme.txt"}, "README", {"README.TXT  Deleted"}, {"readme"}},
        DeleteCase{"NameAnyExtension", {"readme", "readme.txt", "x.txt"}, "README.*", {"X.TXT  Deleted"},
                   {"readme", "readme.txt"}},
        DeleteCase{"StarIgnoresTheRestOfItsPart",
                   {"ax.txt", "abc.txt", "b.txt", "ay.doc"},
                   "A*B.TXT",
                   {"AY.DOC  Deleted", "B.TXT  Deleted"},
                   {"ax.txt", "abc.txt"}},
        DeleteCase{"QuestionMarkAndPadding", {"x.txt", "xy.txt"}, "?.TXT", {"XY.TXT  Deleted"}, {"x.txt"}},
        // The mask longer than 8.3 keeps the file it names.
        DeleteCase{"MaskLongerThanEightThree",
                   {"abcdefgh.txt", "other.txt"},
                   "ABCDEFGHI.TXTX",
                   {"OTHER.TXT  Deleted"},
                   {"abcdefgh.txt"}},
        DeleteCase{"LongHostNameThroughItsAlias",
                   {"longfilename.txt", "other.txt"},
                   "LONGFI~1.TXT",
                   {"OTHER.TXT  Deleted"},
                   {"longfilename.txt"}},
        // Deleting aliased names one by one must not make a later alias name
        // another file: the third one is kept.
        DeleteCase{"AliasesOfOneBasis",
                   {"longname1.txt", "longname2.txt", "longname3.txt", "longname4.txt"},
                   "LONGNA~3.TXT",
                   {"LONGNA~1.TXT  Deleted", "LONGNA~2.TXT  Deleted", "LONGNA~4.TXT  Deleted"},
                   {"longname3.txt"}},
        DeleteCase{"LowerCaseMask", {"a.com", "b.exe"}, "a.com", {"B.EXE  Deleted"}, {"a.com"}},
        // A case twin is kept by the name it shares with its twin (its own
        // name), whichever of the two the user typed, as well as by its
        // alias; the alias alone keeps only the twin that holds it.
        DeleteCase{"CaseTwinKeptByTheLowerCaseName",
                   {"README.TXT", "readme.txt", "other.txt"},
                   "readme.txt",
                   {"OTHER.TXT  Deleted"},
                   {"README.TXT", "readme.txt"}},
        DeleteCase{"CaseTwinKeptByTheUpperCaseName",
                   {"README.TXT", "readme.txt", "other.txt"},
                   "README.TXT",
                   {"OTHER.TXT  Deleted"},
                   {"README.TXT", "readme.txt"}},
        DeleteCase{"MixedCaseTwinsBothKept",
                   {"Report.txt", "report.TXT", "other.txt"},
                   "Report.txt",
                   {"OTHER.TXT  Deleted"},
                   {"Report.txt", "report.TXT"}},
        DeleteCase{"CaseTwinsKeptByAWildcard",
                   {"Report.txt", "report.TXT", "other.txt"},
                   "REP*.TXT",
                   {"OTHER.TXT  Deleted"},
                   {"Report.txt", "report.TXT"}},
        DeleteCase{"TwinAliasKeepsOnlyItsOwner",
                   {"README.TXT", "readme.txt"},
                   "README~1.TXT",
                   {"README.TXT  Deleted"},
                   {"readme.txt"}},
        // A name beyond ASCII typed as the terminal sends it, in either case.
        DeleteCase{"AccentedNameTypedInLowerCase",
                   {"caf\xc3\xa9.txt", "other.txt"},
                   "caf\xc3\xa9.txt",
                   {"OTHER.TXT  Deleted"},
                   {"caf\xc3\xa9.txt"}},
        DeleteCase{"AccentedNameTypedAsShown",
                   {"caf\xc3\xa9.txt", "other.txt"},
                   "CAF\xc3\x89.TXT",
                   {"OTHER.TXT  Deleted"},
                   {"caf\xc3\xa9.txt"}},
        DeleteCase{"AccentedCaseTwinsBothKept",
                   {"CAF\xc3\x89.TXT", "caf\xc3\xa9.txt", "other.txt"},
                   "caf\xc3\xa9.txt",
                   {"OTHER.TXT  Deleted"},
                   {"CAF\xc3\x89.TXT", "caf\xc3\xa9.txt"}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST(Vdelbut, HiddenAndSystemFilesGoLikeAnyOtherAndReadOnlyOnesOnlyWithOverride) {
  for (bool override : {false, true}) {
    vt_test::FixtureTree tree;
    tree.File("keep.txt").File("hidden.dat", 2).File("system.dat", 4).File("locked.dat", 1, 0444).File(".dotfile", 8);
    tree.DosAttributes("hidden.dat", 0x22).DosAttributes("system.dat", 0x24).DosAttributes("locked.dat", 0x20);
    std::vector<std::string> arguments = {"KEEP.TXT", "/N"};
    if (override) arguments.push_back("/O");
    vt_test::RunResult result = RunVdelbut(tree, arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    const std::vector<std::string> expected = {"DOTFIL~1  Deleted", "HIDDEN.DAT  Deleted",
                                               override ? "LOCKED.DAT  Deleted" : "LOCKED.DAT  Skipped",
                                               "SYSTEM.DAT  Deleted"};
    EXPECT_EQ(Listed(result.output), expected) << result.output;
    EXPECT_FALSE(tree.Exists("hidden.dat"));
    EXPECT_FALSE(tree.Exists("system.dat"));
    EXPECT_FALSE(tree.Exists(".dotfile"));
    EXPECT_TRUE(tree.Exists("keep.txt"));
    EXPECT_EQ(tree.Exists("locked.dat"), !override);
    // A skipped file is neither counted nor added to the bytes.
    EXPECT_EQ(Total(result.output, kDeletedLabel), override ? 4 : 3) << result.output;
    EXPECT_EQ(Total(result.output, "  occupying a total, in bytes, of:"), override ? 15 : 14) << result.output;
    if (!override) {
      // Skipped, and left exactly as it was.
      EXPECT_EQ(ModeOf(tree.HostPath("locked.dat")), 0444u);
      char value[16] = {};
      EXPECT_EQ(lgetxattr(tree.HostPath("locked.dat").c_str(), "user.DOSATTRIB", value, sizeof value), 4);
      EXPECT_EQ(std::string(value), "0x20");
    }
  }
}

// The deletion changes nothing before it unlinks: the other hard link of a
// read-only file keeps its permissions and its attributes.
TEST(Vdelbut, AReadOnlyFileWithOverrideIsUnlinkedAsItIs) {
  vt_test::FixtureTree tree;
  tree.File("work/keep.txt").File("work/locked.dat", 3, 0444).Directory("other");
  tree.DosAttributes("work/locked.dat", 0x26);
  ASSERT_EQ(link(tree.HostPath("work/locked.dat").c_str(), tree.HostPath("other/same.dat").c_str()), 0);
  const auto before = Snapshot(tree, {"other/same.dat"});
  vt_test::RunResult result = RunVdelbut(tree, {"KEEP.TXT", "/N", "/O"}, "", tree.HostPath("work"));
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_FALSE(tree.Exists("work/locked.dat"));
  struct stat st;
  ASSERT_EQ(lstat(tree.HostPath("other/same.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  // Only the link count may differ.
  auto after = Snapshot(tree, {"other/same.dat"});
  EXPECT_EQ(after, before);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(Vdelbut, ALinkIsDeletedAsALinkAndALinkToADirectoryIsLeftAlone) {
  vt_test::FixtureTree tree;
  tree.File("work/keep.txt").File("elsewhere/target.txt", 7).File("elsewhere/dir/inside.txt");
  tree.Link("work/tofile.txt", tree.HostPath("elsewhere/target.txt"));
  tree.Link("work/todir", tree.HostPath("elsewhere/dir"));
  tree.File("work/sub/inner.txt");
  vt_test::RunResult result = RunVdelbut(tree, {"KEEP.TXT", "/N", "/O"}, "", tree.HostPath("work"));
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(Listed(result.output), std::vector<std::string>{"TOFILE.TXT  Deleted"}) << result.output;
  struct stat st;
  EXPECT_NE(lstat(tree.HostPath("work/tofile.txt").c_str(), &st), 0);
  EXPECT_EQ(tree.Read("elsewhere/target.txt").size(), 7u);
  ASSERT_EQ(lstat(tree.HostPath("work/todir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(tree.Exists("elsewhere/dir/inside.txt"));
  EXPECT_TRUE(tree.Exists("work/sub/inner.txt"));
}

// The report file of the run is its output, not one of the files the
// directory held: it is neither listed nor deleted.
TEST(Vdelbut, TheRunsOwnReportFileIsKept) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt", 4);
  tree.Directory("elsewhere");
  // Named the long way round, through "..".
  vt_test::RunResult result = RunVdelbut(tree, {"KEEP.TXT", "/N", "/R=ELSEWHERE\\..\\REPORT.TXT"});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(Listed(result.output), std::vector<std::string>{"OTHER.TXT  Deleted"}) << result.output;
  ASSERT_TRUE(tree.Exists("report.txt"));
  EXPECT_EQ(Listed(tree.Read("report.txt")), std::vector<std::string>{"OTHER.TXT  Deleted"});
  EXPECT_FALSE(tree.Exists("other.txt"));
}

// The report is known as the file it is, not by the text of its path: named
// through another drive that leads into the directory (directly, or mapped
// through a link), it is still the run's own and stays.
struct OwnReportCase {
  const char* name;
  std::string driveD;  // the host directory drive D maps, below the tree
};

void PrintTo(const OwnReportCase& row, std::ostream* out) { *out << row.name; }

class VdelbutOwnReportTest : public ::testing::TestWithParam<OwnReportCase> {};

TEST_P(VdelbutOwnReportTest, TheRunsOwnReportFileIsKeptWhenNamedThroughAnotherDrive) {
  vt_test::FixtureTree tree;
  tree.File("d/keep.txt").File("d/other.txt", 4).Link("dlink", "d");
  vt_test::RunResult result = RunVdelbut(tree, {"C:\\D\\KEEP.TXT", "/N", "/R=D:\\OUT2.LOG"}, "", "",
                                         ";D=" + tree.HostPath(GetParam().driveD));
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(Listed(result.output), std::vector<std::string>{"OTHER.TXT  Deleted"}) << result.output;
  ASSERT_TRUE(tree.Exists("d/out2.log"));
  EXPECT_EQ(Listed(tree.Read("d/out2.log")), std::vector<std::string>{"OTHER.TXT  Deleted"});
  EXPECT_FALSE(tree.Exists("d/other.txt"));
}

INSTANTIATE_TEST_SUITE_P(Drives, VdelbutOwnReportTest,
                         ::testing::Values(OwnReportCase{"DriveOfTheDirectory", "d"},
                                           OwnReportCase{"DriveThroughALink", "dlink"}),
                         [](const ::testing::TestParamInfo<OwnReportCase>& info) { return std::string(info.param.name); });

// Two report lines in the configuration file: both files are created, the
// second receives the copy, and neither is one of the directory's files.
TEST(Vdelbut, BothReportFilesOfTheRunAreKept) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt", 4).TextFile("cfg/vtools.cfg", "R=C:\\ONE.LOG\r\nR=C:\\TWO.LOG\r\n");
  vt_test::RunResult result = vt_test::RunOnDrives("vdelbut", "C=" + tree.Root(), tree.Root(), {"KEEP.TXT", "/N"}, "",
                                                   {{"VTOOLS", tree.HostPath("cfg/vtools.cfg")}});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(Listed(result.output), std::vector<std::string>{"OTHER.TXT  Deleted"}) << result.output;
  EXPECT_TRUE(tree.Exists("one.log"));
  ASSERT_TRUE(tree.Exists("two.log"));
  EXPECT_EQ(Listed(tree.Read("two.log")), std::vector<std::string>{"OTHER.TXT  Deleted"});
}

// The warning comes first, before the argument is looked at; without a yes
// nothing is deleted.
struct WarningCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string keys;
  bool deletes;
  std::string lastLine;  // a line the run must show
};

void PrintTo(const WarningCase& row, std::ostream* out) { *out << row.name; }

class VdelbutWarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(VdelbutWarningTest, AsksBeforeAnythingElse) {
  const WarningCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt");
  vt_test::RunResult result = RunVdelbut(tree, row.arguments, row.keys);
  const bool asked = result.output.find("WARNING: Files Will Be Deleted.") != std::string::npos;
  const bool nonStop = std::find(row.arguments.begin(), row.arguments.end(), "/N") != row.arguments.end();
  // After a yes the question's rows are cleared, so only a refusal shows it
  // in the output.
  if (nonStop) {
    EXPECT_FALSE(asked) << result.output;
  } else if (row.keys.find_first_of("yY") == std::string::npos) {
    EXPECT_TRUE(asked) << result.output;
  }
  EXPECT_EQ(tree.Exists("other.txt"), !row.deletes) << result.output;
  EXPECT_TRUE(tree.Exists("keep.txt"));
  EXPECT_TRUE(HasLine(result.output, row.lastLine)) << result.output;
  EXPECT_EQ(result.exitCode, row.deletes ? 0 : kErrorExitCode) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VdelbutWarningTest,
    ::testing::Values(
        WarningCase{"Yes", {"KEEP.TXT"}, "y", true, "Total number of files deleted:              1"},
        WarningCase{"OtherKeysThenYes", {"KEEP.TXT"}, "x\rY", true, "Total number of files deleted:              1"},
        WarningCase{"No", {"KEEP.TXT"}, "n", false, "PROGRAM ABORTED AT USER REQUEST"},
        // The run says why it ends.
        WarningCase{"EndOfInput", {"KEEP.TXT"}, "", false, "ERROR: No answer given: end of keyboard input"},
        WarningCase{"OtherKeysThenEndOfInput", {"KEEP.TXT"}, "abc", false,
                    "ERROR: No answer given: end of keyboard input"},
        WarningCase{"ExtendedKeyThenEndOfInput", {"KEEP.TXT"}, std::string("\0", 1), false,
                    "ERROR: No answer given: end of keyboard input"},
        // An extended key is two codes, 0 and a scan code; the scan code is
        // no answer, even one that reads as Y or N (Shift-F6 is 0 and 89).
        WarningCase{"AnExtendedKeyIsNoYes", {"KEEP.TXT"}, std::string("\0Yn", 3), false,
                    "PROGRAM ABORTED AT USER REQUEST"},
        WarningCase{"AnExtendedKeyIsNoNo", {"KEEP.TXT"}, std::string("\0Ny", 3), true,
                    "Total number of files deleted:              1"},
        WarningCase{"NonStopAsksNothing", {"KEEP.TXT", "/N"}, "", true, "Total number of files deleted:              1"},
        // A bad argument is looked at only after the answer.
        WarningCase{"BadArgumentAfterNo", {"/S"}, "n", false, "PROGRAM ABORTED AT USER REQUEST"},
        WarningCase{"BadArgumentAfterYes", {"/S"}, "y", false, "ERROR: Invalid character '/' in path or file name."}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// The screen in a file, the keys from a terminal: the question is asked on
// standard error, and the warning it answers with it.
TEST(Vdelbut, WithTheScreenInAFileTheWarningIsAskedOnStandardError) {
  for (const char* answer : {"n", "y"}) {
    vt_test::FixtureTree tree;
    tree.File("keep.txt").File("other.txt");
    vt_test::KeysFromTerminal run("vdelbut", {"KEEP.TXT"}, {{"VDRIVES", "C=" + tree.Root()}}, tree.Root());
    ASSERT_TRUE(run.WaitForError("Continue? (Y/N)")) << run.Error();
    EXPECT_EQ(run.Error(), "WARNING: Files Will Be Deleted.\nContinue? (Y/N)") << answer;
    EXPECT_TRUE(tree.Exists("other.txt"));
    run.Type(answer);
    std::string output;
    EXPECT_EQ(run.Finish(output), answer[0] == 'y' ? 0 : kErrorExitCode) << output << run.Error();
    EXPECT_EQ(run.Error().rfind("WARNING: Files Will Be Deleted.\nContinue? (Y/N)", 0), 0u) << run.Error();
    EXPECT_EQ(tree.Exists("other.txt"), answer[0] != 'y');
  }
}

// The keys end at the question, the screen in a file: the log has the
// warning and why the run ended, not the question's line a second time,
// which ends before the error message begins.
TEST(Vdelbut, AtTheEndOfTheKeysTheLogHasTheWarningAndWhyItEnded) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt");
  vt_test::RunResult result = RunVdelbut(tree, {"KEEP.TXT"});
  EXPECT_EQ(result.error, "WARNING: Files Will Be Deleted.\nERROR: No answer given: end of keyboard input\n")
      << result.output;
  EXPECT_EQ(result.exitCode, kErrorExitCode);
  EXPECT_TRUE(tree.Exists("other.txt"));
}

// No at the warning: the run ends below an empty line, with a line end of
// its own after the message.
TEST(Vdelbut, NoAtTheWarningEndsTheRunBelowAnEmptyLine) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt");
  vt_test::RunResult result = RunVdelbut(tree, {"KEEP.TXT"}, "n");
  const std::string end = "Continue? (Y/N)N\n\nPROGRAM ABORTED AT USER REQUEST\n\n";
  ASSERT_GE(result.output.size(), end.size()) << result.output;
  EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end) << result.output;
  EXPECT_EQ(result.exitCode, kErrorExitCode);
  EXPECT_TRUE(tree.Exists("other.txt"));
}

// On a terminal the question stays until it is answered, and a yes clears
// its rows: the listing starts where the question was.
TEST(Vdelbut, TheQuestionIsShownUntilAnsweredAndClearedByYes) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt");
  vt_test::ScreenSession session(vt_test::ProgramPath("vdelbut"), {"KEEP.TXT"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("Continue? (Y/N)")) << session.Text();
  const std::string asked = session.Text();
  EXPECT_NE(asked.find("WARNING: Files Will Be Deleted."), std::string::npos) << asked;
  EXPECT_TRUE(tree.Exists("other.txt"));
  int questionRow = 0;
  for (int row = 1; row <= 25; ++row) {
    if (session.Row(row).rfind("WARNING: Files Will Be Deleted.", 0) == 0) questionRow = row - 1;
  }
  session.Type("y");
  ASSERT_TRUE(session.WaitFor("occupying a total")) << session.Text();
  EXPECT_EQ(session.Text().find("Continue?"), std::string::npos) << session.Text();
  EXPECT_EQ(session.Text().find("WARNING"), std::string::npos) << session.Text();
  EXPECT_EQ(session.Row(questionRow).rfind("C:\\", 0), 0u) << session.Text();
  EXPECT_EQ(session.Row(questionRow + 1).rfind("    OTHER.TXT", 0), 0u) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_FALSE(tree.Exists("other.txt"));
}

// The status line is cleared before the totals: what stands between the
// last entry and the totals' hyphens is one empty line.
TEST(Vdelbut, NothingOfTheStatusLineStandsBeforeTheTotals) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("other.txt").File("sub/x.txt");
  vt_test::RunResult result = RunVdelbut(tree, {"KEEP.TXT", "/N"});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
  const std::vector<std::string> lines = Lines(result.output);
  std::size_t hyphens = 0;
  while (hyphens < lines.size() && lines[hyphens].rfind("-----", 0) != 0) ++hyphens;
  ASSERT_GE(hyphens, 2u) << result.output;
  EXPECT_EQ(lines[hyphens - 1], "") << result.output;
  EXPECT_EQ(lines[hyphens - 2].rfind("    OTHER.TXT", 0), 0u) << result.output;
}

// The colours of a coloured run: the entry in yellow, its "Deleted" and the
// refusal in light red, the totals in light blue.
TEST(Vdelbut, TheListingAndTheAbortAreShownInTheirColours) {
  vt_test::FixtureTree tree, config;
  tree.File("keep.txt").File("other.txt");
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  const vt_test::Environment environment = {{"VDRIVES", "C=" + tree.Root() + ";E=" + config.Root()},
                                            {"VTOOLS", config.HostPath("vtools.cfg")}};
  {
    vt_test::ScreenSession session(vt_test::ProgramPath("vdelbut"), {"KEEP.TXT"}, environment, tree.Root());
    ASSERT_TRUE(session.WaitFor("Continue? (Y/N)")) << session.Text();
    session.Type("y");
    ASSERT_TRUE(session.WaitFor("occupying a total")) << session.Text();
    const int entryRow = vt_test::RowStartingWith(session, "    OTHER.TXT");
    ASSERT_NE(entryRow, 0) << session.Text();
    const std::size_t deleted = session.Row(entryRow).find("Deleted");
    ASSERT_NE(deleted, std::string::npos) << session.Text();
    EXPECT_EQ(session.Cell(5, entryRow).foreground, 11);  // DOS 14, yellow
    EXPECT_EQ(session.Cell(static_cast<int>(deleted) + 1, entryRow).foreground, 9);  // DOS 12, light red
    const int totalsRow = vt_test::RowStartingWith(session, "Total number of files deleted:");
    ASSERT_NE(totalsRow, 0) << session.Text();
    EXPECT_EQ(session.Cell(1, totalsRow).foreground, 12);  // DOS 9, light blue
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  vt_test::ScreenSession session(vt_test::ProgramPath("vdelbut"), {"KEEP.TXT"}, environment, tree.Root());
  ASSERT_TRUE(session.WaitFor("Continue? (Y/N)")) << session.Text();
  session.Type("n");
  ASSERT_TRUE(session.WaitFor("PROGRAM ABORTED AT USER REQUEST")) << session.Text();
  const int abortRow = vt_test::RowStartingWith(session, "PROGRAM ABORTED AT USER REQUEST");
  EXPECT_EQ(session.Cell(1, abortRow).foreground, 9);  // DOS 12, light red
  EXPECT_EQ(session.WaitForExit(), kErrorExitCode);
}

// On a terminal of 66 columns an entry line fits its row but not with
// "  Deleted" after it: the page makes room for both rows, so every deleted
// file's line is seen whole at a prompt or at the end.
TEST(Vdelbut, OnANarrowTerminalEveryDeletedLineIsSeenWhole) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt");
  for (int i = 10; i < 40; ++i) tree.File("f" + std::to_string(i) + ".dat", i);
  vt_test::TerminalSize size;
  size.rows = 20;
  size.columns = 66;
  vt_test::ScreenSession session(vt_test::ProgramPath("vdelbut"), {"KEEP.TXT"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root(), size);
  ASSERT_TRUE(session.WaitFor("Continue? (Y/N)")) << session.Text();
  session.Type("y");
  auto screen = [&session] {
    std::string text;
    for (int row = 1; row <= session.Rows(); ++row) {
      for (int column = 1; column <= session.Columns(); ++column) text += session.Cell(column, row).text;
    }
    return text;
  };
  std::vector<std::string> pages;
  for (int prompt = 1; session.WaitForOutput("Press 'N' for non-stop", prompt, 10000); ++prompt) {
    pages.push_back(screen());
    session.Type(" ");
  }
  ASSERT_EQ(session.WaitForExit(), 0);
  pages.push_back(screen());
  for (int i = 10; i < 40; ++i) {
    // "    F10.DAT", its letters, size, date and time, then "  Deleted".
    const std::regex line("    F" + std::to_string(i) + "\\.DAT +-----A +" + std::to_string(i) +
                          " +[0-9/]+ +[0-9]+:[0-9]+:[ap]  Deleted");
    const bool seen = std::any_of(pages.begin(), pages.end(),
                                  [&line](const std::string& page) { return std::regex_search(page, line); });
    EXPECT_TRUE(seen) << "F" << i << ".DAT never seen whole";
  }
}

// Bad input: the error's text, exit code 1, and the tree as it was.
struct BadInputCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> lines;
  int exitCode;
};

void PrintTo(const BadInputCase& row, std::ostream* out) { *out << row.name; }

class VdelbutBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(VdelbutBadInputTest, ReportsAndDeletesNothing) {
  const BadInputCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("a.txt").File("b.doc").File("proj/inside.txt");
  const std::vector<std::string> names = {"a.txt", "b.doc", "proj", "proj/inside.txt"};
  const auto before = Snapshot(tree, names);
  vt_test::RunResult result = RunVdelbut(tree, row.arguments, "y");
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  for (const std::string& line : row.lines) {
    EXPECT_TRUE(HasLine(result.output, line) || result.error.find(line) != std::string::npos)
        << line << "\n" << result.output << result.error;
  }
  EXPECT_TRUE(Listed(result.output).empty()) << result.output;
  EXPECT_EQ(Snapshot(tree, names), before);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, VdelbutBadInputTest,
    ::testing::Values(
        BadInputCase{"NoParameter", {}, {"ERROR: No Paramaters Given."}, kErrorExitCode},
        BadInputCase{"SwitchInPlaceOfTheMask", {"/N"}, {"ERROR: Invalid character '/' in path or file name.", "      /N"},
                     kErrorExitCode},
        BadInputCase{"SwitchAfterTheMask", {"*.TXT/N", "/N"}, {"ERROR: Invalid character '/' in path or file name."},
                     kErrorExitCode},
        BadInputCase{"InvalidDrive", {"G:*.TXT", "/N"}, {"ERROR: Invalid Drive Reference."}, kErrorExitCode},
        BadInputCase{"InvalidAttribute", {"*.TXT", "+Q", "/N"}, {"ERROR: Invalid file attribute"}, kErrorExitCode},
        BadInputCase{"NothingMatches", {"*.BAK", "/N"},
                     {"ERROR: File not found to match  specified filemask.", "       *.BAK"}, kErrorExitCode},
        BadInputCase{"EmptyMask", {"PROJ\\", "/N"}, {"ERROR: File not found to match  specified filemask."},
                     kErrorExitCode},
        // The form VDIRRUN teaches for a directory must not empty its parent.
        BadInputCase{"MaskNamesOnlyASubdirectory", {"PROJ", "/N"},
                     {"ERROR: File not found to match  specified filemask.", "       PROJ"}, kErrorExitCode},
        // A directory that cannot be entered is a failed checked operation.
        BadInputCase{"MissingDirectory", {"NOPE\\*.TXT", "/N"}, {"Runtime error 3 changing to C:\\NOPE"}, 3},
        // What code page 437 lacks, and a byte that is not UTF-8 (a Latin-1
        // terminal's é), keep no file: shown as ⌂, they match none.
        BadInputCase{"CharacterCodePage437Lacks", {"\xe2\x82\xac*.*", "/N"},
                     {"ERROR: File not found to match  specified filemask.", "       \xe2\x8c\x82*.*"}, kErrorExitCode},
        BadInputCase{"ByteThatIsNotUtf8", {"a\xe9.txt", "/N"},
                     {"ERROR: File not found to match  specified filemask.", "       A\xe2\x8c\x82.TXT"},
                     kErrorExitCode}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// Runs VDELBUT as uid 65534, where root's disregard of permissions would hide
// the fault; empty `Unavailable` when that works here.
class AsOrdinaryUser {
 public:
  std::string Unavailable(const vt_test::FixtureTree& tree) const {
    if (geteuid() != 0) return "needs root to drop to another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is missing";
    if (chmod(tree.Root().c_str(), 0755) != 0) return "cannot open the fixture to other users";
    vt_test::RunResult probe = Run(tree, {"*.*", "/N"});
    if (probe.output.find("Reverse Deletion Utility") == std::string::npos) {
      return "cannot run as an ordinary user here: " + probe.error;
    }
    return "";
  }
  vt_test::RunResult Run(const vt_test::FixtureTree& tree, const std::vector<std::string>& arguments) const {
    vt_test::RunOptions options;
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", vt_test::ProgramPath("vdelbut")};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {{"VDRIVES", "C=" + tree.Root()}};
    options.workingDirectory = tree.Root();
    return vt_test::Run("/usr/bin/setpriv", options);
  }
};

// In a sticky directory the user may delete his own files only: the first
// goes, the second cannot, and the run ends there with the third untouched.
TEST(Vdelbut, AFailedDeletionEndsTheRunAndLeavesTheFileAsItWas) {
  vt_test::FixtureTree tree;
  tree.File("keep.txt").File("a.txt", 1).File("b.txt", 2).File("c.txt", 3);
  AsOrdinaryUser user;
  if (std::string why = user.Unavailable(tree); !why.empty()) GTEST_SKIP() << why;
  for (const char* name : {"keep.txt", "a.txt", "c.txt"}) {
    ASSERT_EQ(chown(tree.HostPath(name).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(tree.Root().c_str(), 01777), 0);
  const auto before = Snapshot(tree, {"b.txt", "c.txt", "keep.txt"});
  vt_test::RunResult result = user.Run(tree, {"KEEP.TXT", "/N"});
  EXPECT_EQ(result.exitCode, 5) << result.output << result.error;
  EXPECT_NE(result.error.find("Runtime error 5 deleting C:\\B.TXT"), std::string::npos) << result.error;
  EXPECT_FALSE(tree.Exists("a.txt"));
  EXPECT_EQ(Snapshot(tree, {"b.txt", "c.txt", "keep.txt"}), before);
  // The file that failed is shown without "  Deleted"; no totals follow.
  const std::vector<std::string> expected = {"A.TXT  Deleted", "B.TXT"};
  EXPECT_EQ(Listed(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, kDeletedLabel), -1) << result.output;
}

TEST(Vdelbut, ADirectoryWithoutWritePermissionLosesNothing) {
  vt_test::FixtureTree tree;
  tree.File("locked/keep.txt").File("locked/other.txt");
  AsOrdinaryUser user;
  if (std::string why = user.Unavailable(tree); !why.empty()) GTEST_SKIP() << why;
  const auto before = Snapshot(tree, {"locked/keep.txt", "locked/other.txt"});
  vt_test::RunResult result = user.Run(tree, {"LOCKED\\KEEP.TXT", "/N"});
  EXPECT_EQ(result.exitCode, 5) << result.output << result.error;
  EXPECT_NE(result.error.find("Runtime error 5"), std::string::npos) << result.error;
  EXPECT_EQ(Listed(result.output), std::vector<std::string>{"OTHER.TXT"}) << result.output;
  EXPECT_EQ(Snapshot(tree, {"locked/keep.txt", "locked/other.txt"}), before);
}

// A directory large enough for workers (reading ahead, fetching details):
// the same lines, report and totals as with none (VTHREADS=1), the same
// files left, whatever the files are (read-only, hidden or system, links,
// case twins, the report's own).
struct LargeDirectoryCase {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const LargeDirectoryCase& row, std::ostream* out) { *out << row.name; }

class VdelbutLargeDirectoryTest : public ::testing::TestWithParam<LargeDirectoryCase> {};

void BuildLargeDirectory(vt_test::FixtureTree& tree) {
  for (int k = 0; k < 700; ++k) {
    const std::string name = "work/file" + std::to_string(k) + (k % 10 == 0 ? ".txt" : ".dat");
    tree.File(name, k * 31 % 900, k % 9 == 0 ? 0444 : 0644);
    tree.Time(name, 1981 + k % 45, 1 + k % 12, 1 + k % 28, k % 24, k % 60, k % 60);
    if (k % 13 == 0) tree.DosAttributes(name, k % 2 == 0 ? 0x22 : 0x25);
  }
  tree.File("elsewhere/target.dat", 44).Directory("elsewhere/inside").Directory("work/sub");
  tree.Link("work/tofile.dat", tree.HostPath("elsewhere/target.dat"));
  tree.Link("work/todir", tree.HostPath("elsewhere/inside"));
  tree.File("work/Notes.dat", 3).File("work/NOTES.DAT", 4).File("work/longer file name.dat", 5);
}

TEST_P(VdelbutLargeDirectoryTest, DeletesAsWithoutAWorker) {
  const LargeDirectoryCase& row = GetParam();
  std::vector<std::string> names;
  for (int k = 0; k < 700; ++k) names.push_back("work/file" + std::to_string(k) + (k % 10 == 0 ? ".txt" : ".dat"));
  for (const char* name : {"work/tofile.dat", "work/todir", "work/Notes.dat", "work/NOTES.DAT",
                           "work/longer file name.dat", "work/report.dat", "elsewhere/target.dat"})
    names.push_back(name);
  std::string expectedOutput, expectedReport;
  std::map<std::string, std::string> expectedLeft;
  for (const char* threads : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("VTHREADS=") + threads);
    vt_test::FixtureTree tree, out;
    BuildLargeDirectory(tree);
    vt_test::RunResult result = vt_test::RunOnDrives("vdelbut", "C=" + tree.Root() + ";D=" + out.Root(),
                                                     tree.HostPath("work"), row.arguments, "", {{"VTHREADS", threads}});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    ASSERT_GT(Total(result.output, kDeletedLabel), 500) << result.output;
    const std::string report = tree.Exists("work/report.dat") ? tree.Read("work/report.dat") : out.Read("report.txt");
    if (expectedOutput.empty()) {
      expectedOutput = result.output;
      expectedReport = report;
      expectedLeft = Snapshot(tree, names);
      continue;
    }
    EXPECT_EQ(result.output, expectedOutput);
    EXPECT_EQ(report, expectedReport);
    // Inode numbers differ from tree to tree: kinds, modes, sizes and
    // attributes of what is left.
    std::map<std::string, std::string> left = Snapshot(tree, names);
    ASSERT_EQ(left.size(), expectedLeft.size());
    for (auto kept = left.begin(), expected = expectedLeft.begin(); kept != left.end(); ++kept, ++expected) {
      EXPECT_EQ(kept->first, expected->first);
      auto withoutInode = [](const std::string& state) {
        const std::size_t inode = state.find('/', state.find('/') + 1);
        return state.substr(0, inode) + state.substr(state.find('/', inode + 1));
      };
      EXPECT_EQ(withoutInode(kept->second), withoutInode(expected->second)) << kept->first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, VdelbutLargeDirectoryTest,
    ::testing::Values(LargeDirectoryCase{"ReadOnlyOnesSkipped", {"*.TXT", "/N"}},
                      LargeDirectoryCase{"ReadOnlyOnesWithOverride", {"*.TXT", "/N", "/O"}},
                      // Each line written to the report is a change of ours
                      // while the worker fetches.
                      LargeDirectoryCase{"ReportOnAnotherDrive", {"*.TXT", "/N", "/R=D:\\REPORT.TXT"}},
                      LargeDirectoryCase{"ReportInTheDirectory", {"*.TXT", "/N", "/O", "/R=C:\\WORK\\REPORT.DAT"}}),
    [](const ::testing::TestParamInfo<LargeDirectoryCase>& info) { return std::string(info.param.name); });

}  // namespace
