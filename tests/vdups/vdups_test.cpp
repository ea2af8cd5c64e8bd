// VDUPS run as a user runs it, on fixture trees mapped as drives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::Total;

// An error ends the program with this code.
constexpr int kErrorExitCode = 1;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsLocation(const std::string& line) {
  return line.size() > 7 && line.compare(0, 4, "    ") == 0 && line[5] == ':' && line[6] == '\\';
}

struct Group {
  std::string name;
  std::vector<std::string> directories;
  bool operator==(const Group&) const = default;
};

void PrintTo(const Group& group, std::ostream* out) {
  *out << group.name << " {";
  for (const std::string& directory : group.directories) *out << " " << directory;
  *out << " }";
}

// Each name line with the directories of the location lines below it.
std::vector<Group> Groups(const std::string& output) {
  std::vector<Group> groups;
  const std::vector<std::string> lines = Lines(output);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsLocation(lines[i])) continue;
    if (i == 0 || IsLocation(lines[i - 1])) {
      if (groups.empty()) continue;
    } else {
      groups.push_back(Group{lines[i - 1], {}});
    }
    groups.back().directories.push_back(lines[i].substr(4, lines[i].find(' ', 4) - 4));
  }
  return groups;
}

const std::string kDirectoriesLabel = "Total number of directories searched:";
const std::string kFilesLabel = "Total number of files counted:";
const std::string kNamesLabel = "Number of filenames duplicated:";
const std::string kDuplicatesLabel = "Number of duplicate filenames:";
const std::string kBytesLabel = "  occupying a total, in bytes, of:";

struct Totals {
  long long directories, files, names, duplicates, bytes;
  bool operator==(const Totals&) const = default;
};

void PrintTo(const Totals& t, std::ostream* out) {
  *out << "{" << t.directories << ", " << t.files << ", " << t.names << ", " << t.duplicates << ", " << t.bytes
       << "}";
}

Totals TotalsOf(const std::string& output) {
  return Totals{Total(output, kDirectoriesLabel), Total(output, kFilesLabel), Total(output, kNamesLabel),
                Total(output, kDuplicatesLabel), Total(output, kBytesLabel)};
}

vt_test::RunResult RunIn(const std::string& drives, const std::string& workingDirectory,
                         std::vector<std::string> arguments,
                         std::vector<std::pair<std::string, std::string>> environment = {}) {
  return vt_test::RunOnDrives("vdups", drives, workingDirectory, std::move(arguments), "", std::move(environment));
}

TEST(VdupsTest, NoRepeatedNameGivesOnlyTheTotals) {
  vt_test::FixtureTree tree;
  tree.File("one.txt", 5).File("a/two.txt", 7).File("a/b/three.txt", 9);
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_TRUE(Groups(result.output).empty()) << result.output;
  EXPECT_EQ(TotalsOf(result.output), (Totals{3, 3, 0, 0, 0})) << result.output;
}

TEST(VdupsTest, ANameInThreeDirectoriesIsOneGroupInWalkOrder) {
  vt_test::FixtureTree tree;
  tree.File("b/x/same.dat", 100).File("same.dat", 10).File("a/same.dat", 1000).File("a/other.dat", 3);
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::vector<Group> expected = {{"SAME.DAT", {"C:\\", "C:\\A\\", "C:\\B\\X\\"}}};
  EXPECT_EQ(Groups(result.output), expected) << result.output;
  EXPECT_EQ(TotalsOf(result.output), (Totals{4, 4, 1, 3, 1110})) << result.output;
}

TEST(VdupsTest, NamesComeInByteOrderTheShorterFirst) {
  vt_test::FixtureTree tree;
  for (const char* name : {"foo1.txt", "a.bc", "foo.txt", "a.b", "b"}) {
    tree.File(std::string("p/") + name).File(std::string("q/") + name);
  }
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  std::vector<std::string> names;
  for (const Group& group : Groups(result.output)) names.push_back(group.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.B", "A.BC", "B", "FOO.TXT", "FOO1.TXT"})) << result.output;
}

// Names of the full twelve characters are compared to their last one:
// one character of the base or the extension apart is another name.
TEST(VdupsTest, NamesOfTwelveCharactersDifferInTheirLastCharacter) {
  vt_test::FixtureTree tree;
  tree.File("p/abcdefgh.txt").File("q/abcdefgh.txt").File("p/abcdefgh.txx").File("q/abcdefgx.txy");
  tree.File("r/abcdefgx.txz");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::vector<Group> expected = {{"ABCDEFGH.TXT", {"C:\\P\\", "C:\\Q\\"}}};
  EXPECT_EQ(Groups(result.output), expected) << result.output;
  EXPECT_EQ(TotalsOf(result.output), (Totals{4, 5, 1, 2, 0})) << result.output;
}

TEST(VdupsTest, HiddenAndSystemFilesCountButDirectoriesNever) {
  vt_test::FixtureTree tree;
  tree.File("a/secret.sys").DosAttributes("a/secret.sys", 2 | 4).File("b/secret.sys");
  // A directory named like a file elsewhere is no occurrence of the name.
  tree.File("c/notes.txt").Directory("d/notes.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  const std::vector<Group> expected = {{"SECRET.SYS", {"C:\\A\\", "C:\\B\\"}}};
  EXPECT_EQ(Groups(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), 3) << result.output;
  bool hiddenSystemShown = false;
  for (const std::string& line : Lines(result.output)) {
    if (line.rfind("    C:\\A\\ ", 0) == 0) hiddenSystemShown = line.find(" -HS--- ") != std::string::npos;
  }
  EXPECT_TRUE(hiddenSystemShown) << result.output;
}

// Files are grouped by their own names, as DOS compares names, never by the
// aliases that each directory numbers for itself. A location line whose file
// has another DOS name there than the name line names the file by its DOS
// path.
struct OwnNameCase {
  const char* name;
  std::vector<std::pair<const char*, unsigned>> files;  // host path and mode
  std::vector<Group> groups;
};

void PrintTo(const OwnNameCase& row, std::ostream* out) { *out << row.name; }

class VdupsOwnNameTest : public ::testing::TestWithParam<OwnNameCase> {};

TEST_P(VdupsOwnNameTest, GroupsFilesByTheirOwnNamesAndShowsEachOnesDosName) {
  const OwnNameCase& row = GetParam();
  vt_test::FixtureTree tree;
  for (const auto& [path, mode] : row.files) tree.File(path, 0, mode);
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(Groups(result.output), row.groups) << result.output;
  long long duplicates = 0;
  for (const Group& group : row.groups) duplicates += static_cast<long long>(group.directories.size());
  EXPECT_EQ(Total(result.output, kNamesLabel), static_cast<long long>(row.groups.size())) << result.output;
  EXPECT_EQ(Total(result.output, kDuplicatesLabel), duplicates) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Names, VdupsOwnNameTest,
    ::testing::Values(
        // B's "Long file aaaa.txt" took LONGFI~1.TXT there: the two files of
        // one name have two aliases, and A's "Long file zzz.txt" shares B's
        // alias without being a copy of anything.
        OwnNameCase{"LongNamePairs",
                    {{"a/Long file name.txt", 0644},
                     {"a/Long file zzz.txt", 0644},
                     {"b/Long file aaaa.txt", 0644},
                     {"b/Long file name.txt", 0644}},
                    {{"LONG FILE NAME.TXT", {"C:\\A\\LONGFI~1.TXT", "C:\\B\\LONGFI~2.TXT"}}}},
        OwnNameCase{"LongNamesDifferingInCase",
                    {{"a/My Notes.txt", 0644}, {"b/MY NOTES.TXT", 0644}, {"c/my notes.txt", 0644}},
                    {{"MY NOTES.TXT", {"C:\\A\\MYNOTE~1.TXT", "C:\\B\\MYNOTE~1.TXT", "C:\\C\\MYNOTE~1.TXT"}}}},
        // readme.txt beside README.TXT is README~1.TXT: the same name, twice
        // in B, in the directory's order.
        OwnNameCase{"CaseTwins",
                    {{"a/README.TXT", 0644}, {"b/readme.txt", 0644}, {"b/README.TXT", 0644}},
                    {{"README.TXT", {"C:\\A\\", "C:\\B\\", "C:\\B\\README~1.TXT"}}}},
        OwnNameCase{"CaseTwinsNamedInLowerCaseOnly",
                    {{"a/Report.txt", 0644}, {"b/report.TXT", 0644}, {"b/REPORT.TXT", 0644}},
                    {{"REPORT.TXT", {"C:\\A\\", "C:\\B\\", "C:\\B\\REPORT~1.TXT"}}}},
        // Characters beyond ASCII: "é" is in code page 437 and its upper case
        // is "É"; a snowman is not, and two names that differ only there are
        // two names, although both show as CAF_ and get the same alias.
        OwnNameCase{"CharactersBeyondAscii",
                    {{"a/caf\u00e9.txt", 0644},
                     {"b/CAF\u00c9.TXT", 0644},
                     {"a/caf\u2603.txt", 0644},
                     {"b/CAF\u2603.TXT", 0644},
                     {"c/caf\u2605.txt", 0644}},
                    {{"CAF_.TXT", {"C:\\A\\CAF_~1.TXT", "C:\\B\\CAF_~1.TXT"}},
                     {"CAF\u00c9.TXT", {"C:\\A\\", "C:\\B\\"}}}},
        // An executable without a dot is TOOL.EXE, as today; a plain file
        // named tool is another name.
        OwnNameCase{"ExecutablesAsToday",
                    {{"a/tool", 0755}, {"b/tool", 0755}, {"c/tool", 0644}, {"d/tool.exe", 0644}},
                    {{"TOOL.EXE", {"C:\\A\\", "C:\\B\\", "C:\\D\\"}}}},
        // A name that ends in dots is shown without them, and is that name.
        OwnNameCase{"TrailingDots", {{"a/data.", 0644}, {"b/data", 0644}}, {{"DATA", {"C:\\A\\", "C:\\B\\"}}}}),
    [](const ::testing::TestParamInfo<OwnNameCase>& info) { return std::string(info.param.name); });

// Drive C holds C:\WORK (current, with its own pair) and a pair at the root;
// drive D a pair at its root, its current directory D:\DEEP.
struct ParameterCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> groups;  // the names listed
  bool printed;
  bool reported;
};

void PrintTo(const ParameterCase& row, std::ostream* out) { *out << row.name; }

class VdupsParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(VdupsParameterTest, ParameterOneIsASwitchWithAnEqualsSignOrElseADrive) {
  const ParameterCase& row = GetParam();
  vt_test::FixtureTree c, d, config;
  c.File("root.txt").File("top/root.txt").File("work/here.txt").File("work/sub/here.txt");
  c.File("work/skip/here.txt");
  d.File("dee.txt").File("deep/dee.txt");
  config.TextFile("vtools.cfg", "E=C:\\WORK\\SUB\r\n");
  vt_test::RunResult result =
      RunIn("C=" + c.Root() + ";D=" + d.Root() + ";E=" + config.Root(), c.HostPath("work"), row.arguments,
            {{"VPRINTER", config.HostPath("printer.txt")}, {"VTOOLS", config.HostPath("vtools.cfg")}});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  std::vector<std::string> names;
  for (const Group& group : Groups(result.output)) names.push_back(group.name);
  EXPECT_EQ(names, row.groups) << result.output;
  EXPECT_EQ(config.Exists("printer.txt"), row.printed);
  EXPECT_EQ(config.Exists("report.fil"), row.reported);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, VdupsParameterTest,
    ::testing::Values(
        // The tree below the current directory; the configuration file's
        // exclusion does not apply.
        ParameterCase{"None", {}, {"HERE.TXT"}, false, false},
        ParameterCase{"Drive", {"D:"}, {"DEE.TXT"}, false, false},
        ParameterCase{"DriveWithPath", {"d:\\any\\path"}, {"DEE.TXT"}, false, false},
        ParameterCase{"CurrentDriveRoot", {"C:\\WORK"}, {"HERE.TXT", "ROOT.TXT"}, false, false},
        // Without "=", a switch is a drive argument without a colon: the root
        // of the current drive, and no printing.
        ParameterCase{"SwitchWithoutEquals", {"/P"}, {"HERE.TXT", "ROOT.TXT"}, false, false},
        ParameterCase{"ReportSwitch", {"/R=E:\\REPORT.FIL"}, {"HERE.TXT"}, false, true},
        // Only in parameter 1 does an exclusion apply, after the list has been
        // emptied.
        ParameterCase{"ExclusionFirst", {"E=C:\\WORK\\SKIP", "/P"}, {"HERE.TXT"}, true, false},
        ParameterCase{"ExclusionsThatDoNotApply", {"/P", "/E=C:\\WORK\\SUB"}, {"HERE.TXT", "ROOT.TXT"}, false,
                      false},
        ParameterCase{"SwitchesAfterADrive", {"C:", "/P", "/E=C:\\WORK"}, {"HERE.TXT", "ROOT.TXT"}, true,
                      false},
        // SubDirectories is forced on, also against parameter 1.
        ParameterCase{"SubdirectoriesOff", {"", "/S"}, {"HERE.TXT"}, false, false},
        ParameterCase{"SubdirectoriesOffInParameterOne", {"/S=NO"}, {"HERE.TXT"}, false, false}),
    [](const ::testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

TEST(VdupsTest, ExclusionInParameterOneLeavesOutTheDirectory) {
  vt_test::FixtureTree tree;
  tree.File("x.txt").File("a/x.txt").File("b/x.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"E=C:\\A"});
  const std::vector<Group> expected = {{"X.TXT", {"C:\\", "C:\\B\\"}}};
  EXPECT_EQ(Groups(result.output), expected) << result.output;
  // The excluded directory still counts, as in every walk.
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), 3) << result.output;
}

TEST(VdupsTest, AnInvalidDriveEndsTheProgram) {
  vt_test::FixtureTree tree;
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"G:"});
  EXPECT_EQ(result.exitCode, kErrorExitCode);
  EXPECT_NE(result.output.find("ERROR: Invalid Drive Reference."), std::string::npos) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), -1);
}

// The location line, column by column.
TEST(VdupsTest, LocationLinesShowPathAttributesSizeDateAndTime) {
  vt_test::FixtureTree tree;
  // Paths of 18, 19 and 20 characters with their backslashes, and one of 75.
  const std::string path18 = "abcdefgh/ijklm";    // C:\ABCDEFGH\IJKLM\ in DOS
  const std::string path19 = "abcdefgh/ijklmn";
  const std::string path20 = "abcdefgh/ijklmno";
  const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg/hhhhhhhh";
  tree.File(path18 + "/t.txt", 1234).Time(path18 + "/t.txt", 2021, 3, 4, 12, 30);
  tree.File(path19 + "/t.txt", 5).Time(path19 + "/t.txt", 1991, 3, 7, 0, 5);
  tree.File(path20 + "/t.txt", 1234567).Time(path20 + "/t.txt", 2000, 11, 30, 13, 7);
  tree.File(deep + "/t.txt", 0).Time(deep + "/t.txt", 2107, 12, 31, 23, 59);
  tree.File(path19 + "/r.txt").Mode(path19 + "/r.txt", 0444).File("r.txt");
  // The screen wraps a line longer than a row; the report file has it whole.
  vt_test::FixtureTree out;
  vt_test::RunResult result = RunIn("C=" + tree.Root() + ";D=" + out.Root(), tree.Root(), {"/R=D:\\DUPS.TXT"});
  const std::string report = out.Read("dups.txt");
  const std::vector<std::string> lines = Lines(report);
  auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("    C:\\ABCDEFGH\\IJKLM\\ -----A          1,234    3/04/2021   12:30:p")) << report;
  EXPECT_TRUE(has("    C:\\ABCDEFGH\\IJKLMN\\ -----A              5    3/07/1991   12:05:a")) << report;
  EXPECT_TRUE(has("    C:\\ABCDEFGH\\IJKLMNO\\ -----A      1,234,567   11/30/2000    1:07:p")) << report;
  EXPECT_TRUE(has("    C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\ -----A"
                  "              0   12/31/2107   11:59:p"))
      << report;
  EXPECT_NE(report.find("\n    C:\\ABCDEFGH\\IJKLMN\\ R----A              0   "), std::string::npos) << report;
}

TEST(VdupsTest, PrinterAndReportFileGetTheSameLinesAsTheScreen) {
  vt_test::FixtureTree tree, out;
  tree.File("x.txt", 3).File("a/x.txt", 4).File("a/y.txt").File("b/y.txt").File("b/z.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root() + ";D=" + out.Root(), tree.Root(),
                                    {"/R=D:\\DUPS.TXT", "/P"}, {{"VPRINTER", out.HostPath("lpt1.txt")}});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::string rule(65, '-');
  const std::vector<std::string> expected = {
      "X.TXT",
      "    C:\\                -----A              3",
      "    C:\\A\\              -----A              4",
      "Y.TXT",
      "    C:\\A\\              -----A              0",
      "    C:\\B\\              -----A              0",
      "",
      rule,
      "Total number of directories searched:          3",
      "Total number of files counted:                 5",
      "Number of filenames duplicated:                2",
      "Number of duplicate filenames:                 4",
      "  occupying a total, in bytes, of:             7",
      ""};
  // The date and time of the location lines depend on when the fixture was
  // made; the rest is compared whole.
  auto withoutDates = [](std::vector<std::string> lines) {
    for (std::string& line : lines) {
      if (IsLocation(line)) line = line.substr(0, 44);
    }
    return lines;
  };
  std::vector<std::string> printed = withoutDates(Lines(out.Read("lpt1.txt")));
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), "\f");
  printed.pop_back();
  EXPECT_EQ(withoutDates(Lines(out.Read("dups.txt"))), expected);
  EXPECT_EQ(printed, expected);
}

// A group longer than the page pauses inside itself, where the page is full,
// and its name line is not repeated after the pause.
TEST(VdupsTest, AGroupLongerThanAPagePausesWhereThePageIsFull) {
  vt_test::FixtureTree tree;
  for (int i = 10; i < 40; ++i) tree.File("d" + std::to_string(i) + "/same.txt");
  vt_test::ScreenSession session(vt_test::ProgramPath("vdups"), {}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  const std::string prompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";
  ASSERT_TRUE(session.WaitFor(prompt)) << session.Text();
  // With the banner's six lines counted, the page holds the name line and
  // 16 locations.
  EXPECT_EQ(session.Row(25).substr(0, prompt.size()), prompt) << session.Text();
  EXPECT_EQ(session.Row(24).substr(0, 9), "    C:\\D2") << session.Text();
  EXPECT_EQ(session.Row(8).substr(0, 9), "SAME.TXT ") << session.Text();
  session.Type(" ");
  ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  std::vector<std::string> shown;
  for (int row = 1; row <= 25; ++row) {
    const std::string line = session.Row(row);
    if (line.rfind("SAME.TXT", 0) == 0) shown.push_back("SAME.TXT");
    if (line.rfind("    C:\\D", 0) == 0) shown.push_back(line.substr(8, 2));
  }
  // The rest of the group follows the pause in walk order, without its name.
  ASSERT_GE(shown.size(), 14u) << session.Text();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "SAME.TXT"), shown.end()) << session.Text();
  EXPECT_EQ(shown.back(), "39") << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
}

// ---------------------------------------------------------------------------
// The walk's warnings. Written while the progress frame stood, they went into
// its rows and were cleared with it: the totals left out what was skipped
// without a word.

const std::string kPrompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";
const std::string kLockedWarning = "WARNING: Access denied, directory skipped: C:\\LOCKED";
const std::string kUnreadableWarning = "WARNING: Access denied, directory skipped: C:\\OPEN";

// One directory that may not be entered, one that may be entered but not
// read (mode 311: its owner may not read it either), and a pair of names.
void MakeTreeWithSkippedDirectories(vt_test::FixtureTree& tree) {
  tree.File("x.txt").File("a/x.txt").File("locked/x.txt").File("open/x.txt").File("open/below/x.txt");
}

// After the probe of the user's run, which must walk the whole tree: a run
// that skips a part of it ends with 1.
void LockSkippedDirectories(vt_test::FixtureTree& tree) { tree.Mode("locked", 0).Mode("open", 0311); }

TEST(VdupsTest, EveryWarningOfTheWalkReachesTheOutputAndStandardError) {
  vt_test::FixtureTree tree;
  MakeTreeWithSkippedDirectories(tree);
  vt_test::AsOrdinaryUser user("vdups", {});
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  LockSkippedDirectories(tree);
  vt_test::RunResult result = user.Run(tree.Root(), {});
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_TRUE(vt_test::HasLine(result.output, kLockedWarning)) << result.output;
  EXPECT_TRUE(vt_test::HasLine(result.output, kUnreadableWarning)) << result.output;
  const std::vector<Group> expected = {{"X.TXT", {"C:\\", "C:\\A\\"}}};
  EXPECT_EQ(Groups(result.output), expected) << result.output;
  EXPECT_EQ(result.error, kLockedWarning + "\n" + kUnreadableWarning + "\n");

  // Started in the directory that cannot be read: nothing is counted, and
  // the warning says why.
  result = user.Run(tree.Root(), {}, tree.HostPath("open"));
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_TRUE(vt_test::HasLine(result.output, kUnreadableWarning)) << result.output;
  EXPECT_EQ(result.error, kUnreadableWarning + "\n");
  EXPECT_EQ(Total(result.output, kFilesLabel), 0) << result.output;
}

TEST(VdupsTest, TheWalksWarningsStayOnTheScreenAboveTheListing) {
  vt_test::FixtureTree tree;
  MakeTreeWithSkippedDirectories(tree);
  vt_test::AsOrdinaryUser user("vdups", {});
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  LockSkippedDirectories(tree);
  std::string program = vt_test::ProgramPath("vdups");
  std::vector<std::string> arguments;
  if (geteuid() == 0) {
    arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
    program = "/usr/bin/setpriv";
  }
  vt_test::ScreenSession session(program, arguments, {{"VDRIVES", "C=" + tree.Root()}}, tree.Root());
  ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 1);
  // Where the frame was, before the groups.
  EXPECT_EQ(session.Row(9).rfind(kLockedWarning, 0), 0u) << session.Text();
  EXPECT_EQ(session.Row(10).rfind(kUnreadableWarning, 0), 0u) << session.Text();
  EXPECT_EQ(session.Row(11).rfind("X.TXT ", 0), 0u) << session.Text();
}

// ---------------------------------------------------------------------------
// Paging of the groups.

// A group that does not fit the rest of the page moves whole to the next
// one. Group A.TXT (a name line and 10 locations) leaves 6 of the page's 23
// counted rows; group B.TXT then takes 6 rows (it fits exactly) or 7 (one
// more location, or a location line that wraps: one row too many).
struct GroupFitCase {
  const char* name;
  int locations;  // of B.TXT
  bool wrapped;   // B.TXT's last location line is 81 columns wide
  bool movesToTheNextPage;
};

void PrintTo(const GroupFitCase& row, std::ostream* out) { *out << row.name; }

class VdupsGroupFitTest : public ::testing::TestWithParam<GroupFitCase> {};

// A directory path (with its backslash) of `length` characters, the first
// component unique by `number`: C:\NN______\ and as many components as needed.
std::string HostDirectoryOfLength(int number, int length) {
  std::string host = "n" + std::to_string(number);
  host.resize(8, 'x');
  int shown = 3 + 9;  // C:\ and the first component with its backslash
  while (length - shown > 9) {
    host += "/yyyyyyyy";
    shown += 9;
  }
  if (length - shown >= 2) {
    host += "/" + std::string(static_cast<std::size_t>(length - shown - 1), 'z');
  }
  return host;
}

// The groups A.TXT and B.TXT of a case.
void BuildGroups(vt_test::FixtureTree& tree, const GroupFitCase& row) {
  for (int i = 0; i < 10; ++i) tree.File("a" + std::to_string(i) + "/a.txt");
  for (int i = 0; i < row.locations; ++i) {
    const bool last = i == row.locations - 1;
    // A path of 33 characters makes a location line of 81 columns.
    tree.File((row.wrapped && last ? HostDirectoryOfLength(90 + i, 33) : "b" + std::to_string(i)) + "/b.txt");
  }
}

TEST_P(VdupsGroupFitTest, AGroupThatDoesNotFitTheRestOfThePageMovesWhole) {
  const GroupFitCase& row = GetParam();
  vt_test::FixtureTree tree;
  BuildGroups(tree, row);
  vt_test::ScreenSession session(vt_test::ProgramPath("vdups"), {}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.Text();
  std::string beforePrompt = session.Text();
  beforePrompt = beforePrompt.substr(0, beforePrompt.find(kPrompt));
  const bool groupBShown = beforePrompt.find("\nB.TXT ") != std::string::npos;
  if (row.movesToTheNextPage) {
    // The prompt comes right after A.TXT's last location, before B.TXT's
    // name line.
    EXPECT_FALSE(groupBShown) << session.Text();
    int promptRow = 25;
    while (promptRow > 1 && session.Row(promptRow).rfind(kPrompt, 0) != 0) --promptRow;
    EXPECT_EQ(session.Row(promptRow - 1).rfind("    C:\\A9\\ ", 0), 0u) << session.Text();
    session.Type(" ");
    ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  } else {
    // The whole group is on the page; the prompt comes for the totals.
    EXPECT_TRUE(groupBShown) << session.Text();
    EXPECT_EQ(session.Text().find("Total number of files counted"), std::string::npos) << session.Text();
    session.Type(" ");
    ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  }
  EXPECT_EQ(session.WaitForExit(), 0);
}

// The next page counts its rows from its first line on, the group that moved
// to it included: after B.TXT, C.TXT and D.TXT (8 lines each) leave it no
// room for E.TXT (6), which brings the prompt, and nothing written since the
// last prompt has scrolled away unseen. (Were B.TXT's rows left uncounted,
// E.TXT would fit them.) Where B.TXT fits the first page, C.TXT begins the
// next and F.TXT (8) brings its prompt.
TEST_P(VdupsGroupFitTest, TheNextPageCountsTheGroupThatBeginsIt) {
  const GroupFitCase& row = GetParam();
  vt_test::FixtureTree tree;
  BuildGroups(tree, row);
  for (const auto& [name, locations] : {std::pair{"c", 7}, std::pair{"d", 7}, std::pair{"e", 5}, std::pair{"f", 7}}) {
    for (int i = 0; i < locations; ++i) tree.File(std::string(name) + std::to_string(i) + "/" + name + ".txt");
  }
  vt_test::ScreenSession session(vt_test::ProgramPath("vdups"), {}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.Text();
  session.Type(" ");
  ASSERT_TRUE(session.WaitForOutput(kPrompt, 2)) << session.Text();
  // The page's first line is still on the screen, and so is every line below
  // it, down to the prompt.
  const std::string firstLine = row.movesToTheNextPage ? "B.TXT " : "C.TXT ";
  int firstRow = 1;
  while (firstRow < 25 && session.Row(firstRow).rfind(firstLine, 0) != 0) ++firstRow;
  EXPECT_LT(firstRow, 25) << session.Text();
  session.Type("n");
  ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, VdupsGroupFitTest,
    ::testing::Values(GroupFitCase{"FitsExactly", 5, false, false},
                      GroupFitCase{"OneLocationTooMany", 6, false, true},
                      GroupFitCase{"OneWrappedRowTooMany", 5, true, true}),
    [](const ::testing::TestParamInfo<GroupFitCase>& info) { return std::string(info.param.name); });

// A group longer than a page is split where the page is full; a location
// line that wraps takes the rows it takes, counted once. With the banner's
// six rows, the first page holds the name line and 16 lines of one row or 8
// of two; every later page the 24 rows above its prompt: 24 lines of one
// row, or 12 of two (the first of them on the row where the last prompt
// was).
struct WrapCase {
  const char* name;
  int lineWidth;
  int onTheFirstPage;
  int onALaterPage;
};

void PrintTo(const WrapCase& row, std::ostream* out) { *out << row.name; }

class VdupsWrappedLineTest : public ::testing::TestWithParam<WrapCase> {};

// The location lines on the screen, by the number of their directory.
std::vector<int> LocationsShown(vt_test::ScreenSession& session) {
  std::vector<int> shown;
  for (int row = 1; row <= 25; ++row) {
    const std::string line = session.Row(row);
    if (line.rfind("    C:\\N", 0) == 0) shown.push_back(std::stoi(line.substr(8, 2)));
  }
  return shown;
}

TEST_P(VdupsWrappedLineTest, EachPageHoldsTheLinesThatFitIt) {
  const WrapCase& row = GetParam();
  vt_test::FixtureTree tree;
  constexpr int kLocations = 40;
  // A location line is 48 columns and its directory path.
  for (int i = 10; i < 10 + kLocations; ++i) tree.File(HostDirectoryOfLength(i, row.lineWidth - 48) + "/same.txt");
  vt_test::ScreenSession session(vt_test::ProgramPath("vdups"), {}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.Text();
  std::vector<int> shown = LocationsShown(session);
  ASSERT_FALSE(shown.empty()) << session.Text();
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(row.onTheFirstPage)) << session.Text();
  // The line is as wide as asked: its last column is written or not.
  const int firstRow = [&] {
    for (int r = 1; r <= 25; ++r)
      if (session.Row(r).rfind("    C:\\N", 0) == 0) return r;
    return 1;
  }();
  EXPECT_EQ(session.Row(firstRow)[79] != ' ', row.lineWidth >= 80) << session.Text();
  EXPECT_EQ(session.Row(firstRow + 1).rfind("    C:\\N", 0) == 0, row.lineWidth < 80) << session.Text();
  const int lastBefore = shown.back();

  session.Type(" ");
  // The last line of the next page, then its prompt.
  ASSERT_TRUE(session.WaitFor("    C:\\N" + std::to_string(lastBefore + row.onALaterPage) + "XXXXX"))
      << session.Text();
  ASSERT_TRUE(session.WaitFor(kPrompt)) << session.Text();
  shown = LocationsShown(session);
  ASSERT_FALSE(shown.empty()) << session.Text();
  // The page begins after the last line seen and shows every line written
  // since the prompt.
  std::vector<int> expected;
  for (int i = lastBefore + 1; i <= lastBefore + row.onALaterPage; ++i) expected.push_back(i);
  std::vector<int> newOnes;
  for (int n : shown)
    if (n > lastBefore) newOnes.push_back(n);
  EXPECT_EQ(newOnes, expected) << session.Text();
  session.Type("n");
  ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, VdupsWrappedLineTest,
                         ::testing::Values(WrapCase{"Columns79", 79, 16, 24}, WrapCase{"Columns80", 80, 8, 12},
                                           WrapCase{"Columns81", 81, 8, 12}),
                         [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(VdupsTest, ProgressFrameIsDrawnDuringTheWalkAndRemovedForTheListing) {
  vt_test::FixtureTree tree;
  tree.File("x.txt").File("a/x.txt");
  vt_test::ScreenSession session(vt_test::ProgramPath("vdups"), {"", "/Q"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("Continue execution in directory C:\\ ")) << session.Text();
  EXPECT_EQ(session.Row(6).substr(0, 13), "PROCESSING...");
  EXPECT_EQ(session.Row(7).rfind("  \u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557 ", 0), 0u) << session.Text();
  EXPECT_EQ(session.Row(8).rfind("  \u2551      \u2551 ", 0), 0u) << session.Text();
  EXPECT_EQ(session.Row(9).rfind("  \u255a\u2550\u2550\u2550\u2550\u2550\u2550\u255d ", 0), 0u) << session.Text();
  session.Type("y");
  // The count was written at column 5 of row 8 and the cursor left there, so
  // the next question takes that row.
  ASSERT_TRUE(session.WaitFor("Continue execution in directory C:\\A ")) << session.Text();
  EXPECT_EQ(session.Row(8).rfind("Continue execution in directory C:\\A ", 0), 0u) << session.Text();
  session.Type("y");
  ASSERT_TRUE(session.WaitFor("Total number of files counted")) << session.Text();
  EXPECT_EQ(session.Row(6).find_first_not_of(' '), std::string::npos) << session.Text();
  EXPECT_EQ(session.Row(7).find_first_not_of(' '), std::string::npos) << session.Text();
  EXPECT_EQ(session.Row(8).find_first_not_of(' '), std::string::npos) << session.Text();
  EXPECT_EQ(session.Row(9).substr(0, 6), "X.TXT ") << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(VdupsTest, CountsBytesBeyondTheRangeOfA32BitCounter) {
  vt_test::FixtureTree tree;
  const long long big = 1536LL * 1024 * 1024;
  tree.File("one.img", big).File("a/one.img", big);
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {});
  EXPECT_EQ(Total(result.output, kBytesLabel), 2 * big) << result.output;
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under a limit of the address space (setrlimit RLIMIT_AS through the
// shell's ulimit -v) the table cannot grow without end: each limit, from one
// too small to start the program up to one that lets the run complete, ends
// in the memory error or in the complete run, never in a crash. The
// read-ahead's workers run beside the walk whatever the machine's CPUs: a
// shortage that one of them meets first, at whatever moment, must end in the
// same report (their buffers are no thread_local objects, whose destructor
// the C library cannot register without memory and then aborts the run).
TEST(VdupsTest, AnAllocationThatFailsGivesTheMemoryError) {
  vt_test::FixtureTree tree;
  for (int d = 0; d < 4; ++d) {
    for (int f = 0; f < 2000; ++f) tree.File("d" + std::to_string(d) + "/f" + std::to_string(d * 2000 + f));
  }
  int memoryErrors = 0;
  bool completed = false;
  for (int limitKb = 1024; limitKb <= 256 * 1024 && !completed; limitKb += 256) {
    vt_test::RunOptions options;
    options.arguments = {"-c", "ulimit -v " + std::to_string(limitKb) + " && exec \"$0\"",
                         vt_test::ProgramPath("vdups")};
    options.environment = {{"VDRIVES", "C=" + tree.Root()}, {"VTHREADS", "4"}};
    options.workingDirectory = tree.Root();
    vt_test::RunResult result = vt_test::Run("/bin/sh", options);
    ASSERT_FALSE(result.timedOut) << limitKb;
    if (Total(result.output, kFilesLabel) == 8000) {
      EXPECT_EQ(result.exitCode, 0) << limitKb;
      completed = true;
    } else if (result.output.find("ERROR: Not Enough Memory To Load File Table.") != std::string::npos) {
      EXPECT_EQ(result.exitCode, kErrorExitCode) << limitKb << "\n" << result.error;
      EXPECT_EQ(result.output.find("Total number"), std::string::npos) << limitKb;
      ++memoryErrors;
    } else {
      // Too little to load the program: the loader or the C++ run-time
      // gives up before the program's first line.
      EXPECT_TRUE(result.exitCode == 127 || result.error.find("error while loading") != std::string::npos ||
                  result.output.empty())
          << limitKb << " KB: exit " << result.exitCode << "\n" << result.output << result.error;
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(memoryErrors, 0);
}
#endif
