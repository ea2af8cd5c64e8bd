// VFIND run as a user runs it, on fixture trees mapped as drives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::HasLine;
using vt_test::Lines;
using vt_test::Total;

using vt_test::Environment;

bool IsHeading(const std::string& line) {
  return line.size() >= 3 && line[1] == ':' && line[2] == '\\' && line.back() == '\\';
}

// What the listing shows: each heading, and under it " NAME" for each entry.
std::vector<std::string> Listing(const std::string& output) {
  std::vector<std::string> listing;
  for (const std::string& line : Lines(output)) {
    if (IsHeading(line)) {
      listing.push_back(line);
    } else if (line.rfind("    ", 0) == 0 && line.size() > 4 && line[4] != ' ') {
      listing.push_back(" " + line.substr(4, line.find(' ', 4) - 4));
    }
  }
  return listing;
}

const std::string kDirectoriesLabel = "Total number of directories searched:";
const std::string kFilesLabel = "Total number of matching files:";
const std::string kBytesLabel = "  occupying a total, in bytes, of:";

class VfindTest : public ::testing::Test {
 protected:
  vt_test::RunResult RunIn(const std::string& drives, const std::string& workingDirectory,
                           std::vector<std::string> arguments, const std::string& input = "") {
    return vt_test::RunOnDrives("vfind", drives, workingDirectory, std::move(arguments), input);
  }
};

// C: x.txt, a/y.txt, a/a1/z.txt, b/w.doc; D: v.txt, sub/u.txt.
struct TwoDrives {
  vt_test::FixtureTree c, d;
  TwoDrives() {
    c.File("x.txt", 10).File("a/y.txt", 20).File("a/a1/z.txt", 30).File("b/w.doc", 40);
    d.File("v.txt", 1).File("sub/u.txt", 2);
  }
  std::string Drives() const { return "C=" + c.Root() + ";D=" + d.Root(); }
};

struct ModeCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> listing;
  long long directories;
  long long files;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }

class VfindModeTest : public VfindTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VfindModeTest, ListsTheMatchesUnderTheirDirectoriesAndTotalsThem) {
  const ModeCase& row = GetParam();
  TwoDrives drives;
  vt_test::RunResult result = RunIn(drives.Drives(), drives.c.Root(), row.arguments);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(Listing(result.output), row.listing) << result.output;
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), row.directories) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), row.files) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VfindModeTest,
    ::testing::Values(
        ModeCase{"Tree", {"*.TXT"}, {"C:\\", " X.TXT", "C:\\A\\", " Y.TXT", "C:\\A\\A1\\", " Z.TXT"}, 4, 3},
        ModeCase{"TreeLowerCase", {"a\\*.txt"}, {"C:\\A\\", " Y.TXT", "C:\\A\\A1\\", " Z.TXT"}, 2, 2},
        ModeCase{"SingleDirectory", {"*.TXT", "/S"}, {"C:\\", " X.TXT"}, 1, 1},
        ModeCase{"SingleSubdirectory", {"C:\\A\\*.*", "/s"}, {"C:\\A\\", " A1", " Y.TXT"}, 1, 2},
        ModeCase{"AllDrives",
                 {"*.TXT", "/A"},
                 {"C:\\", " X.TXT", "C:\\A\\", " Y.TXT", "C:\\A\\A1\\", " Z.TXT", "D:\\", " V.TXT", "D:\\SUB\\",
                  " U.TXT"},
                 5,
                 5},
        ModeCase{"AllDrivesFromD", {"D:\\SUB\\*.TXT", "/A"}, {"D:\\", " V.TXT", "D:\\SUB\\", " U.TXT"}, 2, 2},
        ModeCase{"OtherDrive", {"d:*.txt"}, {"D:\\", " V.TXT", "D:\\SUB\\", " U.TXT"}, 2, 2},
        // An exclusion without a drive takes the drive walked.
        ModeCase{"ExclusionWithoutADriveOnD", {"d:*.txt", "/E=\\SUB"}, {"D:\\", " V.TXT"}, 2, 1},
        ModeCase{"NoMatch", {"*.ZIP"}, {}, 4, 0},
        ModeCase{"EmptyMaskAfterBackslash", {"C:\\A\\"}, {}, 2, 0},
        ModeCase{"EmptyMaskBareDrive", {"D:", "/S"}, {}, 1, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(VfindTest, CountsBytesBeyondTheRangeOfA32BitCounter) {
  vt_test::FixtureTree tree;
  const long long big = 1536LL * 1024 * 1024;
  tree.File("one.img", big).File("two.img", big);
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"*.IMG"});
  EXPECT_EQ(Total(result.output, kBytesLabel), 2 * big) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), 2);
}

// Start, A, A1 and B each hold one match; the questions come in that order.
struct QuestionCase {
  const char* name;
  std::string keys;
  std::vector<std::string> listing;
  long long directories;  // -1: the run ends without totals
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const QuestionCase& row, std::ostream* out) { *out << row.name; }

class VfindQuestionTest : public VfindTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(VfindQuestionTest, AsksBeforeEachDirectory) {
  const QuestionCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("x.txt").File("a/x.txt").File("a/a1/x.txt").File("b/x.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"*.TXT", "/Q"}, row.keys);
  // A run that the end of input cut short did not do what was asked.
  EXPECT_EQ(result.exitCode, row.directories < 0 ? 1 : 0);
  std::vector<std::string> headings;
  for (const std::string& line : Listing(result.output)) {
    if (IsHeading(line)) headings.push_back(line);
  }
  EXPECT_EQ(headings, row.listing) << result.output;
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), row.directories) << result.output;
  // Cut short, the run says why.
  EXPECT_EQ(vt_test::HasLine(result.output, "ERROR: No answer given: end of keyboard input"), row.directories < 0)
      << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VfindQuestionTest,
    ::testing::Values(
        QuestionCase{"AllYes", "YYYY", {"C:\\", "C:\\A\\", "C:\\A\\A1\\", "C:\\B\\"}, 4},
        // N at A brings the counter to 0; A1's walk sets it back to 1.
        QuestionCase{"NoAtTheFirstSubdirectory", "YNYY", {"C:\\", "C:\\A\\A1\\", "C:\\B\\"}, 4},
        QuestionCase{"NoAtTheLastSubdirectory", "YYYN", {"C:\\", "C:\\A\\", "C:\\A\\A1\\"}, 3},
        QuestionCase{"StopAskingAtTheStart", "S", {"C:\\", "C:\\A\\", "C:\\A\\A1\\", "C:\\B\\"}, 4},
        QuestionCase{"LowerCaseAndIgnoredKeys", "y\nxnq y y", {"C:\\", "C:\\A\\A1\\", "C:\\B\\"}, 4},
        // Del comes as 0 and scan code 83, an "S" that must not stop the
        // questions.
        QuestionCase{"ExtendedKeyIgnored", std::string(1, '\0') + "SYNYY", {"C:\\", "C:\\A\\A1\\", "C:\\B\\"}, 4},
        // The keys run out at A's question: the run ends there, without totals.
        QuestionCase{"EndOfInput", "Y", {"C:\\"}, -1}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

class VfindInvalidCharacterTest : public VfindTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(VfindInvalidCharacterTest, RefusesASlashInTheFileArgument) {
  vt_test::FixtureTree tree;
  tree.File("x.bak");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {GetParam()});
  EXPECT_EQ(result.exitCode, 1);
  const std::vector<std::string> lines = Lines(result.output);
  auto error = std::find(lines.begin(), lines.end(), "ERROR: Invalid character '/' in path or file name.");
  ASSERT_NE(error, lines.end()) << result.output;
  ASSERT_NE(error + 1, lines.end());
  EXPECT_EQ(*(error + 1), "      " + GetParam());
  EXPECT_EQ(Total(result.output, kFilesLabel), -1);
  EXPECT_EQ(result.output.find("X.BAK"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Arguments, VfindInvalidCharacterTest,
                         ::testing::Values("/S", "*.BAK/S", "*.bak/s", "c:\\x/y\\*.bak"));

TEST_F(VfindTest, AStartDirectoryThatDoesNotExistEndsTheTreeWalk) {
  vt_test::FixtureTree tree;
  tree.File("x.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"C:\\NOPE\\*.TXT"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLine(result.output, "ERROR: Attempting to Change to an Invalid Directoty.")) << result.output;
  EXPECT_TRUE(HasLine(result.output, "       Directory:C:\\NOPE")) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), -1);
  EXPECT_TRUE(Listing(result.output).empty()) << result.output;
}

TEST_F(VfindTest, SingleDirectoryThatCannotBeEnteredListsNothingUnderItsName) {
  vt_test::FixtureTree tree;
  tree.File("x.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"NOPE\\*.TXT", "/S"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(HasLine(result.output, "ERROR: Attempt to change to invalid directory.")) << result.output;
  EXPECT_TRUE(Listing(result.output).empty()) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), 0) << result.output;
}

TEST_F(VfindTest, ReportHoldsEachMatchingDirectoryWithItsEntriesThenTheTotals) {
  TwoDrives drives;
  drives.c.File("a/n.txt", 1234567).Time("a/n.txt", 2021, 3, 4, 13, 7).Time("a/y.txt", 1999, 12, 31, 0, 5);
  drives.c.Time("x.txt", 2020, 1, 2, 3, 4).Time("a/a1/z.txt", 1991, 4, 10, 5, 0);
  vt_test::RunResult result =
      RunIn(drives.Drives(), drives.c.Root(), {"C:\\A\\*.TXT", "/R=D:\\FOUND.LST", "/N"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::string expected =
      "C:\\A\\\n"
      "    N.TXT              -----A      1,234,567    3/04/2021    1:07:p\n"
      "    Y.TXT              -----A             20   12/31/1999   12:05:a\n"
      "C:\\A\\A1\\\n"
      "    Z.TXT              -----A             30    4/10/1991    5:00:a\n"
      "\n" +
      std::string(65, '-') +
      "\n"
      "Total number of directories searched:          2\n"
      "Total number of matching files:                3\n"
      "  occupying a total, in bytes, of:     1,234,617\n"
      "\n";
  EXPECT_EQ(drives.d.Read("found.lst"), expected);
}

// The report path's directory is tested on drive D before the search: the
// test must not leave D in that directory, or the search of D: would start
// there and list its own report file.
TEST_F(VfindTest, AReportPathOnTheSearchedDriveDoesNotMoveItsSearch) {
  TwoDrives drives;
  vt_test::RunResult result =
      RunIn(drives.Drives(), drives.c.Root(), {"D:*.TXT", "/S", "/R=D:\\SUB\\OUT.TXT"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::vector<std::string> expected = {"D:\\", " V.TXT"};
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  EXPECT_TRUE(drives.d.Exists("sub/out.txt"));
}

// Headings, and the exclusion test, take the DOS names a listing shows,
// whichever form the user typed.
TEST_F(VfindTest, TypedLongNamesAndDotsAreShownAndExcludedInTheirDosForm) {
  vt_test::FixtureTree tree;
  tree.File("Long Dir Name/inner long name/x.txt").File("Long Dir Name/skipped dir/x.txt").File("b/x.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.HostPath("b"),
                                    {"C:\\long dir name\\..\\Long Dir Name\\*.TXT", "/E=\\LONGDI~1\\skipped dir"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::vector<std::string> expected = {"C:\\LONGDI~1\\INNERL~1\\", " X.TXT"};
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  result = RunIn("C=" + tree.Root(), tree.HostPath("b"), {"..\\LONG DIR NAME\\INNERL~1\\*.TXT", "/S"});
  const std::vector<std::string> single = {"C:\\LONGDI~1\\INNERL~1\\", " X.TXT"};
  EXPECT_EQ(Listing(result.output), single) << result.output;
}

// Names that are not DOS-shaped, typed as the user knows them: a case twin
// is found by the name it shares with its twin as well as by its alias, and
// a name beyond ASCII by the terminal's UTF-8 of either form it has. What
// code page 437 lacks, and a byte that is not UTF-8 (a Latin-1 terminal's
// é), finds nothing.
struct TypedNameCase {
  const char* name;
  std::string typed;
  std::vector<std::string> listing;
};

void PrintTo(const TypedNameCase& row, std::ostream* out) { *out << row.name; }

class VfindTypedNameTest : public VfindTest, public ::testing::WithParamInterface<TypedNameCase> {};

TEST_P(VfindTypedNameTest, FindsTheNamesTheUserMeans) {
  const TypedNameCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("readme.txt").File("README.TXT").File("Report.txt").File("report.TXT").File("caf\xc3\xa9.txt");
  tree.File("\xe2\x82\xac.txt").File("_.txt").File("other.txt").File("Caf\xc3\xa9 Dir/inner.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {row.typed, "/S"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  std::vector<std::string> expected;
  if (!row.listing.empty()) expected.push_back(row.listing[0] == " INNER.TXT" ? "C:\\CAF\xc3\x89" "DI~1\\" : "C:\\");
  expected.insert(expected.end(), row.listing.begin(), row.listing.end());
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), static_cast<long long>(row.listing.size())) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Names, VfindTypedNameTest,
    ::testing::Values(
        TypedNameCase{"CaseTwinLowerCase", "readme.txt", {" README.TXT", " README~1.TXT"}},
        TypedNameCase{"CaseTwinUpperCase", "README.TXT", {" README.TXT", " README~1.TXT"}},
        TypedNameCase{"CaseTwinByItsAlias", "README~1.TXT", {" README~1.TXT"}},
        TypedNameCase{"MixedCaseTwins", "Report.txt", {" REPORT.TXT", " REPORT~1.TXT"}},
        TypedNameCase{"TwinsByAWildcard", "re????.txt", {" README.TXT", " README~1.TXT", " REPORT.TXT", " REPORT~1.TXT"}},
        TypedNameCase{"AccentedAsOnTheHost", "caf\xc3\xa9.txt", {" CAF\xc3\x89.TXT"}},
        TypedNameCase{"AccentedAsShown", "CAF\xc3\x89.TXT", {" CAF\xc3\x89.TXT"}},
        TypedNameCase{"AccentedDirectoryTypedInFull", "C:\\Caf\xc3\xa9 Dir\\*.TXT", {" INNER.TXT"}},
        TypedNameCase{"CharacterCodePage437Lacks", "\xe2\x82\xac.txt", {}},
        TypedNameCase{"ByteThatIsNotUtf8", "caf\xe9.txt", {}}),
    [](const ::testing::TestParamInfo<TypedNameCase>& info) { return std::string(info.param.name); });

// Paths typed beyond ASCII, wherever the user types them: an exclusion
// switch, the configuration file's lines (UTF-8, as any text file), and the
// DOS path of the configuration file in VTOOLS.
TEST_F(VfindTest, PathsTypedInSwitchesTheConfigurationAndTheEnvironmentAreTheNamesShown) {
  vt_test::FixtureTree tree;
  tree.File("Caf\xc3\xa9 Dir/x.txt").File("\xc3\x89lan/x.txt").File("other/x.txt");
  tree.TextFile("R\xc3\xa9glages/vt.cfg", "E=C:\\\xc3\xa9lan\r\nR=C:\\R\xc3\xa9sum\xc3\xa9.txt\r\n");
  vt_test::RunResult result =
      vt_test::RunOnDrives("vfind", "C=" + tree.Root(), tree.Root(), {"*.TXT", "/E=C:\\caf\xc3\xa9 dir"}, "",
                           {{"VTOOLS", "C:\\R\xc3\xa9glages\\VT.CFG"}});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  const std::vector<std::string> expected = {"C:\\", " R\xc3\x89SUM\xc3\x89.TXT", "C:\\OTHER\\", " X.TXT"};
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  EXPECT_TRUE(tree.Exists("r\xc3\xa9sum\xc3\xa9.txt"));
  EXPECT_TRUE(HasLine(tree.Read("r\xc3\xa9sum\xc3\xa9.txt"), "C:\\OTHER\\")) << tree.Read("r\xc3\xa9sum\xc3\xa9.txt");
}

// A report path with a character code page 437 lacks names no file: it is
// refused as a name with a wildcard is, and nothing is created under another
// name.
TEST_F(VfindTest, AReportPathWithACharacterCodePage437LacksIsRefused) {
  vt_test::FixtureTree tree;
  tree.File("x.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"*.TXT", "/R=C:\\\xe2\x82\xac.TXT"});
  EXPECT_EQ(result.exitCode, 3) << result.output << result.error;
  EXPECT_NE(result.error.find("Runtime error 3 creating C:\\\u2302.TXT"), std::string::npos) << result.error;
  EXPECT_FALSE(tree.Exists("\xe2\x8c\x82.txt"));
  EXPECT_FALSE(tree.Exists("_.txt"));
  EXPECT_FALSE(tree.Exists("\x7f.txt"));
}

// A path that must exist, with a character code page 437 lacks: no directory
// is that one, not even the one whose alias has "_" in its place.
TEST_F(VfindTest, AStartDirectoryWithACharacterCodePage437LacksIsInvalid) {
  vt_test::FixtureTree tree;
  tree.File("\xe2\x82\xac dir/x.txt").File("_ dir/y.txt");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"C:\\\xe2\x82\xac DIR\\*.TXT"});
  EXPECT_TRUE(HasLine(result.output, "ERROR: Attempting to Change to an Invalid Directoty.")) << result.output;
  EXPECT_TRUE(Listing(result.output).empty()) << result.output;
}

TEST_F(VfindTest, AllDrivesListsADriveMappedInsideAnotherOnce) {
  vt_test::FixtureTree tree;
  tree.File("x.txt").File("media/usb/data./y.txt");
  vt_test::RunResult result =
      RunIn("C=" + tree.Root() + ";D=" + tree.HostPath("media/usb"), tree.Root(), {"*.TXT", "/A"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::vector<std::string> expected = {"C:\\", " X.TXT", "D:\\DATA\\", " Y.TXT"};
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), 2) << result.output;
}

TEST_F(VfindTest, PrinterGetsTheSameLinesAndAFormFeed) {
  TwoDrives drives;
  drives.c.Time("a/y.txt", 1999, 12, 31, 0, 5).Time("a/a1/z.txt", 1991, 4, 10, 5, 0);
  vt_test::RunOptions options;
  options.arguments = {"A\\*.TXT", "/P"};
  options.environment = {{"VDRIVES", drives.Drives()}, {"VPRINTER", drives.d.HostPath("lpt1.txt")}};
  options.workingDirectory = drives.c.Root();
  vt_test::RunResult result = vt_test::Run("vfind", options);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  const std::string expected =
      "C:\\A\\\r\n"
      "    Y.TXT              -----A             20   12/31/1999   12:05:a\r\n"
      "C:\\A\\A1\\\r\n"
      "    Z.TXT              -----A             30    4/10/1991    5:00:a\r\n"
      "\r\n" +
      std::string(65, '-') +
      "\r\n"
      "Total number of directories searched:          2\r\n"
      "Total number of matching files:                2\r\n"
      "  occupying a total, in bytes, of:            50\r\n"
      "\r\n"
      "\f";
  EXPECT_EQ(drives.d.Read("lpt1.txt"), expected);
}

Environment ColourEnvironment(const vt_test::FixtureTree& tree, const vt_test::FixtureTree& config) {
  // The configuration file must lie on a drive to have a DOS path.
  return {{"VDRIVES", "C=" + tree.Root() + ";E=" + config.Root()}, {"VTOOLS", config.HostPath("vtools.cfg")}};
}

// Nothing scrolls away unseen when the totals come: a run that ends without
// a prompt still shows its banner, and where the totals do not fit the rest
// of the page the prompt comes first, with the first match still shown.
TEST_F(VfindTest, TheTotalsNeverPushTheListingOffThePageUnseen) {
  for (int matches = 6; matches <= 16; ++matches) {
    vt_test::FixtureTree tree;
    for (int i = 0; i < matches; ++i) tree.File("f" + std::to_string(100 + i) + ".txt");
    vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.TXT"}, {{"VDRIVES", "C=" + tree.Root()}},
                                   tree.Root());
    ASSERT_TRUE(session.WaitFor("Press 'N' for non-stop", 3000) || session.WaitFor("occupying a total", 100))
        << matches << "\n" << session.Text();
    const std::string shown = session.Text();
    if (shown.find("occupying a total") != std::string::npos) {
      EXPECT_NE(shown.find("File Finding Utility"), std::string::npos) << matches << "\n" << shown;
    } else {
      EXPECT_NE(shown.find("    F100.TXT"), std::string::npos) << matches << "\n" << shown;
      EXPECT_EQ(shown.find("Total number of matching files"), std::string::npos) << matches << "\n" << shown;
      session.Type("n");
    }
    EXPECT_EQ(session.WaitForExit(), 0) << matches;
  }
}

TEST_F(VfindTest, AMatchingSubdirectoryIsListedWithBlinkingAttributeLetters) {
  vt_test::FixtureTree tree, config;
  tree.Directory("sub").File("file.txt", 5);
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.*", "/S"}, ColourEnvironment(tree, config),
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("occupying a total")) << session.Text();
  const int subRow = vt_test::ExpectBlinkingLettersOfSub(session);
  ASSERT_NE(subRow, 0);
  EXPECT_FALSE(session.Cell(35, subRow).blink);
  EXPECT_EQ(session.WaitForExit(), 0);
}

// A directory below C:\ whose heading ("C:\AAAAAAAA\...\") is `columns`
// wide: components of eight letters, the last one shorter.
struct DeepDirectory {
  std::string host;     // relative host path
  std::string heading;  // the DOS heading, with its trailing backslash
};

DeepDirectory DeepDirectoryOf(int columns) {
  DeepDirectory deep{"", "C:\\"};
  int left = columns - 3;
  for (char letter = 'a'; left > 0; ++letter) {
    // Eight letters while more than a whole component is left, never a rest
    // of one column (a name needs a letter and its backslash).
    const int length = left <= 9 ? left - 1 : (left == 10 ? 7 : 8);
    if (!deep.host.empty()) deep.host += '/';
    deep.host += std::string(static_cast<std::size_t>(length), letter);
    deep.heading += std::string(static_cast<std::size_t>(length), static_cast<char>(letter - 'a' + 'A')) + "\\";
    left -= length + 1;
  }
  return deep;
}

// Rows of the screen or lines of the output that hold part of a path: the
// texts of a run without any path but the headings have no backslash.
int RowsWithABackslash(const std::vector<std::string>& rows) {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                        [](const std::string& row) { return row.find('\\') != std::string::npos; }));
}

std::vector<std::string> ScreenRows(vt_test::ScreenSession& session) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(session.Row(row));
  return rows;
}

// With Mono off the whole screen is on DOS black, the cells that an entry
// line skips over (before the letters, before the size) and the rows that
// scroll in included, also on a terminal that blanks in its own colours.
TEST_F(VfindTest, WithColoursEveryBlankCellIsOnTheChosenBackground) {
  vt_test::FixtureTree tree, config;
  for (int i = 0; i < 30; ++i) tree.File(std::to_string(i) + ".txt", 5);
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  vt_test::TerminalSize terminal;
  terminal.backgroundColourErase = false;
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.TXT", "/N", "/Z"},
                                 ColourEnvironment(tree, config), tree.Root(), terminal);
  ASSERT_TRUE(session.WaitFor("Press any key to continue")) << session.Text();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(session.Cell(column, row).background, 0) << column << "," << row << "\n" << session.Text();
    }
  }
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0);
}

struct LongPathCase {
  const char* name;
  int columns;     // width of the deepest directory's heading
  bool match;      // the deepest directory holds a match
  bool question;   // the walk asks before each directory (every answer Y)
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const LongPathCase& row, std::ostream* out) { *out << row.name; }

class VfindLongPathTest : public VfindTest, public ::testing::WithParamInterface<LongPathCase> {
 protected:
  void SetUp() override {
    deep_ = DeepDirectoryOf(GetParam().columns);
    ASSERT_EQ(deep_.heading.size(), static_cast<std::size_t>(GetParam().columns));
    tree_.Directory(deep_.host);
    if (GetParam().match) tree_.File(deep_.host + "/match.txt", 7);
    arguments_ = {"*.TXT"};
    if (GetParam().question) {
      arguments_.push_back("/Q");
      keys_ = std::string(40, 'Y');
    }
  }
  // A heading stays, on every row it wraps onto, only above its matches.
  int HeadingRows() const { return GetParam().match ? (GetParam().columns + 79) / 80 : 0; }
  // Where the screen is a file it is one line however wide.
  int HeadingLines() const { return GetParam().match ? 1 : 0; }

  vt_test::FixtureTree tree_;
  DeepDirectory deep_;
  std::vector<std::string> arguments_;
  std::string keys_;
};

// Status lines, headings and the walk's question are as wide as the path. A
// wrapped one that is cleared or written over leaves none of its rows behind,
// on the screen or in line mode, also once the screen scrolls.
TEST_P(VfindLongPathTest, LeavesNoRowOfAClearedPathBehind) {
  vt_test::RunResult result = RunIn("C=" + tree_.Root(), tree_.Root(), arguments_, keys_);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  std::vector<std::string> lines = Lines(result.output);
  EXPECT_EQ(RowsWithABackslash(lines), HeadingLines()) << result.output;
  EXPECT_EQ(result.output.find("Continue execution"), std::string::npos) << result.output;
  // Whole, so that `vfind ... | grep PATH` finds what the screen shows.
  if (GetParam().match) {
    EXPECT_TRUE(HasLine(result.output, deep_.heading)) << result.output;
    EXPECT_NE(result.output.find(deep_.heading + "\n    MATCH.TXT "), std::string::npos) << result.output;
  }

  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), arguments_, {{"VDRIVES", "C=" + tree_.Root()}},
                                 tree_.Root());
  if (!keys_.empty()) session.Type(keys_);
  // Each question waits a moment for its key.
  ASSERT_TRUE(session.WaitFor("occupying a total", 30000)) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(RowsWithABackslash(ScreenRows(session)), HeadingRows()) << session.Text();
  EXPECT_EQ(session.Text().find("Continue execution"), std::string::npos) << session.Text();
}

// The same after the screen has filled: the bottom row is where status lines
// wrap and scroll, and line mode has already written the rows above.
TEST_P(VfindLongPathTest, LeavesNoRowBehindOnAFullScreen) {
  for (int i = 0; i < 30; ++i) tree_.File("top" + std::to_string(i) + ".txt");
  vt_test::RunResult result = RunIn("C=" + tree_.Root(), tree_.Root(), arguments_, keys_);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  // The root's own heading is the one more.
  EXPECT_EQ(RowsWithABackslash(Lines(result.output)), HeadingLines() + 1) << result.output;
  if (GetParam().match) {
    EXPECT_TRUE(HasLine(result.output, deep_.heading)) << result.output;
  }
  EXPECT_EQ(result.output.find("Continue execution"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VfindLongPathTest,
    ::testing::Values(LongPathCase{"Columns79", 79, false, false}, LongPathCase{"Columns80", 80, false, false},
                      LongPathCase{"Columns81", 81, false, false}, LongPathCase{"Columns170", 170, false, false},
                      LongPathCase{"Columns79WithMatch", 79, true, false},
                      LongPathCase{"Columns80WithMatch", 80, true, false},
                      LongPathCase{"Columns81WithMatch", 81, true, false},
                      LongPathCase{"Columns170WithMatch", 170, true, false},
                      LongPathCase{"Columns79Asked", 79, false, true}, LongPathCase{"Columns80Asked", 80, false, true},
                      LongPathCase{"Columns81Asked", 81, false, true},
                      LongPathCase{"Columns170Asked", 170, true, true}),
    [](const ::testing::TestParamInfo<LongPathCase>& info) { return std::string(info.param.name); });

// A heading that wraps is counted for paging as the rows it takes: at the
// first prompt nothing has scrolled off, the banner included.
TEST_F(VfindTest, AWrappedHeadingCountsItsRowsForPaging) {
  for (int columns : {79, 170}) {
    vt_test::FixtureTree tree;
    const DeepDirectory deep = DeepDirectoryOf(columns);
    for (int i = 0; i < 30; ++i) tree.File(deep.host + "/f" + std::to_string(i) + ".txt");
    vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.TXT"}, {{"VDRIVES", "C=" + tree.Root()}},
                                   tree.Root());
    ASSERT_TRUE(session.WaitFor("Press 'N' for non-stop")) << session.Text();
    // The prompt comes when the screen is full, not before.
    EXPECT_EQ(session.Row(24).rfind("Press 'N' for non-stop", 0), 0u) << columns << "\n" << session.Text();
    // The heading takes one row at 79 columns, three at 170.
    const std::string lastEntry = columns == 79 ? "    F23.TXT " : "    F21.TXT ";
    EXPECT_EQ(session.Row(23).rfind(lastEntry, 0), 0u) << columns << "\n" << session.Text();
    EXPECT_EQ(session.Row(1).rfind("\"VFIND\"", 0), 0u) << columns << "\n" << session.Text();
    EXPECT_EQ(session.Row(6).rfind(deep.heading.substr(0, 80), 0), 0u) << columns << "\n" << session.Text();
    session.Type("n");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

TEST_F(VfindTest, QAtThePagingPromptEndsTheRunWithoutTotals) {
  vt_test::FixtureTree tree, config;
  for (int i = 0; i < 40; ++i) tree.File(std::to_string(i).append(".txt"));
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.TXT"}, ColourEnvironment(tree, config),
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("Press 'N' for non-stop, 'Q' to quit or any key to continue.")) << session.Text();
  session.Type("q");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_NE(session.Text().find("PROGRAM ABORTED AT USER REQUEST."), std::string::npos) << session.Text();
  EXPECT_EQ(session.Text().find("Total number"), std::string::npos) << session.Text();
}

vt_test::AsOrdinaryUser OrdinaryUser() { return vt_test::AsOrdinaryUser("vfind", {"PROBE.TXT", "/S"}); }

TEST_F(VfindTest, ASubdirectoryWithoutPermissionIsReportedAndTheWalkGoesOn) {
  vt_test::FixtureTree tree;
  // One locked directory in the start directory, one below it with a sibling
  // after it: the walk must still be in A when it goes on to A\Z.
  tree.File("a/x.txt").File("a/locked/x.txt").File("a/z/x.txt").Mode("a/locked", 0);
  tree.File("locked/x.txt").File("z/x.txt").Mode("locked", 0);
  vt_test::AsOrdinaryUser user = OrdinaryUser();
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  vt_test::RunResult result = user.Run(tree.Root(), {"*.TXT"});
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_TRUE(HasLine(result.output, "WARNING: Access denied, directory skipped: C:\\A\\LOCKED")) << result.output;
  EXPECT_TRUE(HasLine(result.output, "WARNING: Access denied, directory skipped: C:\\LOCKED")) << result.output;
  const std::vector<std::string> expected = {"C:\\A\\", " X.TXT", "C:\\A\\Z\\", " X.TXT", "C:\\Z\\", " X.TXT"};
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  // The locked directories were found, so they count.
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), 6) << result.output;
}

// Mode 311: the user may enter the directory but not read it, whether it is
// his own or not. Its search would end at once as if it were empty, and what
// is below it would be silently missing. A run that skipped a part of the
// tree ends with 1.
TEST_F(VfindTest, ADirectoryThatMayBeEnteredButNotReadIsReportedLikeALockedOne) {
  vt_test::FixtureTree tree;
  tree.File("a/x.txt").File("a/open/x.txt").File("a/open/below/x.txt").File("a/z/x.txt").Mode("a/open", 0311);
  vt_test::AsOrdinaryUser user = OrdinaryUser();
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  vt_test::RunResult result = user.Run(tree.Root(), {"*.TXT"});
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_TRUE(HasLine(result.output, "WARNING: Access denied, directory skipped: C:\\A\\OPEN")) << result.output;
  const std::vector<std::string> expected = {"C:\\A\\", " X.TXT", "C:\\A\\Z\\", " X.TXT"};
  EXPECT_EQ(Listing(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), 4) << result.output;

  // The start of a walk, and the one directory of a search without /S.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"A\\OPEN\\*.TXT"}, std::vector<std::string>{"A\\OPEN\\*.TXT", "/S"}}) {
    result = user.Run(tree.Root(), arguments);
    EXPECT_EQ(result.exitCode, 1) << result.error;
    EXPECT_TRUE(HasLine(result.output, "WARNING: Access denied, directory skipped: C:\\A\\OPEN")) << result.output;
    EXPECT_TRUE(Listing(result.output).empty()) << result.output;
    EXPECT_EQ(Total(result.output, kDirectoriesLabel), 1) << result.output;
    EXPECT_EQ(Total(result.output, kFilesLabel), 0) << result.output;
  }
}

TEST_F(VfindTest, AStartDirectoryWithoutPermissionStillEndsTheWalk) {
  vt_test::FixtureTree tree;
  tree.File("locked/x.txt").Mode("locked", 0);
  vt_test::AsOrdinaryUser user = OrdinaryUser();
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  vt_test::RunResult result = user.Run(tree.Root(), {"LOCKED\\*.TXT"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLine(result.output, "ERROR: Attempting to Change to an Invalid Directoty.")) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
  EXPECT_EQ(Total(result.output, kFilesLabel), -1);
}

// Where the screen is a file or a pipe, its error and warning lines also go
// to standard error, so that `vfind '*.x' /K > out` says why it failed; with
// both on the same file (2>&1) each stands once.
TEST_F(VfindTest, MessagesAlsoGoToStandardErrorWhereTheScreenIsAFile) {
  vt_test::FixtureTree tree;
  tree.File("a.x");
  vt_test::RunResult result = RunIn("C=" + tree.Root(), tree.Root(), {"*.x", "/K"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLine(result.output, "ERROR: Invalid command line option")) << result.output;
  EXPECT_EQ(result.error, "ERROR: Invalid command line option\n       K\n");

  result = RunIn("C=" + tree.Root(), tree.Root(), {"NOPE\\*.X"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.error, "ERROR: Attempting to Change to an Invalid Directoty.\n       Directory:C:\\NOPE\n");

  // Results are no messages.
  result = RunIn("C=" + tree.Root(), tree.Root(), {"*.X"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.error, "");

  vt_test::RunOptions options;
  options.arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", vt_test::ProgramPath("vfind"), "*.x", "/K"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  result = vt_test::Run("/bin/sh", options);
  EXPECT_EQ(vt_test::Occurrences(result.output, "ERROR: Invalid command line option"), 1) << result.output;
  EXPECT_EQ(result.error, "");
}

TEST_F(VfindTest, AWalkWarningAlsoGoesToStandardErrorWhereTheScreenIsAFile) {
  vt_test::FixtureTree tree;
  tree.File("a/x.txt").File("locked/x.txt").Mode("locked", 0);
  vt_test::AsOrdinaryUser user = OrdinaryUser();
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  vt_test::RunResult result = user.Run(tree.Root(), {"*.TXT"});
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_EQ(result.error, "WARNING: Access denied, directory skipped: C:\\LOCKED\n");
}

struct TerminalCase {
  const char* name;
  int rows;
  int columns;
};

void PrintTo(const TerminalCase& row, std::ostream* out) { *out << row.name; }

class VfindTerminalTest : public VfindTest, public ::testing::WithParamInterface<TerminalCase> {};

const std::string kPagingPrompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";

// What the user reads on the screen the program has (at most DOS's 80x25 in
// the top left): its rows, each as wide as the screen, one after another, so
// that a line the screen wrapped reads as the line.
std::string ScreenAsRead(vt_test::ScreenSession& session) {
  const int columns = std::min(session.Columns(), 80);
  const int rows = std::min(session.Rows(), 25);
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) text += session.Cell(column, row).text;
  }
  return text;
}

// On a terminal of any size, every line of the run is seen whole on one of
// its pages: paging by the rows the terminal has, wrapping at its columns,
// DOS's screen kept as it is on 80x25 and larger. On 80x24 one line a page
// scrolled away unseen, and under 80 columns every line was cut.
TEST_P(VfindTerminalTest, EveryLineIsSeenWholeOnAPage) {
  vt_test::FixtureTree tree;
  char name[16];
  for (int i = 1; i <= 40; ++i) {
    std::snprintf(name, sizeof name, "f%02d.bak", i);
    tree.File(name, i);
  }
  // A heading of 110 columns, and an entry line under it.
  const DeepDirectory deep = DeepDirectoryOf(110);
  tree.File(deep.host + "/g.bak", 7);
  const vt_test::RunResult lines = RunIn("C=" + tree.Root(), tree.Root(), {"*.BAK"});
  ASSERT_EQ(lines.exitCode, 0) << lines.error;
  std::vector<std::string> wanted = Lines(lines.output);
  wanted.push_back(deep.heading);

  vt_test::TerminalSize size;
  size.rows = GetParam().rows;
  size.columns = GetParam().columns;
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.BAK"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root(), size);
  std::vector<std::string> pages;
  for (int prompt = 1; session.WaitForOutput(kPagingPrompt.substr(0, 22), prompt, 10000); ++prompt) {
    pages.push_back(ScreenAsRead(session));
    session.Type(" ");
  }
  ASSERT_EQ(session.WaitForExit(), 0);
  pages.push_back(ScreenAsRead(session));
  EXPECT_GE(pages.size(), 2u);
  for (const std::string& line : wanted) {
    if (line.empty()) continue;
    const bool seen = std::any_of(pages.begin(), pages.end(),
                                  [&line](const std::string& page) { return page.find(line) != std::string::npos; });
    EXPECT_TRUE(seen) << "never seen whole: " << line;
  }
  // Nothing is drawn outside DOS's screen on a larger terminal.
  for (int row = 1; row <= session.Rows(); ++row) {
    for (int column = 1; column <= session.Columns(); ++column) {
      if (row <= 25 && column <= 80) continue;
      ASSERT_EQ(session.Cell(column, row).text, " ") << column << "," << row;
    }
  }
  EXPECT_TRUE(session.TerminalInNormalMode());
}

INSTANTIATE_TEST_SUITE_P(Sizes, VfindTerminalTest,
                         ::testing::Values(TerminalCase{"Terminal80x24", 24, 80}, TerminalCase{"Terminal80x25", 25, 80},
                                           TerminalCase{"Terminal60x20", 20, 60},
                                           TerminalCase{"Terminal132x50", 50, 132}),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// A terminal too small for any screen gets what a file gets: the lines
// whole, in order, no sequence, no pause; the terminal wraps them itself.
TEST_F(VfindTest, ATerminalTooSmallForAScreenGetsTheLinesAsAFileDoes) {
  vt_test::FixtureTree tree;
  for (int i = 0; i < 30; ++i) tree.File("f" + std::to_string(i) + ".bak", i);
  const vt_test::RunResult lines = RunIn("C=" + tree.Root(), tree.Root(), {"*.BAK"});
  vt_test::TerminalSize size;
  size.rows = 10;
  size.columns = 30;
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.BAK"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root(), size);
  ASSERT_EQ(session.WaitForExit(), 0);
  std::string received = session.RawOutput();
  for (std::size_t at = received.find("\r\n"); at != std::string::npos; at = received.find("\r\n", at)) {
    received.erase(at, 1);
  }
  EXPECT_EQ(received, lines.output);
  EXPECT_TRUE(session.TerminalInNormalMode());
}

}  // namespace
