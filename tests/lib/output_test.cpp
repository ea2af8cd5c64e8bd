// The banner, paging without a terminal, and the report file.
#include <ostream>
#include <string>

#include "lib/output.h"
#include "tests/lib/lib_test_support.h"

namespace {

// Checks what the library puts on the screen, into the report file and to the printer, and how it
// ends a run on an error. The tests set shared state such as UtilityId, Settings and LineCount or
// apply a setting line, call the library, and read the outcome back from the emulated screen or
// the fixture tree. Calls that end the program run inside EndCodeOf, which turns the end into an
// exit code so that the test can go on. Report contents are read after ErrorExit, ClosingStep or
// CloseReportFile has run.
struct BannerCase {
  int utilityId;
  const char* firstLine;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes, pointer values included.
void PrintTo(const BannerCase& c, std::ostream* os) { *os << "UtilityId " << c.utilityId; }

class BannerTest : public LibTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, TitleOfTheUtilityAndTheVersion) {
  UtilityId = GetParam().utilityId;
  ShowBanner();
  EXPECT_EQ(TrimmedRow(1), GetParam().firstLine);
  EXPECT_EQ(TrimmedRow(2), "A utility from Vantorelware.");
  // The wording of row 3 is left open; it just has to hold some text.
  EXPECT_FALSE(TrimmedRow(3).empty());
  EXPECT_EQ(TrimmedRow(4), "");
  EXPECT_EQ(TrimmedRow(5), "");
  // Three text rows and two empty ones leave the cursor at the start of row 6. NoParameterTest
  // builds on this height when it expects its message in row 8.
  EXPECT_EQ(dos::CursorRow(), 6);
  EXPECT_EQ(dos::CursorColumn(), 1);
}

// 13 and -1 lie outside the titled range 0 to 12 and give a version without a title. Its leading
// blank stays in the comparison because TrimmedRow cuts at the end of the row.
INSTANTIATE_TEST_SUITE_P(
    Titles, BannerTest,
    ::testing::Values(BannerCase{0, "\"VANTORELWARE UTILITY SHELL\" version 2.01"},
                      BannerCase{1, "\"VDEL\" - Deletion Utility. version 2.01"},
                      BannerCase{2, "\"VASK\" - Ask Utility. version 2.01"},
                      BannerCase{3, "\"VFIND\" - File Finding Utility. version 2.01"},
                      BannerCase{4, "\"VRD\" - Directory Removal Utility. version 2.01"},
                      BannerCase{5, "\"VGLOBAL\" - Global Execution Utility. version 2.01"},
                      BannerCase{6, "\"VREP\" - Global Replacement Utility. version 2.01"},
                      BannerCase{7, "\"VDELBUT\" - Reverse Deletion Utility. version 2.01"},
                      BannerCase{8, "\"VDIRRUN\" - Executable File Find Utility. version 2.01"},
                      BannerCase{9, "\"VFLAG\" - Attribute Setting utility. version 2.01"},
                      BannerCase{10, "\"VSEP\" - Directory_Seperation_Utility. version 2.01"},
                      BannerCase{11, "\"VDUPS\" - Duplicate_File_Find_Utility. version 2.01"},
                      BannerCase{12, "\"VTREE\" - Visual_Directory_Tree_Utility. version 2.01"},
                      BannerCase{13, " version 2.01"},
                      BannerCase{-1, " version 2.01"}));

// The argument is added to LineCount, 5 + 6 = 11, except that 0 sets the count back.
TEST_F(LibTest, PageControlCountsAndResets) {
  PageControl(5);
  PageControl(6);
  EXPECT_EQ(LineCount, 11);
  PageControl(0);
  EXPECT_EQ(LineCount, 0);
}

TEST_F(LibTest, NonStopDoesNotEvenCount) {
  Settings.Non_Stop = true;
  for (int i = 0; i < 500; ++i) PageControl(1);
  EXPECT_EQ(LineCount, 0);
}

// The unit tests' screen is not a terminal: a full screen must never wait for
// a key there, whatever standard input holds.
TEST_F(LibTest, PageControlNeverPausesWithoutATerminal) {
  // On a terminal the 500 calls below could stop for a key and hang the run.
  if (dos::ScreenIsTerminal()) GTEST_SKIP() << "screen is a terminal";
  for (int i = 0; i < 500; ++i) PageControl(1);
  // Had nothing restarted the count on the way, it would stand at 500 here.
  EXPECT_LE(LineCount, 23);
  EXPECT_EQ(RowStartingWith("Press 'N'"), 0);
  // With Non_Stop set PageControl does not count, so this shows that the low count did not come
  // from paging being switched off.
  EXPECT_FALSE(Settings.Non_Stop);
}

TEST_F(LibTest, ErrorExitEndsWithOne) {
  EXPECT_EQ(EndCodeOf([] { ErrorExit(); }), 1);
}

// ErrorExit has to close the report before the program ends, so that a line already written
// reaches the file and Settings.Report is off afterwards.
TEST_F(LibTest, ErrorExitClosesTheReportFile) {
  OpenReportFile("C:\\OUT.TXT");
  ReportLine("kept");
  EXPECT_EQ(EndCodeOf([] { ErrorExit(); }), 1);
  EXPECT_FALSE(Settings.Report);
  EXPECT_EQ(driveC_.Read("out.txt"), "kept\n");
}

// A Report line opens its file at once instead of waiting for the first output. That is why
// FIRST.TXT exists, empty, although the second line took its place before CopyLine ran.
TEST_F(LibTest, TwoReportLinesCreateBothAndTheSecondReceives) {
  ApplySettingLine("Report=C:\\FIRST.TXT");
  ApplySettingLine("R=c:\\work\\second.txt");
  EXPECT_EQ(ReportPath, "C:\\WORK\\SECOND.TXT");
  CopyLine("line");
  ClosingStep();
  EXPECT_TRUE(driveC_.Exists("first.txt"));
  EXPECT_EQ(driveC_.Read("first.txt"), "");
  EXPECT_EQ(driveC_.Read("WORK/second.txt"), "line\n");
}

// "No" ends the copying but does not take back the file that the earlier line created.
TEST_F(LibTest, ReportNoAfterAPathLeavesTheFileCreatedAndEmpty) {
  ApplySettingLine("Report=C:\\OUT.TXT");
  ApplySettingLine("Report=No");
  EXPECT_FALSE(Settings.Report);
  CopyLine("not copied");
  ClosingStep();
  EXPECT_EQ(driveC_.Read("out.txt"), "");
}

// Nothing is written between the two calls, so it is the opening that empties the file.
TEST_F(LibTest, ReportFileEmptiedWhenItExists) {
  driveC_.TextFile("OUT.TXT", "old contents\n");
  ApplySettingLine("Report=C:\\OUT.TXT");
  ClosingStep();
  EXPECT_EQ(driveC_.Read("OUT.TXT"), "");
}

TEST_F(LibTest, ReportPathInAMissingDirectory) {
  EXPECT_EQ(EndCodeOf([] { ApplySettingLine("R=C:\\NOPE\\OUT.TXT"); }), 1);
  int row = RowStartingWith("ERROR: Path to Report File Does Not Exist.");
  EXPECT_GT(row, 0);
  EXPECT_FALSE(Settings.Report);
  // The path is kept although the open failed; Settings.Report tells whether a report is in use,
  // not ReportPath.
  EXPECT_EQ(ReportPath, "C:\\NOPE\\OUT.TXT");
}

// The one-line errors that end a run stand between the line ends of their
// own: the empty rows above the message and where the cursor is left below.
struct OneLineErrorCase {
  // Also becomes part of the test's name through the generator below, so it must be unique and
  // made of letters, digits or underscores.
  const char* name;
  // A plain function pointer, so the lambdas given here cannot capture anything.
  void (*end)();
  const char* message;
  int emptyRowsAbove;
  // Counted beyond the line end that closes the message's own row.
  int lineEndsBelow;
};

void PrintTo(const OneLineErrorCase& c, std::ostream* os) { *os << c.name; }

class OneLineErrorTest : public LibTest, public ::testing::WithParamInterface<OneLineErrorCase> {};

TEST_P(OneLineErrorTest, TheMessageStandsBetweenItsLineEnds) {
  const OneLineErrorCase& c = GetParam();
  ScreenLine("above");
  // The reference row for the distances. For ThreeAboveTwoBelow it is row 1, the message stands in
  // row 1 + 1 + 3 = 5 and the cursor in row 5 + 1 + 2 = 8.
  const int above = RowStartingWith("above");
  EXPECT_EQ(EndCodeOf(c.end), 1);
  const int row = RowStartingWith(c.message);
  ASSERT_GT(row, 0);
  EXPECT_EQ(row, above + 1 + c.emptyRowsAbove);
  for (int empty = above + 1; empty < row; ++empty) EXPECT_EQ(TrimmedRow(empty), "") << empty;
  EXPECT_EQ(dos::CursorRow(), row + 1 + c.lineEndsBelow);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OneLineErrorTest,
    ::testing::Values(
        OneLineErrorCase{"NoLineEnds", [] { ErrorExitWith("ERROR: X", {}); }, "ERROR: X", 0, 0},
        OneLineErrorCase{"ThreeAboveTwoBelow", [] { ErrorExitWith("ERROR: X", {.before = 3, .after = 2}); },
                         "ERROR: X", 3, 2},
        OneLineErrorCase{"ReportPathInAMissingDirectory", [] { ApplySettingLine("R=C:\\NOPE\\OUT.TXT"); },
                         "ERROR: Path to Report File Does Not Exist.", 1, 1},
        OneLineErrorCase{"EndOfTheKeys", [] { EndWithoutAnswer(); }, "ERROR: No answer given: end of keyboard input",
                         1, 0}),
    [](const ::testing::TestParamInfo<OneLineErrorCase>& info) { return std::string(info.param.name); });

TEST_F(LibTest, ReportPathOnAnInvalidDrive) {
  EXPECT_EQ(EndCodeOf([] { ApplySettingLine("R=G:\\OUT.TXT"); }), 1);
  int row = RowStartingWith("ERROR: Invalid Drive Reference.");
  ASSERT_GT(row, 0);
  // The second row shows the path after seven blanks and without its drive.
  EXPECT_EQ(TrimmedRow(row + 1), "       \\OUT.TXT");
}

// A report path that names a directory cannot be created: a failed checked
// operation with DOS error 5 (access denied) as exit code.
TEST_F(LibTest, ReportFileThatCannotBeCreatedIsAFailedCheckedOperation) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EndCodeOf([] { ApplySettingLine("R=C:\\WORK"); }), 5);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime error 5 creating C:\\WORK\n");
}

// The report names what failed: a printer file that cannot be opened is not
// a failed write.
TEST_F(LibTest, PrinterThatCannotBeOpenedIsReportedAsOpening) {
  const char* saved = std::getenv("VPRINTER");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  // The directory NOPE is not created, so opening fails with DOS error 3, path not found, which
  // becomes the exit code.
  setenv("VPRINTER", driveC_.HostPath("NOPE/lpt1").c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EndCodeOf([] { PrinterLine("x"); }), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Runtime error 3 opening LPT1\n");
  setenv("VPRINTER", previous.c_str(), 1);
}

// A line wider than the screen counts for paging as the rows it takes; a
// status line that is cleared before its line end counts for nothing.
TEST_F(LibTest, PageControlCountsTheRowsALineTakes) {
  PageControl(0);
  LineCount = 0;
  // On rows of 80 columns, 170 characters wrap twice: PageControl(1) adds 1 + 2 = 3.
  ScreenLine(Text(170, 'p'));
  PageControl(1);
  EXPECT_EQ(LineCount, 3);
  ScreenWrite(Text(100, 's'));
  ClearCurrentLine();
  // Exactly 80 characters fill the row and the line end then takes another, so 2 is added and the
  // count goes from 3 to 5. The 100 characters cleared before add nothing.
  ScreenLine(Text(80, 'q'));
  PageControl(1);
  EXPECT_EQ(LineCount, 5);
  ScreenLine("short");
  PageControl(1);
  EXPECT_EQ(LineCount, 6);
}

TEST_F(LibTest, ReportPathLongerThan255CharactersIsNotCut) {
  std::string relative = "WORK";
  std::string dosPath = "C:\\WORK";
  // Both spellings of the path grow in step, by nine characters a round. The DOS path starts at 7
  // and ends at 7 + 33 * 9 = 304. LONGPART has eight letters, so it needs no shortened DOS name.
  while (dosPath.size() < 300) {
    relative += "/LONGPART";
    dosPath += "\\LONGPART";
  }
  driveC_.Directory(relative);
  OpenReportFile(dosPath + "\\OUT.TXT");
  ReportLine("deep");
  CloseReportFile();
  EXPECT_EQ(driveC_.Read(relative + "/out.txt"), "deep\n");
}

}  // namespace
