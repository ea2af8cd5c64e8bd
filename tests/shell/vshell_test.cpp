// VSHELL run as a user runs it: a suite directory of stand-in programs that
// record how they were started, on a drive C made of a fixture tree; the
// screen read through libvterm, and keys from a pipe in line mode.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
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

using vt_test::Lines;

using vt_test::Environment;

// The palette indices the terminal shows for the shell's DOS colours.
constexpr int kYellow = 11;     // DOS 14
// DOS and the terminal order the colour bits differently: red is 4 and blue 1 in DOS, red is 1 and
// blue 4 here, and the bright bit 8 is the same. So DOS 12 (8+4) becomes 9 (8+1), and DOS 11
// (8+2+1) becomes 14 (8+2+4).
constexpr int kLightRed = 9;    // DOS 12
constexpr int kLightCyan = 14;  // DOS 11
constexpr int kBlueBackground = 4;
constexpr int kBlackBackground = 0;

// The arrow sequences begin with the same byte as a lone Esc, which leaves the menu, so each is
// kept as one string and typed in one call.
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";

// The shell's own executable in a directory of the fixture: where no suite
// directory holds programs, it starts those beside itself, and there are
// none unless a test puts them there. A hard link where the file system
// allows one (the executable is large), else a copy.
void InstallShell(const std::string& path) {
  // With an error_code the failed link is reported instead of thrown, which lets the copy take
  // over. The copy has no such argument and throws if it fails as well.
  std::error_code error;
  std::filesystem::create_hard_link(vt_test::ProgramPath("vshell"), path, error);
  if (error) std::filesystem::copy_file(vt_test::ProgramPath("vshell"), path);
}

// Drive C with C:\SUITE holding the configuration file and the stand-in
// programs, C:\WORK to start from, and the shell in C:\BIN. A stand-in
// writes its working directory and its arguments, one a line, into
// ARGS-<name> at the root.
class Suite {
 public:
  // The directories come first because the shell is linked into bin and the recorders are written
  // into suite. Without a configuration argument the file is empty, which leaves the shell in
  // Mono; tests that look at colours pass MONO=NO.
  explicit Suite(const std::vector<std::string>& programs, const std::string& configuration = "") {
    tree_.Directory("suite").Directory("work").Directory("bin");
    // Written even when the text is empty, because a configuration file that VTOOLS names and that
    // does not exist ends the shell before its menu.
    tree_.TextFile("suite/vtools.cfg", configuration);
    InstallShell(Shell());
    for (const std::string& program : programs) AddRecorder(program);
  }

  std::string Shell() const { return tree_.HostPath("bin/vshell"); }

  // The quoted "$@" keeps each argument whole, blanks included, and printf adds nothing but the
  // line end. The host name is lower case without an extension, while the menu shows it as
  // VFIND.EXE. The record file appears as soon as the script starts, before its lines are written.
  void AddRecorder(const std::string& program) {
    tree_.TextFile("suite/" + program,
                   "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                       tree_.HostPath("args-" + program) + "'\n",
                   0755);
  }
  // The mode makes the file executable, so the menu lists it, but the interpreter it names does
  // not exist and the start fails. The shell reports this as DOS error 2.
  void AddUnstartable(const std::string& program) {
    tree_.TextFile("suite/" + program, "#!/nonexistent/interpreter\n", 0755);
  }

  // The tree's root becomes drive C, and VTOOLS gives the configuration file by its DOS path. The
  // directory of that file, C:\SUITE, is where the shell looks for programs first.
  Environment Env() const { return {{"VDRIVES", "C=" + tree_.Root()}, {"VTOOLS", "C:\\SUITE\\VTOOLS.CFG"}}; }
  std::string Work() const { return tree_.HostPath("work"); }
  // True from the moment the recorder opened its file. A test that goes on to read the arguments
  // has to wait until the program has ended.
  bool Started(const std::string& program) const { return tree_.Exists("args-" + program); }
  // The working directory first, then the arguments.
  std::vector<std::string> Recorded(const std::string& program) const {
    // Element 0 is the host path of the working directory, and the arguments follow in order, so a
    // program started with /Z alone gives two lines.
    return Lines(tree_.Read("args-" + program));
  }
  vt_test::FixtureTree& Tree() { return tree_; }

 private:
  // A running session uses files of this tree, so the tests declare the suite before the session
  // and the session is destroyed first.
  vt_test::FixtureTree tree_;
};

// Starts in C:\WORK, which holds no programs, so what the menu lists comes from VTOOLS and not
// from the current directory. The default size has 25 rows and 80 columns, and the tests that read
// row 25 rely on that.
std::unique_ptr<vt_test::ScreenSession> OpenShell(const Suite& suite, const std::vector<std::string>& arguments = {},
                                                  vt_test::TerminalSize size = {}) {
  return std::make_unique<vt_test::ScreenSession>(suite.Shell(), arguments, suite.Env(), suite.Work(), size);
}

// The text of `count` cells from a column on: rows hold the frame's
// characters, several bytes each.
std::string Cells(vt_test::ScreenSession& session, int row, int column, int count) {
  // Rows and columns count from 1. This function takes the row first, while session.Cell takes the
  // column first, so the two are easily swapped by mistake.
  std::string text;
  for (int c = column; c < column + count; ++c) text += session.Cell(c, row).text;
  return text;
}

bool WaitForSelection(vt_test::ScreenSession& session, const std::string& title) {
  // Row 5 from column 20: 26 blanks and the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The selection is recognised by the title of its help page, not by the highlight, so the same
    // check works in colour and in Mono. The 58 cells are columns 20 to 77, the width of a page.
    std::string row = Cells(session, 5, 20, 58);
    std::string expected = std::string(26, ' ') + title;
    // Only blanks may follow the name. Otherwise waiting for VDEL would be satisfied by the page
    // of VDELBUT.
    if (row.rfind(expected, 0) == 0 && row.find_first_not_of(' ', expected.size()) == std::string::npos) return true;
    // The text asked for is not expected on the screen, so the call spends its short wait taking
    // in output and its result is ignored. The next attempt then looks at a fresh screen.
    session.WaitFor("\x01", 50);  // reads what came meanwhile
  }
  return false;
}

// The menu's first page and its entries as the user sees them.
std::string MenuText(vt_test::ScreenSession& session) {
  std::string text;
  // Thirteen rows from column 1, so each begins with the frame and the name follows at column 5.
  // Tests search for three blanks and the name, which ties it to the start of the entry. The line
  // end after each row keeps a match from running over two rows.
  for (int row = 6; row <= 18; ++row) text += Cells(session, row, 1, 19) + "\n";
  return text;
}

// What a user does with the shell: Enter on the selected entry, the
// parameters typed (and seen echoed behind the prompt), Enter, a key for
// the program's pause where it has one, and Esc once the program ran and
// the menu was drawn again.
struct EntryRun {
  // Stays at -1 until the shell has ended, so a run that was never finished cannot pass for exit
  // code 0.
  int exitCode = -1;
  std::string menu;      // the entries, before Enter
  std::string prompt;    // row 24 before the second Enter
  std::string screen;    // while the program ran (its pause, for a real one)
};

// The two texts differ where a character was erased again or has no glyph of its own. An empty
// pauseText means that the program ends without waiting for a key, and then no key is sent and
// EntryRun's screen stays empty.
struct Typing {
  std::string typed;
  std::string echoed;  // as the screen shows it
  std::string pauseText = "";
};

// The steps are checked with EXPECT because GoogleTest's ASSERT macros return without a value and
// cannot be used in a function that returns one. After a failed step the run therefore goes on,
// and the first message is the one to read.
EntryRun RunEntryOnTerminal(vt_test::ScreenSession& session, const std::string& title, const Typing& typing) {
  EntryRun run;
  EXPECT_TRUE(WaitForSelection(session, title)) << session.Text();
  run.menu = MenuText(session);
  session.Type("\r");
  EXPECT_TRUE(session.WaitFor("   Parameters: ")) << session.Text();
  session.Type(typing.typed);
  // A long line wraps: its end is seen.
  const std::string& echoed = typing.echoed;
  // The prompt takes 15 cells, so up to 59 bytes of text still fit on a row of 80 and are awaited
  // together with it. For a longer text only the end is awaited: 200 letters and .TXT give
  // aaaaaa.TXT. An empty text is satisfied by the prompt alone.
  EXPECT_TRUE(session.WaitFor(echoed.size() < 60 ? "   Parameters: " + echoed : echoed.substr(echoed.size() - 10)))
      << session.Text();
  // Read before Enter, because after it the row may be cleared or belong to the program.
  run.prompt = session.Row(24);
  session.Type("\r");
  if (!typing.pauseText.empty()) {
    EXPECT_TRUE(session.WaitFor(typing.pauseText)) << session.Text();
    run.screen = session.Text();
    // The key for the pause is sent only after the screen was saved, since the menu then covers
    // what the program wrote.
    session.Type("x");
  }
  // The menu is drawn again once the program has ended.
  EXPECT_TRUE(session.WaitForOutput("Ver 2.00", 2)) << session.Text();
  // The page title would not do as the only sign, as the first menu showed the same one. It is
  // checked after the wait for the second drawing, and Esc is sent only when the menu is there to
  // take it.
  EXPECT_TRUE(WaitForSelection(session, title)) << session.Text();
  session.Type("\x1b");
  run.exitCode = session.WaitForExit();
  return run;
}

// The text of every row from the first, as one: a line that the screen
// wrapped reads whole.
std::string JoinedRows(vt_test::ScreenSession& session) {
  // Rows are joined at their full width and without a separator. A line that filled one row and
  // went on in the next becomes one piece again, while a line that ended early is followed by its
  // blanks.
  std::string text;
  for (int row = 1; row <= session.Rows(); ++row) text += session.Row(row);
  return text;
}

TEST(VshellScreenTest, DrawsTheFrameInYellowOnBlueAndLeavesTheLastTwoRowsBlack) {
  Suite suite({"vfind", "vflag"}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();

  // The frame is 79 columns wide and 23 rows high, with a bar at row 4 between the heading and the
  // menu. Column 80 and the rows from 24 on lie outside it.
  struct Glyph {
    int column, row;
    const char* text;
  } corners[] = {{1, 1, "╔"}, {79, 1, "╗"}, {1, 4, "╠"}, {79, 4, "╣"}, {1, 23, "╚"}, {79, 23, "╝"}};
  for (const Glyph& g : corners) {
    EXPECT_EQ(session->Cell(g.column, g.row).text, g.text) << g.column << "," << g.row;
    EXPECT_EQ(session->Cell(g.column, g.row).foreground, kYellow) << g.column << "," << g.row;
  }
  for (int row : {1, 4, 23}) {
    for (int column = 2; column <= 78; ++column) {
      // ASSERT stops at the first wrong cell; EXPECT would print a message for each of the 77
      // columns in three rows.
      ASSERT_EQ(session->Cell(column, row).text, "═") << column << "," << row;
      ASSERT_EQ(session->Cell(column, row).foreground, kYellow) << column << "," << row;
    }
  }
  for (int row = 2; row <= 22; ++row) {
    // Row 4 has the junctions at its ends instead of the plain side bars, and they were checked
    // with the corners.
    if (row == 4) continue;
    for (int column : {1, 79}) {
      ASSERT_EQ(session->Cell(column, row).text, "║") << column << "," << row;
      ASSERT_EQ(session->Cell(column, row).foreground, kYellow) << column << "," << row;
    }
    EXPECT_EQ(session->Cell(80, row).text, " ") << row;
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The blue area is wider than the frame: it takes in column 80 as well, but stops after row
      // 23.
      ASSERT_EQ(session->Cell(column, row).background, row <= 23 ? kBlueBackground : kBlackBackground)
          << column << "," << row;
    }
  }
  // The count is in cells, so the frame's bar is one of the 65 although it takes several bytes.
  // The colour checks below follow from this row: the first word begins at column 3, the name in
  // the middle at 32, and the second dash stands at 50.
  EXPECT_EQ(Cells(*session, 2, 1, 65), "║ Utility Shell      -         Vantorelware      -      Ver 2.00 ");
  EXPECT_EQ(session->Cell(3, 2).foreground, kLightCyan);
  EXPECT_EQ(session->Cell(32, 2).foreground, kLightRed);
  EXPECT_EQ(session->Cell(50, 2).foreground, kLightCyan);
  EXPECT_EQ(session->Cell(20, 3).foreground, kLightCyan);
  // The colour of a blank would say little, so the cell is also required to hold a character.
  EXPECT_NE(session->Cell(20, 3).text, " ");

  // The entries: the selected one light red, the others yellow.
  EXPECT_EQ(session->Cell(5, 6).foreground, kLightRed);
  EXPECT_EQ(session->Cell(5, 7).foreground, kYellow);
  EXPECT_EQ(session->Cell(5, 8).foreground, kYellow);
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

TEST(VshellScreenTest, TheMenuListsOnlyTheProgramsPresentAndExit) {
  Suite suite({"vfind", "vflag"});
  // Two near misses: a file with the name of a program but the extension .txt, and a directory
  // named like a program with .exe. Neither may become an entry.
  suite.Tree().File("suite/vdups.txt", 1).Directory("suite/vdirrun.exe");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  EXPECT_EQ(Cells(*session, 6, 5, 12), "VFIND.EXE   ");
  EXPECT_EQ(Cells(*session, 7, 5, 12), "VFLAG.EXE   ");
  EXPECT_EQ(Cells(*session, 8, 5, 12), "EXIT        ");
  // With two programs the entries take rows 6 and 7 and EXIT row 8, so row 9 has to be blank. An
  // entry made from one of the near misses would push EXIT down.
  EXPECT_EQ(Cells(*session, 9, 5, 12), std::string(12, ' '));
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

struct MoveCase {
  const char* name;
  std::vector<std::string> programs;
  std::vector<std::string> keys;
  // Runs parallel to keys: titles[i] is the selection after keys[i]. The test takes its index from
  // keys, so titles must not be shorter.
  std::vector<std::string> titles;  // the selection after each key
  // Entries begin at row 6, so the value is 6 plus the position in the menu: with two programs,
  // EXIT is at row 8.
  int selectedRow;                  // at the end
};

void PrintTo(const MoveCase& row, std::ostream* out) { *out << row.name; }

class VshellMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(VshellMoveTest, KeysMoveTheSelectionAroundTheMenu) {
  const MoveCase& c = GetParam();
  Suite suite(c.programs, "MONO=NO\n");
  auto session = OpenShell(suite);
  // The rows that install programs include vfind, which the menu lists before vflag, so the first
  // selection is VFIND. With no programs EXIT is the only entry.
  ASSERT_TRUE(WaitForSelection(*session, c.programs.empty() ? "EXIT" : "VFIND")) << session->Text();
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    session->Type(c.keys[i]);
    // The next key is sent only after this one has shown its effect, so a failure names the step
    // that went wrong.
    ASSERT_TRUE(WaitForSelection(*session, c.titles[i])) << i << "\n" << session->Text();
  }
  // EXIT is an entry beside the programs, hence the one added.
  int entries = static_cast<int>(c.programs.size()) + 1;
  for (int row = 6; row < 6 + entries; ++row) {
    // Each entry is checked, not only the selected one, so a highlight left behind on an earlier
    // entry is found too.
    EXPECT_EQ(session->Cell(5, row).foreground, row == c.selectedRow ? kLightRed : kYellow) << row;
  }
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

// The selection wraps at both ends. With VFIND, VFLAG and EXIT, the keys 8, 2, 2 go up to EXIT,
// down over the end to VFIND and on to VFLAG at row 7. H and P move only as capitals; the row with
// h and p expects no movement.
INSTANTIATE_TEST_SUITE_P(
    Keys, VshellMoveTest,
    ::testing::Values(MoveCase{"UpOnTheFirstSelectsTheLast", {"vfind", "vflag"}, {kUp}, {"EXIT"}, 8},
                      MoveCase{"DownOnTheLastSelectsTheFirst",
                               {"vfind", "vflag"},
                               {kDown, kDown, kDown},
                               {"VFLAG", "EXIT", "VFIND"},
                               6},
                      MoveCase{"HAndPMoveLikeTheArrows", {"vfind", "vflag"}, {"P", "P", "H"}, {"VFLAG", "EXIT", "VFLAG"}, 7},
                      MoveCase{"EightAndTwoMoveLikeTheArrows", {"vfind", "vflag"}, {"8", "2", "2"}, {"EXIT", "VFIND", "VFLAG"}, 7},
                      MoveCase{"OtherKeysMoveNothing", {"vfind", "vflag"}, {"x", "h", "p"}, {"VFIND", "VFIND", "VFIND"}, 6},
                      MoveCase{"ExitAloneStaysSelected", {}, {kUp, kDown}, {"EXIT", "EXIT"}, 6}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(VshellScreenTest, TheHighlightFollowsTheSelection) {
  Suite suite({"vfind", "vflag"}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  // One Up from the first entry wraps to EXIT. The old and the new selection are two rows apart,
  // so both the removal and the setting of the highlight are seen.
  session->Type(kUp);
  ASSERT_TRUE(WaitForSelection(*session, "EXIT")) << session->Text();
  EXPECT_EQ(session->Cell(5, 6).foreground, kYellow);
  EXPECT_EQ(session->Cell(5, 7).foreground, kYellow);
  EXPECT_EQ(session->Cell(5, 8).foreground, kLightRed);
  EXPECT_EQ(session->Cell(5, 8).background, kBlueBackground);
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

TEST(VshellScreenTest, ShowsTheHelpPageOfTheSelectedEntryRowByRow) {
  Suite suite({"vfind"}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  // Eighteen lines for rows 5 to 22, so row r is compared with expected[r - 5]. The switches at
  // the end stand on rows 19 to 22.
  const char* expected[] = {
      "                          VFIND",
      "",
      "   Searches an entire drive or set of subdirectories for a",
      "given file or filemask.  Example:",
      "",
      "           VFIND C:\\*.COM /N /A",
      "Will search all of C: drive for files ending with .COM.",
      "The /N option will remove pauses after each screenfull of",
      "text.  The /A option will cause all drives after C: to be",
      "searched also.  The search starts in the root directory of",
      "each drive INCLUDING C: DRIVE even if another starting",
      "path for C: drive was given.",
      "",
      "",
      "           SWITCHES AVAILABLE : /A : All subsequent drives",
      " /E : Exclude a directory  /R : Report    /P : Printout",
      " /Q : Question directory   /M : Mono Off  /N : Nonstop",
      "                                          /X : eXempt off",
  };
  for (int row = 5; row <= 22; ++row) {
    std::string wanted = expected[row - 5];
    // Shorter lines are padded to the page's 58 cells. The comparison thus also fails if something
    // is left standing behind the text.
    wanted.resize(58, ' ');
    EXPECT_EQ(Cells(*session, row, 20, 58), wanted) << "row " << row;
    // Column 78 lies between the page and the frame at column 79 and has to stay blank.
    EXPECT_EQ(session->Cell(78, row).text, " ") << "row " << row;
  }
  // The columns follow from the texts, as a page begins at column 20: the title after 26 blanks is
  // at 46, and the example on row 10 after 11 blanks at 31. On row 19 the heading also begins at
  // 31, and after its 21 characters the first switch stands at 52 in yellow.
  EXPECT_EQ(session->Cell(46, 5).foreground, kLightCyan);
  EXPECT_EQ(session->Cell(20, 7).foreground, kYellow);
  EXPECT_EQ(session->Cell(31, 10).foreground, kLightCyan);
  EXPECT_EQ(session->Cell(20, 11).foreground, kYellow);
  EXPECT_EQ(session->Cell(31, 19).foreground, kLightCyan);
  EXPECT_EQ(session->Cell(52, 19).foreground, kYellow);  // "/A : All subsequent drives"
  EXPECT_EQ(session->Cell(21, 20).foreground, kYellow);
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

TEST(VshellScreenTest, APageCoversThePageBeforeIt) {
  Suite suite({"setup", "vfind"}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "SETUP")) << session->Text();
  // SETUP is listed first, so Down shows the longer page of VFIND and Up brings the short one back
  // over it.
  session->Type(kDown);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  session->Type(kUp);
  ASSERT_TRUE(WaitForSelection(*session, "SETUP")) << session->Text();
  EXPECT_EQ(Cells(*session, 7, 20, 58), "   Set defaults to match your equipment and personal      ");
  EXPECT_EQ(Cells(*session, 8, 20, 58), std::string("preferences.") + std::string(46, ' '));
  // SETUP's text ends on row 8, while VFIND's page had text down to row 22. If a page wrote only
  // its own lines, the rest of VFIND's would still be readable here.
  for (int row = 9; row <= 22; ++row) EXPECT_EQ(Cells(*session, row, 20, 58), std::string(58, ' ')) << row;
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

// Shared by the tests on 25 and on 24 rows, which expect the same message but find the key line in
// different places.
struct RefusalCase {
  const char* program;  // the stand-in's host name
  const char* title;
  const char* message;  // from column 3 of row 24; "" for none
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.program; }

class VshellRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(VshellRefusalTest, EmptyParametersAreRefusedWhereTheProgramNeedsThem) {
  const RefusalCase& c = GetParam();
  Suite suite({c.program}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, c.title)) << session->Text();
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("   Parameters: ")) << session->Text();
  EXPECT_EQ(session->Cell(1, 24).foreground, kLightRed);
  // The prompt row lies below the blue area, so its light red text stands on black.
  EXPECT_EQ(session->Cell(4, 24).background, kBlackBackground);
  // Enter with nothing typed is the empty answer that these programs refuse.
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("Press Any Key to Continue.")) << session->Text();
  std::string message = c.message;
  std::string row24 = session->Row(24);
  EXPECT_EQ(row24.substr(0, 2), "  ");
  EXPECT_EQ(row24.substr(2, message.size()), message);
  // Nothing may follow the message, so a rest of the prompt would be found. With VGLOBAL's empty
  // message this demands that the whole row is blank.
  EXPECT_EQ(row24.find_first_not_of(' ', 2 + message.size()), std::string::npos) << row24;
  if (!message.empty()) {
    EXPECT_EQ(session->Cell(5, 24).foreground, kLightRed);
    EXPECT_EQ(session->Cell(5, 24).background, kBlackBackground);
  }
  // substr counts from 0 and Cell from 1: position 26 here is column 27 in the colour checks
  // below. The text itself is 26 characters long.
  EXPECT_EQ(session->Row(25).substr(26, 26), "Press Any Key to Continue.");
  EXPECT_EQ(session->Cell(27, 25).foreground, kLightRed);
  EXPECT_EQ(session->Cell(27, 25).background, kBlueBackground);
  session->Type("x");
  // Back to the menu, the rows below the frame cleared, nothing started.
  for (int attempt = 0; attempt < 100 && session->Row(25).find("Press") != std::string::npos; ++attempt) {
    // There is no text to wait for when a row is being cleared, so the loop looks at the row again
    // after each short wait and gives up after 100 attempts.
    session->WaitFor("\x01", 50);
  }
  EXPECT_EQ(session->Row(25), std::string(80, ' '));
  EXPECT_TRUE(WaitForSelection(*session, c.title));
  EXPECT_FALSE(suite.Started(c.program));
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

// The commands that name files ask for a filename, VRD for a path and VSEP for a size. VGLOBAL is
// refused as well but has no message, so only the key line tells the user.
INSTANTIATE_TEST_SUITE_P(
    Rules, VshellRefusalTest,
    ::testing::Values(RefusalCase{"vfind", "VFIND", "  ERROR: Filename Required  "},
                      RefusalCase{"vflag", "VFLAG", "  ERROR: Filename Required  "},
                      RefusalCase{"vdelbut", "VDELBUT", "  ERROR: Filename Required  "},
                      RefusalCase{"vrep", "VREP", "  ERROR: Filename Required  "},
                      RefusalCase{"vdel", "VDEL", "  ERROR: Filename Required  "},
                      RefusalCase{"vrd", "VRD", "  ERROR: Path Required  "},
                      RefusalCase{"vsep", "VSEP", "  ERROR: Size Required  "},
                      RefusalCase{"vglobal", "VGLOBAL", ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.program); });

struct EscapeCase {
  const char* program;
  const char* title;
  // Empty for the programs that would start on a plain Enter, which makes them the stricter cases
  // for Esc.
  std::string typed;  // before the Esc
};

void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.program; }

class VshellEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Esc at the parameter prompt leaves it: the menu comes back and nothing is
// started, also where an empty answer would start the program.
TEST_P(VshellEscapeTest, EscAtThePromptReturnsToTheMenuAndStartsNothing) {
  const EscapeCase& c = GetParam();
  Suite suite({c.program}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, c.title)) << session->Text();
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("   Parameters: ")) << session->Text();
  session->Type(c.typed);
  if (!c.typed.empty()) {
    // The echo shows that the prompt has taken the text, so the Esc that follows meets a line
    // already typed and not an empty one.
    ASSERT_TRUE(session->WaitFor("   Parameters: " + c.typed)) << session->Text();
  }
  session->Type("\x1b");
  for (int attempt = 0; attempt < 100 && session->Row(24).find("Parameters") != std::string::npos; ++attempt) {
    // As after a refusal, the wait is for text to go away, so the row is looked at again after
    // each short read.
    session->WaitFor("\x01", 50);
  }
  EXPECT_EQ(session->Row(24), std::string(80, ' ')) << session->Text();
  EXPECT_EQ(session->Row(25), std::string(80, ' ')) << session->Text();
  ASSERT_TRUE(WaitForSelection(*session, c.title)) << session->Text();
  EXPECT_EQ(session->Cell(1, 1).text, "╔");
  // The entry whose prompt was left is still the selected one; it is the only program and so
  // stands at row 6.
  EXPECT_EQ(session->Cell(5, 6).foreground, kLightRed);
  EXPECT_FALSE(suite.Started(c.program));
  // The menu goes on: Down moves, Esc leaves.
  session->Type(kDown);
  // With one program installed the entry below it is EXIT.
  ASSERT_TRUE(WaitForSelection(*session, "EXIT")) << session->Text();
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
  // Asked again after the shell has ended, when a start that came late would have shown itself.
  EXPECT_FALSE(suite.Started(c.program));
  EXPECT_TRUE(session->TerminalInNormalMode());
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, VshellEscapeTest,
    ::testing::Values(EscapeCase{"setup", "SETUP", ""}, EscapeCase{"vdirrun", "VDIRRUN", ""},
                      EscapeCase{"vdups", "VDUPS", "C: /N"}, EscapeCase{"vfind", "VFIND", "*.TXT"},
                      EscapeCase{"vglobal", "VGLOBAL", "\"ls -l\" /N"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.program); });

TEST(VshellScreenTest, MonoShowsTheSelectionInReverseVideoAndNothingColoured) {
  Suite suite({"vfind", "vflag"});
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  // VFIND.EXE fills columns 5 to 13, its nine characters. Only these are reversed: column 14 and
  // the entry below are checked to be plain.
  for (int column = 5; column <= 13; ++column) EXPECT_TRUE(session->Cell(column, 6).reverse) << column;
  EXPECT_FALSE(session->Cell(14, 6).reverse);
  EXPECT_FALSE(session->Cell(5, 7).reverse);
  session->Type(kDown);
  ASSERT_TRUE(WaitForSelection(*session, "VFLAG")) << session->Text();
  EXPECT_FALSE(session->Cell(5, 6).reverse);
  EXPECT_TRUE(session->Cell(5, 7).reverse);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      vt_test::ScreenCell cell = session->Cell(column, row);
      // A colour of -1 means that the cell has the terminal's own. Colours set to black and white
      // would therefore fail here, even if they looked the same.
      ASSERT_EQ(cell.foreground, -1) << column << "," << row;
      ASSERT_EQ(cell.background, -1) << column << "," << row;
    }
  }
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

// NO_COLOR overrules the configuration's MONO=NO: the shell draws as in
// Mono, its selection in reverse video.
TEST(VshellScreenTest, NoColorDrawsAsMonoWhateverTheConfigurationSays) {
  for (const auto& asked : {std::pair<std::string, std::string>{"NO_COLOR", "1"}}) {
    Suite suite({"vfind", "vflag"}, "MONO=NO\n");
    Environment environment = suite.Env();
    // Added to the usual environment, so VTOOLS still leads to a configuration that asks for
    // colour and the two really contradict each other.
    environment.push_back(asked);
    vt_test::ScreenSession session(vt_test::ProgramPath("vshell"), {}, environment, suite.Work());
    ASSERT_TRUE(WaitForSelection(session, "VFIND")) << asked.first << "\n" << session.Text();
    for (int column = 5; column <= 13; ++column) EXPECT_TRUE(session.Cell(column, 6).reverse) << asked.first;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        vt_test::ScreenCell cell = session.Cell(column, row);
        ASSERT_EQ(cell.foreground, -1) << asked.first << " " << column << "," << row;
        ASSERT_EQ(cell.background, -1) << asked.first << " " << column << "," << row;
      }
    }
    session.Type("\x1b");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

struct LeaveCase {
  const char* name;
  std::vector<std::string> programs;
  // Sent in one call, so a row may hold several keys, such as Up and then Enter.
  std::string keys;
  const char* configuration;
};

void PrintTo(const LeaveCase& row, std::ostream* out) { *out << row.name; }

class VshellLeaveTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(VshellLeaveTest, LeavingClearsTheScreenAndRestoresTheTerminal) {
  const LeaveCase& c = GetParam();
  Suite suite(c.programs, c.configuration);
  auto session = OpenShell(suite);
  ASSERT_TRUE(session->WaitFor("EXIT")) << session->Text();
  ASSERT_TRUE(WaitForSelection(*session, c.programs.empty() ? "EXIT" : "VFIND")) << session->Text();
  // Shows that the shell had changed the terminal's mode. Without this the check after the exit
  // would also pass for a shell that never touched it.
  EXPECT_FALSE(session->TerminalInNormalMode());
  session->Type(c.keys);
  EXPECT_EQ(session->WaitForExit(), 0);
  EXPECT_TRUE(session->TerminalInNormalMode());
  // The screen is blank over its full width, the frame and the two rows below it included.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(session->Row(row), std::string(80, ' ')) << row;
  // Colours and the scroll region are the terminal's own again.
  EXPECT_EQ(session->RawOutput().substr(session->RawOutput().rfind("\x1b[r")).find("\x1b[4"), std::string::npos);
  EXPECT_FALSE(suite.Started("vfind"));
}

// Esc is tried in Mono and in colour, and Enter on EXIT both as the only entry and after Up. In
// the last row Up wraps from VFIND to EXIT, so its Enter leaves instead of opening VFIND's prompt.
INSTANTIATE_TEST_SUITE_P(
    Ways, VshellLeaveTest,
    ::testing::Values(LeaveCase{"Esc", {"vfind"}, "\x1b", ""}, LeaveCase{"EscInColour", {"vfind"}, "\x1b", "MONO=NO\n"},
                      LeaveCase{"EnterOnExit", {}, "\r", "MONO=NO\n"},
                      LeaveCase{"EnterOnExitAfterUp", {"vfind"}, "\x1b[A\r", ""}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST(VshellScreenTest, TheFirstParameterIsASwitch) {
  Suite suite({"vfind"});
  // The configuration is empty, so without a switch the shell would draw in Mono. The colours
  // below come from /m, which is also taken in lower case; the second argument changes nothing.
  auto session = OpenShell(suite, {"/m", "ignored"});
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  EXPECT_EQ(session->Cell(1, 1).foreground, kYellow);
  EXPECT_EQ(session->Cell(1, 1).background, kBlueBackground);
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);

  // An unknown switch ends the shell with 1 and a message, and the terminal has to be in its
  // normal mode afterwards.
  auto refused = OpenShell(suite, {"/K"});
  EXPECT_EQ(refused->WaitForExit(), 1);
  EXPECT_NE(refused->Text().find("ERROR: Invalid command line option"), std::string::npos) << refused->Text();
  EXPECT_TRUE(refused->TerminalInNormalMode());
}

// The rows of a terminal from the first, trailing blanks removed, down to
// the last that holds text: the lines as they were broken.
std::vector<std::string> ScreenLines(vt_test::ScreenSession& session) {
  // Unlike JoinedRows this keeps the rows apart, because the test has to see where the message was
  // broken.
  std::vector<std::string> lines;
  for (int row = 1; row <= session.Rows(); ++row) {
    std::string text;
    for (int column = 1; column <= session.Columns(); ++column) text += session.Cell(column, row).text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Blank rows between texts are kept; only those after the last text are dropped below.
    lines.push_back(text);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

struct UndrawableCase {
  const char* name;
  // The order is rows, then columns, the reverse of TooSmall's parameters: the size {23, 80}
  // belongs to TooSmall(80, 23).
  vt_test::TerminalSize size;
  Environment environment;
  bool outputToAFile;  // keys from the terminal, the screen into a file
  std::string reason;
};

void PrintTo(const UndrawableCase& row, std::ostream* out) { *out << row.name; }

class VshellUndrawableTest : public ::testing::TestWithParam<UndrawableCase> {};

// Where the menu cannot be drawn the shell says why, in words the terminal
// does not break, draws nothing and ends with 1.
TEST_P(VshellUndrawableTest, TheShellSaysWhyAndEndsWithOne) {
  const UndrawableCase& c = GetParam();
  Suite suite({"vfind"}, "MONO=NO\n");
  Environment environment = suite.Env();
  // Added behind the suite's own variables; the Dumb row sets TERM this way, and the others add
  // nothing.
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  const std::string file = suite.Tree().HostPath("screen.txt");
  std::unique_ptr<vt_test::ScreenSession> session;
  if (c.outputToAFile) {
    // sh gets the shell's path as $0 and the file as $1, so neither has to be quoted inside the
    // command. exec puts the shell in the place of sh, and the exit code and terminal mode checked
    // below are then the shell's own. Only standard output is redirected, so the reason can still
    // reach the terminal.
    session = std::make_unique<vt_test::ScreenSession>(
        "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" > \"$1\"", suite.Shell(), file}, environment,
        suite.Work(), c.size);
  } else {
    session = std::make_unique<vt_test::ScreenSession>(suite.Shell(), std::vector<std::string>{}, environment,
                                                       suite.Work(), c.size);
  }
  EXPECT_EQ(session->WaitForExit(), 1) << session->Text();
  std::vector<std::string> lines = ScreenLines(*session);
  std::string joined;
  for (const std::string& line : lines) {
    // The messages are plain ASCII, so the length in bytes is the width on the screen.
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.size.columns)) << line;
    // One blank is put back for each break. A word cut in two would gain a blank inside it and no
    // longer match the sentence.
    joined += (joined.empty() ? "" : " ") + line;
  }
  // Broken only at blanks: the lines joined again give the sentence.
  EXPECT_EQ(joined, c.reason) << session->Text();
  // Not a single escape sequence may be sent, since positioning or colours would already be
  // drawing.
  EXPECT_EQ(session->RawOutput().find('\x1b'), std::string::npos) << session->RawOutput();
  EXPECT_TRUE(session->TerminalInNormalMode());
  if (c.outputToAFile) {
    // The file exists because sh opened it, and it is empty because the reason does not go to
    // standard output.
    EXPECT_EQ(suite.Tree().Read("screen.txt"), "");
  }
}

// Gives the whole sentence with the real size in it, so each row also checks that columns and rows
// are not exchanged.
std::string TooSmall(int columns, int rows) {
  return "VSHELL needs a terminal of at least 79 columns and 24 rows; this one has " + std::to_string(columns) +
         " columns and " + std::to_string(rows) + " rows.";
}

// The first two rows are one short of the least size in one direction each: 23 rows where 24 are
// needed, and 78 columns where 79 are. The sizes below that expect the same sentence.
INSTANTIATE_TEST_SUITE_P(
    Terminals, VshellUndrawableTest,
    ::testing::Values(
        UndrawableCase{"TooShort", {23, 80}, {}, false, TooSmall(80, 23)},
        UndrawableCase{"TooNarrow", {24, 78}, {}, false, TooSmall(78, 24)},
        UndrawableCase{"Small", {20, 60}, {}, false, TooSmall(60, 20)},
        // One too small for any screen, where the utilities write lines.
        UndrawableCase{"TooSmallForAnyScreen", {10, 30}, {}, false, TooSmall(30, 10)},
        UndrawableCase{"Dumb",
                       {25, 80},
                       {{"TERM", "dumb"}},
                       false,
                       "VSHELL is a full-screen menu and needs a terminal that can place the cursor: TERM=dumb says "
                       "this one cannot."},
        UndrawableCase{"OutputToAFile",
                       {25, 80},
                       {},
                       true,
                       "VSHELL is a full-screen menu and needs a terminal: its standard output is not one."}),
    [](const ::testing::TestParamInfo<UndrawableCase>& info) { return std::string(info.param.name); });

// No terminal at all (`vshell </dev/null >file`, `make run </dev/null | cat`):
// the reason on standard error, nothing on standard output, 1; also with
// keys to read.
TEST(VshellWithoutATerminalTest, SaysItNeedsOneAndEndsWithOne) {
  // The second input would open the first entry and start VFIND with *.txt if the shell read it as
  // menu keys. That it did not is seen from the missing record file.
  for (const std::string keys : {"", "\r*.txt\r"}) {
    Suite suite({"vfind"});
    vt_test::RunOptions options;
    options.environment = suite.Env();
    options.workingDirectory = suite.Work();
    options.input = keys;
    vt_test::RunResult result = vt_test::Run(suite.Shell(), options);
    // Checked on its own, because a shell that waited for a key would hang here instead of ending.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << keys;
    EXPECT_EQ(result.output, "") << keys;
    EXPECT_EQ(result.error, "VSHELL is a full-screen menu and needs a terminal: its standard output is not one.\n");
    EXPECT_FALSE(suite.Started("vfind"));
  }
}

// 80x24, the size most terminals open with: the frame and the prompt's row
// fit, and the menu opens whole.
TEST(VshellScreenTest, TwentyFourRowsHoldTheWholeMenu) {
  // The second size is the smallest the shell accepts: one column or one row less gives the
  // refusal tested above.
  for (vt_test::TerminalSize size : {vt_test::TerminalSize{24, 80}, vt_test::TerminalSize{24, 79}}) {
    Suite suite({"vfind", "vflag"}, "MONO=NO\n");
    auto session = OpenShell(suite, {}, size);
    ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << size.columns << "\n" << session->Text();
    EXPECT_EQ(session->Cell(1, 1).text, "╔");
    EXPECT_EQ(session->Cell(79, 1).text, "╗");
    EXPECT_EQ(session->Cell(1, 23).text, "╚");
    EXPECT_EQ(session->Cell(79, 23).text, "╝");
    EXPECT_EQ(Cells(*session, 6, 5, 9), "VFIND.EXE");
    EXPECT_EQ(Cells(*session, 8, 5, 4), "EXIT");
    // The prompt's row is blank over the terminal's own width, 80 or 79 cells. Text pushed out of
    // the frame would show up here.
    EXPECT_EQ(Cells(*session, 24, 1, size.columns), std::string(static_cast<std::size_t>(size.columns), ' '));
    // The cursor waits on the last row, below the frame.
    EXPECT_EQ(session->CursorRow(), 24);
    session->Type("\x1b");
    EXPECT_EQ(session->WaitForExit(), 0);
    EXPECT_TRUE(session->TerminalInNormalMode());
  }
}

// A class of its own, although the parameter type is the same, so that these rows do not also run
// the test written for 25 rows.
class VshellTwentyFourRowsTest : public ::testing::TestWithParam<RefusalCase> {};

// Without a row 25 its line follows the message on row 24: both are seen
// whole, and nothing of the frame scrolls away.
TEST_P(VshellTwentyFourRowsTest, TheMessageAndItsKeyLineShareTheLastRow) {
  const RefusalCase& c = GetParam();
  Suite suite({c.program}, "MONO=NO\n");
  auto session = OpenShell(suite, {}, vt_test::TerminalSize{24, 80});
  ASSERT_TRUE(WaitForSelection(*session, c.title)) << session->Text();
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("   Parameters: ")) << session->Text();
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("Press Any Key to Continue.")) << session->Text();
  const std::string message = c.message;
  // Position from 0 on the shared row: column 27 as usual, or directly after the message where
  // that reaches further. Filename Required with its blanks is 28 characters, so 2 + 28 gives 30;
  // Path Required is 24, so 2 + 24 gives 26; and the empty message leaves 26.
  const std::size_t continueAt = std::max<std::size_t>(26, 2 + message.size());
  const std::string row24 = session->Row(24);
  EXPECT_EQ(row24.substr(2, message.size()), message) << row24;
  EXPECT_EQ(row24.substr(continueAt, 26), "Press Any Key to Continue.") << row24;
  // Cell counts from 1, hence the one added. The key line keeps its blue background although it
  // now stands on the black prompt row.
  EXPECT_EQ(session->Cell(static_cast<int>(continueAt) + 1, 24).foreground, kLightRed);
  EXPECT_EQ(session->Cell(static_cast<int>(continueAt) + 1, 24).background, kBlueBackground);
  // A line written past the end of the last row would scroll the screen and take the top corner
  // with it.
  EXPECT_EQ(session->Cell(1, 1).text, "╔") << session->Text();
  EXPECT_EQ(session->Cell(1, 23).text, "╚") << session->Text();
  session->Type("x");
  for (int attempt = 0; attempt < 100 && session->Row(24).find("Press") != std::string::npos; ++attempt) {
    // The key line is on row 24 here, so this is the row watched until it is cleared.
    session->WaitFor("\x01", 50);
  }
  EXPECT_EQ(session->Row(24), std::string(80, ' '));
  EXPECT_TRUE(WaitForSelection(*session, c.title));
  EXPECT_FALSE(suite.Started(c.program));
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, VshellTwentyFourRowsTest,
    ::testing::Values(RefusalCase{"vfind", "VFIND", "  ERROR: Filename Required  "},
                      RefusalCase{"vrd", "VRD", "  ERROR: Path Required  "},
                      RefusalCase{"vglobal", "VGLOBAL", ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.program); });

// The longest message, a program that cannot be started with the longest
// name, leaves room for the line after it.
TEST(VshellScreenTest, OnTwentyFourRowsAProgramThatCannotBeStartedIsReportedWhole) {
  Suite suite({}, "MONO=NO\n");
  suite.AddUnstartable("vglobal");
  auto session = OpenShell(suite, {}, vt_test::TerminalSize{24, 80});
  ASSERT_TRUE(WaitForSelection(*session, "VGLOBAL")) << session->Text();
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("   Parameters: ")) << session->Text();
  session->Type("ls\r");
  ASSERT_TRUE(session->WaitFor("Press Any Key to Continue.")) << session->Text();
  // The message is 50 characters with its blanks. After the two blanks before it and with the 26
  // of the key line, 78 of the 80 columns are used, which leaves two blanks at the end.
  const std::string message = "  ERROR: Cannot start VGLOBAL.EXE (DOS error 2).  ";
  EXPECT_EQ(session->Row(24), "  " + message + "Press Any Key to Continue." +
                                  std::string(80 - 2 - message.size() - 26, ' '))
      << session->Text();
  EXPECT_EQ(session->Cell(1, 1).text, "╔") << session->Text();
  session->Type("x");
  // The menu is awaited as a second drawing, because the frame on the screen may still be the
  // first one.
  ASSERT_TRUE(session->WaitForOutput("Ver 2.00", 2)) << session->Text();
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

TEST(VshellScreenTest, AProgramThatCannotBeStartedIsReportedOnThePromptRow) {
  Suite suite({}, "MONO=NO\n");
  suite.AddUnstartable("vfind");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  session->Type("\r");
  ASSERT_TRUE(session->WaitFor("   Parameters: ")) << session->Text();
  session->Type("*.TXT\r");
  ASSERT_TRUE(session->WaitFor("Press Any Key to Continue.")) << session->Text();
  // Two blanks before the message, two that belong to it, and 29 characters of text make the 33
  // compared here; the error number after them is left to the test above.
  EXPECT_EQ(session->Row(24).substr(0, 33), "    ERROR: Cannot start VFIND.EXE") << session->Text();
  session->Type("x");
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

TEST(VshellScreenTest, AStartedProgramGetsTheTerminalAndTheMenuComesBack) {
  Suite suite({"vfind"}, "MONO=NO\n");
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  // Enter, the parameters and the second Enter go out in one call, so keys typed ahead of the
  // prompt must not be lost.
  session->Type("\r*.txt\r");
  for (int attempt = 0; attempt < 100 && !suite.Started("vfind"); ++attempt) session->WaitFor("\x01", 50);
  ASSERT_TRUE(suite.Started("vfind"));
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  EXPECT_EQ(session->Cell(1, 1).text, "╔");
  EXPECT_EQ(session->Cell(5, 6).foreground, kLightRed);
  // The started program had the terminal in between, so the shell has to set its own mode again
  // for the menu.
  EXPECT_FALSE(session->TerminalInNormalMode());
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
}

TEST(VshellScreenTest, ARealUtilityPausesAtItsEndAndTheMenuComesBackAfterTheKey) {
  Suite suite({}, "MONO=NO\n");
  suite.Tree().File("work/found.txt", 5);
  std::filesystem::copy_file(vt_test::ProgramPath("vfind"), suite.Tree().HostPath("suite/vfind"));
  auto session = OpenShell(suite);
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  session->Type("\r*.txt\r");
  ASSERT_TRUE(session->WaitFor("Press any key to continue")) << session->Text();
  EXPECT_NE(session->Text().find("FOUND.TXT"), std::string::npos) << session->Text();
  EXPECT_NE(session->Text().find("\"VFIND\" - File Finding Utility."), std::string::npos) << session->Text();
  session->Type("x");
  ASSERT_TRUE(session->WaitFor("Ver 2.00")) << session->Text();
  ASSERT_TRUE(WaitForSelection(*session, "VFIND")) << session->Text();
  // The list of files is gone from the screen, so the menu was drawn over a cleared one.
  EXPECT_EQ(session->Text().find("FOUND.TXT"), std::string::npos) << session->Text();
  EXPECT_EQ(session->Cell(1, 1).text, "╔");
  // The utility wrote over the rows below the frame too, and they have to be black again.
  EXPECT_EQ(session->Cell(40, 25).background, kBlackBackground);
  session->Type("\x1b");
  EXPECT_EQ(session->WaitForExit(), 0);
  EXPECT_TRUE(session->TerminalInNormalMode());
}

struct CommandLineCase {
  const char* name;
  const char* program;
  std::string typed;
  // What the program is expected to receive, without the working directory, which the recorder
  // writes ahead of it.
  std::vector<std::string> arguments;
};

void PrintTo(const CommandLineCase& row, std::ostream* out) { *out << row.name; }

class VshellCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Enter on the only program, the parameters, Enter; Esc once the menu is
// back.
TEST_P(VshellCommandLineTest, TheStartedProgramReceivesTheTextAsTypedAndTheZSwitch) {
  const CommandLineCase& c = GetParam();
  Suite suite({c.program});
  auto session = OpenShell(suite);
  std::string title = c.program;
  for (char& ch : title) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EntryRun run = RunEntryOnTerminal(*session, title, {c.typed, c.typed});
  EXPECT_EQ(run.exitCode, 0) << session->Text();
  ASSERT_TRUE(suite.Started(c.program)) << session->Text();
  std::vector<std::string> recorded = suite.Recorded(c.program);
  ASSERT_FALSE(recorded.empty());
  // The program runs in the directory the user started the shell from, not in the suite's.
  EXPECT_EQ(recorded[0], suite.Work());
  EXPECT_EQ(std::vector<std::string>(recorded.begin() + 1, recorded.end()), c.arguments);
  EXPECT_NE(run.menu.find("   EXIT"), std::string::npos) << run.menu;
  // (A long line wraps on the screen.)
  if (c.typed.size() < 60) {
    EXPECT_EQ(run.prompt.rfind("   Parameters: " + c.typed, 0), 0u) << run.prompt;
  }
}

// /Z is added at the end unless the user typed it, in either case and at whatever place: x /z
// stays x and /z, and /Z *.TXT keeps its order. Blanks split words only outside quotes, and the
// quotes are passed on, so "ls -l" /N arrives as "ls -l" with its quotes, then /N and /Z.
INSTANTIATE_TEST_SUITE_P(
    Typed, VshellCommandLineTest,
    ::testing::Values(
        CommandLineCase{"NothingTyped", "vdirrun", "", {"/Z"}},
        CommandLineCase{"SetupWithNothingTyped", "setup", "", {"/Z"}},
        CommandLineCase{"CaseIsKept", "vfind", "c:\\*.com /n", {"c:\\*.com", "/n", "/Z"}},
        CommandLineCase{"ALowerCaseZIsNotDoubled", "vfind", "x /z", {"x", "/z"}},
        CommandLineCase{"AnUpperCaseZStaysWhereItIs", "vfind", "/Z *.TXT", {"/Z", "*.TXT"}},
        CommandLineCase{"AQuotedCommand", "vglobal", "\"ls -l\" /N", {"\"ls -l\"", "/N", "/Z"}},
        CommandLineCase{"BlanksInsideQuotesAreKept", "vglobal", "\"echo a   b\" /n", {"\"echo a   b\"", "/n", "/Z"}},
        CommandLineCase{"ASlashCIsAWordLikeAnyOther", "vglobal", "/c ls", {"/c", "ls", "/Z"}},
        CommandLineCase{"NothingIsCut", "vfind", std::string(200, 'a') + ".TXT", {std::string(200, 'a') + ".TXT", "/Z"}},
        // The terminal's UTF-8 goes on as typed: the program converts its
        // command line itself.
        CommandLineCase{"TextBeyondAsciiAsTyped", "vfind", "caf\xc3\xa9.txt \xc3\x9c", {"caf\xc3\xa9.txt", "\xc3\x9c", "/Z"}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Each character typed is echoed and erased whole; what code page 437 lacks,
// and a byte that is not UTF-8, is echoed as ⌂ and passed on as typed.
TEST(VshellScreenTest, TypedCharactersAreEchoedAndErasedWholeAndPassedOnAsTyped) {
  // Traced through the line: é takes two bytes and is erased by one backspace, then É is typed, so
  // caf and É remain. The three bytes of € are echoed as a single ⌂. The byte E9 is no whole
  // character; it is typed, erased and typed again, and is still held back when the echo is
  // compared.
  Suite suite({"vfind"});
  auto session = OpenShell(suite);
  EntryRun run = RunEntryOnTerminal(
      *session, "VFIND", {"caf\xc3\xa9\x08\xc3\x89 \xe2\x82\xac \xe9\x08\xe9", "caf\xc3\x89 \u2302 "});
  EXPECT_EQ(run.exitCode, 0) << session->Text();
  // The arguments hold the bytes as typed: € arrives as itself although the screen showed ⌂, and
  // so does the single byte E9.
  const std::vector<std::string> recorded = suite.Recorded("vfind");
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(std::vector<std::string>(recorded.begin() + 1, recorded.end()),
            (std::vector<std::string>{"caf\xc3\x89", "\xe2\x82\xac", "\xe9", "/Z"}));
  // (The last byte may begin a character: it is shown once Enter ends it.)
  EXPECT_EQ(run.prompt.rfind("   Parameters: caf\xc3\x89 \u2302  ", 0), 0u) << run.prompt;
}

// The typed tail reaches VGLOBAL as typed: its quoted command keeps its runs
// of blanks.
TEST(VshellScreenTest, VglobalRunsTheQuotedCommandAsTyped) {
  Suite suite({});
  std::filesystem::copy_file(vt_test::ProgramPath("vglobal"), suite.Tree().HostPath("suite/vglobal"));
  Environment environment = suite.Env();
  // VGLOBAL hands its command to the interpreter named here; the single quotes inside the command
  // are meant for that sh.
  environment.emplace_back("COMSPEC", "/bin/sh");
  vt_test::ScreenSession session(suite.Shell(), {}, environment, suite.Work());
  EntryRun run =
      RunEntryOnTerminal(session, "VGLOBAL", {"\"echo 'a   b'\" /n", "\"echo 'a   b'\" /n", "Press any key to continue"});
  EXPECT_EQ(run.exitCode, 0) << session.Text();
  // The search begins with a line end and has no quote, so it finds the output of echo and not the
  // typed command, where a quote stands before the a.
  EXPECT_NE(run.screen.find("\na   b "), std::string::npos) << run.screen;
}

TEST(VshellScreenTest, WithoutVtoolsTheProgramsAreLookedForInTheCurrentDirectory) {
  Suite suite({"vdirrun"});
  // Only VDRIVES is set, and the session starts inside the suite directory, which takes the place
  // of the one VTOOLS would name.
  vt_test::ScreenSession session(suite.Shell(), {}, {{"VDRIVES", "C=" + suite.Tree().Root()}},
                                 suite.Tree().HostPath("suite"));
  EntryRun run = RunEntryOnTerminal(session, "VDIRRUN", {});
  EXPECT_EQ(run.exitCode, 0) << session.Text();
  ASSERT_TRUE(suite.Started("vdirrun")) << session.Text();
  EXPECT_EQ(suite.Recorded("vdirrun")[0], suite.Tree().HostPath("suite"));
}

TEST(VshellScreenTest, AConfigurationFileInARootDirectoryMakesTheRootTheSuiteDirectory) {
  Suite suite({});
  suite.Tree().TextFile("vtools.cfg", "");
  // Written by hand because AddRecorder puts its programs into suite. The record has the usual
  // name, so Started works for it; it holds only the working directory.
  suite.Tree().TextFile("vdups", "#!/bin/sh\npwd > '" + suite.Tree().HostPath("args-vdups") + "'\n", 0755);
  vt_test::ScreenSession session(suite.Shell(), {},
                                 {{"VDRIVES", "C=" + suite.Tree().Root()}, {"VTOOLS", "C:\\VTOOLS.CFG"}},
                                 suite.Work());
  EntryRun run = RunEntryOnTerminal(session, "VDUPS", {});
  EXPECT_EQ(run.exitCode, 0) << session.Text();
  EXPECT_TRUE(suite.Started("vdups")) << session.Text();
}

// A package's layout on drive C: the programs in /usr/lib/vt, /usr/bin/vshell
// a link to the shell there, a configuration of one's own in ~/vt (a home at
// /home), and /work to start from. A stand-in records its working directory
// and arguments into RAN-<where>-<name> at the root.
class InstalledSuite {
 public:
  InstalledSuite() {
    tree_.Directory("usr/lib/vt").Directory("usr/bin").Directory("home/vt").Directory("work");
    InstallShell(tree_.HostPath("usr/lib/vt/vshell"));
    // The link's text is relative to usr/bin, where the link stands, and not to the shell's
    // working directory. A shell that looked beside the link itself would find no programs there.
    tree_.Link("usr/bin/vshell", "../lib/vt/vshell");
    tree_.TextFile("home/vt/vtools.cfg", "MONO=NO\r\n");
    for (const char* program : {"vfind", "vflag"}) AddRecorder("usr/lib/vt", "installed", program);
  }
  // The name given in where goes into the record's name. The same program can then be present in
  // two directories, and the test sees which of them was started.
  void AddRecorder(const std::string& directory, const std::string& where, const std::string& program) {
    tree_.TextFile(directory + "/" + program,
                   "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                       tree_.HostPath("ran-" + where + "-" + program) + "'\n",
                   0755);
  }
  // The shell started by its link, Enter on the first entry (VFIND) with
  // the parameters typed.
  EntryRun RunLink(Environment environment, const std::string& workingDirectory, const std::string& typed) {
    // The environment was passed by value, so the drive is added to a copy and the caller's list
    // stays as it was.
    environment.emplace_back("VDRIVES", "C=" + tree_.Root());
    vt_test::ScreenSession session(tree_.HostPath("usr/bin/vshell"), {}, environment,
                                   tree_.HostPath(workingDirectory));
    return RunEntryOnTerminal(session, "VFIND", {typed, typed});
  }
  // Takes the same name that AddRecorder was given, such as installed or home.
  bool Ran(const std::string& where, const std::string& program) const {
    return tree_.Exists("ran-" + where + "-" + program);
  }
  std::vector<std::string> Recorded(const std::string& where, const std::string& program) const {
    return Lines(tree_.Read("ran-" + where + "-" + program));
  }
  vt_test::FixtureTree& Tree() { return tree_; }

 private:
  vt_test::FixtureTree tree_;
};

struct InstalledCase {
  const char* name;
  bool vtools;  // VTOOLS names ~/vt/vtools.cfg by its host path
  const char* workingDirectory;
};

void PrintTo(const InstalledCase& row, std::ostream* out) { *out << row.name; }

class VshellInstalledTest : public ::testing::TestWithParam<InstalledCase> {};

// Where the configuration's directory (or, without VTOOLS, the current one)
// holds no program of the suite, the shell starts the ones installed beside
// it, found through the link it was started by.
TEST_P(VshellInstalledTest, StartsTheProgramsInstalledBesideTheShell) {
  const InstalledCase& c = GetParam();
  InstalledSuite suite;
  Environment environment;
  // The path is a host path here, not a DOS one, so this also covers a VTOOLS value written the
  // way a Unix user would.
  if (c.vtools) environment.emplace_back("VTOOLS", suite.Tree().HostPath("home/vt/vtools.cfg"));
  EntryRun run = suite.RunLink(environment, c.workingDirectory, "*.txt");
  EXPECT_EQ(run.exitCode, 0) << run.menu;
  // The menu text was saved before Enter, so it shows the first listing and not the one after the
  // program ran.
  EXPECT_NE(run.menu.find("   VFIND.EXE"), std::string::npos) << run.menu;
  EXPECT_NE(run.menu.find("   VFLAG.EXE"), std::string::npos) << run.menu;
  ASSERT_TRUE(suite.Ran("installed", "vfind")) << run.menu;
  // The programs come from usr/lib/vt, but the working directory is still the one the shell was
  // started in, and /Z is added as usual.
  EXPECT_EQ(suite.Recorded("installed", "vfind"),
            (std::vector<std::string>{suite.Tree().HostPath(c.workingDirectory), "*.txt", "/Z"}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, VshellInstalledTest,
                         ::testing::Values(InstalledCase{"AConfigurationOfOnesOwn", true, "work"},
                                           InstalledCase{"StartedInItsConfigurationsDirectory", true, "home/vt"},
                                           InstalledCase{"WithoutVtools", false, "work"}),
                         [](const ::testing::TestParamInfo<InstalledCase>& info) {
                           return std::string(info.param.name);
                         });

// A configuration directory that holds programs of the suite (a DOS layout,
// `make run`'s ./suite) is the suite directory: its programs alone are
// listed and started.
TEST(VshellScreenTest, TheConfigurationsDirectoryWithProgramsIsTheSuite) {
  // The directory is reached in two ways: by VTOOLS with the shell started in work, or without
  // VTOOLS as the current directory.
  for (bool vtools : {true, false}) {
    InstalledSuite suite;
    suite.AddRecorder("home/vt", "home", "vfind");
    Environment environment;
    if (vtools) environment.emplace_back("VTOOLS", "C:\\HOME\\VT\\VTOOLS.CFG");
    EntryRun run = suite.RunLink(environment, vtools ? "work" : "home/vt", "*.txt");
    EXPECT_EQ(run.exitCode, 0) << run.menu;
    EXPECT_NE(run.menu.find("   VFIND.EXE"), std::string::npos) << run.menu;
    // VFLAG exists only beside the shell. Finding it here would mean that the two directories were
    // merged into one menu.
    EXPECT_EQ(run.menu.find("VFLAG.EXE"), std::string::npos) << run.menu;
    EXPECT_TRUE(suite.Ran("home", "vfind")) << vtools << run.menu;
    // VFIND is present in both places, so its name in the menu does not tell which one runs; the
    // two records do.
    EXPECT_FALSE(suite.Ran("installed", "vfind")) << vtools;
  }
}

// The programs are started through the DOS view: installed where no drive
// reaches, the shell says so and which VDRIVES would.
TEST(VshellScreenTest, InstalledProgramsOnNoDriveAreReported) {
  // Drive C covers only home, which itself holds no program, so the shell falls back to usr/lib/vt
  // and finds that no DOS path leads there.
  InstalledSuite suite;
  vt_test::ScreenSession session(suite.Tree().HostPath("usr/bin/vshell"), {},
                                 {{"VDRIVES", "C=" + suite.Tree().HostPath("home")}}, suite.Tree().HostPath("home"));
  EXPECT_EQ(session.WaitForExit(), 1) << session.Text();
  // The message names this directory twice, as the one not covered and as the value proposed for
  // D, with the existing drive C kept in front.
  const std::string installed = suite.Tree().HostPath("usr/lib/vt");
  EXPECT_NE(session.Text().find("ERROR: The suite's programs are on no drive."), std::string::npos)
      << session.Text();
  // (The screen may wrap the long line.)
  EXPECT_NE(JoinedRows(session).find(installed + " is on no drive: VDRIVES='C=" + suite.Tree().HostPath("home") +
                                     ";D=" + installed + "' would cover it."),
            std::string::npos)
      << session.Text();
  // EXIT is in every menu, even one without programs, so its absence shows that none was drawn.
  EXPECT_EQ(session.Text().find("EXIT"), std::string::npos) << session.Text();
}

TEST(VshellScreenTest, AMissingConfigurationFileEndsBeforeTheMenu) {
  Suite suite({"vfind"});
  vt_test::ScreenSession session(suite.Shell(), {},
                                 {{"VDRIVES", "C=" + suite.Tree().Root()}, {"VTOOLS", "C:\\SUITE\\NONE.CFG"}},
                                 suite.Work());
  EXPECT_EQ(session.WaitForExit(), 1);
  // The path follows the full stop without a blank, as the program prints it. The rows are joined
  // because the line may have wrapped inside the path.
  EXPECT_NE(JoinedRows(session).find("Configuration File Does Not Exist.C:\\SUITE\\NONE.CFG"), std::string::npos)
      << session.Text();
  EXPECT_EQ(session.Text().find("EXIT"), std::string::npos) << session.Text();
}

}  // namespace
