// Host names that are no valid UTF-8 or hold characters DOS does not allow in
// names (control characters and escape sequences among them): each is listed
// under its alias, found and kept or deleted by it, and its bytes never reach
// the terminal, the output or the report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/screen.h"

namespace {

using faults::Contains;
using faults::HasLine;

// One row of the table below: the bytes a file is created with on the host, and the 8.3 alias the
// programs must use in their place. The label only identifies the row in messages.
struct NameCase {
  const char* label;
  std::string hostName;
  std::string alias;
};

// googletest finds this by overload lookup; without it a failing row would be printed as a dump of
// the struct's bytes instead of its label.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

// Written raw, the line feed would end the line after `q`, and the rest would read as an indented
// location line of its own.
const std::string kForgedLocation = "q\n    C:\\FAKE\\PLACE.TXT";
// Written raw, the carriage return would take the cursor back to the start of the line, and
// INNOCENT.TXT would cover what stood there.
const std::string kReturnOverTheName = "r\rINNOCENT.TXT";
// The four backspaces step back over the four letters of `evil`, so a terminal would end up
// showing only good.txt.
const std::string kBackspacesOverTheName = "evil\b\b\b\bgood.txt";

// Valid UTF-8, and no control character but the line end.
bool CleanText(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    // Where plain char is signed, bytes from 0x80 up are negative and would pass the `c < 0x80`
    // test as ASCII; hence the cast.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte or 0xFF in this place fits no pattern and gets 0, which the next line
    // refuses.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Also refuses a sequence cut off by the end of the text, so the loop below cannot index past
    // it.
    if (length == 0 || i + length > text.size()) return false;
    for (int k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    // Tab, carriage return, escape and DEL all fail here; only the line feed passes.
    if (length == 1 && ((c < 0x20 && c != '\n') || c == 0x7f)) return false;
    // C1 controls (U+0080 to U+009F) are control characters too.
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// Each test gets a fresh tree whose directory w holds exactly two files, the hostile one and
// keep.txt. The totals of 2 and 1 expected below rest on that.
class HostileNames : public ::testing::TestWithParam<NameCase> {
 protected:
  HostileNames() { tree_.TextFile("w/" + GetParam().hostName, "hostile").TextFile("w/keep.txt", "keep"); }

  // Runs a program from the root of drive C and makes the checks common to these runs: in time,
  // exit code 0, nothing on standard error, clean output. They are EXPECTs, so the caller still
  // gets the result and goes on with its own checks.
  vt_test::RunResult RunIn(const char* program, std::vector<std::string> arguments) {
    vt_test::RunResult result = faults::RunOn(program, "C=" + tree_.Root(), tree_.Root(), arguments);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(CleanText(result.output)) << result.output;
    return result;
  }

  // The start of a listing line: four spaces and the name padded to 18 columns, 22 in all.
  // KEEP.TXT gets ten spaces of padding. The name must not be longer than 18, or the unsigned
  // subtraction wraps; an 8.3 name has at most 12.
  static std::string EntryStart(const std::string& name) { return "    " + name + std::string(18 - name.size(), ' '); }

  vt_test::FixtureTree tree_;
};

TEST_P(HostileNames, AreListedUnderTheirAliasInTheOutputAndTheReport) {
  // The report goes to the root, outside the searched directory W, so it cannot add to the count
  // of matching files.
  vt_test::RunResult result = RunIn("vfind", {"C:\\W\\*.*", "/N", "/R=C:\\REPORT.TXT"});
  // The leading line feed ties the match to the start of a line, and the attributes must follow
  // the padded name directly, so a longer or shifted name fails.
  EXPECT_TRUE(Contains(result.output, "\n" + EntryStart(GetParam().alias) + "-----A")) << result.output;
  EXPECT_TRUE(HasLine(result.output, "Total number of matching files:                2")) << result.output;
  const std::string report = tree_.Read("report.txt");
  EXPECT_TRUE(CleanText(report)) << report;
  EXPECT_TRUE(Contains(report, "\n    " + GetParam().alias + " ")) << report;
}

TEST_P(HostileNames, AreFoundByTheirAlias) {
  vt_test::RunResult result = RunIn("vfind", {"C:\\W\\" + GetParam().alias, "/N"});
  EXPECT_TRUE(HasLine(result.output, "Total number of matching files:                1")) << result.output;
  EXPECT_TRUE(Contains(result.output, "\n" + EntryStart(GetParam().alias))) << result.output;
}

TEST_P(HostileNames, AreKeptByTheirAliasAndDeletedOtherwise) {
  // Kept by its alias: the other file goes.
  vt_test::RunResult result = RunIn("vdelbut", {"C:\\W\\" + GetParam().alias, "/N"});
  EXPECT_TRUE(Contains(result.output, EntryStart("KEEP.TXT"))) << result.output;
  EXPECT_FALSE(tree_.Exists("w/keep.txt"));
  ASSERT_TRUE(tree_.Exists("w/" + GetParam().hostName));
  EXPECT_EQ(tree_.Read("w/" + GetParam().hostName), "hostile");

  // Not kept: it goes, under its alias.
  tree_.TextFile("w/keep.txt", "keep");
  // The roles are swapped: keep.txt, deleted by the first run and written anew above, is now the
  // one named, and the hostile file is the one to go.
  result = RunIn("vdelbut", {"C:\\W\\KEEP.TXT", "/N"});
  const std::string line = EntryStart(GetParam().alias);
  EXPECT_TRUE(Contains(result.output, line)) << result.output;
  EXPECT_TRUE(Contains(result.output.substr(result.output.find(line)), "  Deleted\n")) << result.output;
  EXPECT_FALSE(tree_.Exists("w/" + GetParam().hostName));
  EXPECT_TRUE(tree_.Exists("w/keep.txt"));
}

TEST_P(HostileNames, NeverReachTheTerminal) {
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"C:\\W\\*.*", "/N"}, {{"VDRIVES", "C=" + tree_.Root()}},
                                 tree_.Root());
  EXPECT_EQ(session.WaitForExit(), 0) << session.Text();
  // The host name's bytes were never sent; the rows stand where the listing
  // put them: the heading, the two entries in order, the totals after them.
  EXPECT_FALSE(Contains(session.RawOutput(), GetParam().hostName));
  const std::string alias = GetParam().alias;
  // The entries are expected in byte order of their names. `_` (0x5F) sorts after `K` (0x4B), so
  // _~1.TXT stands below KEEP.TXT, while BAD_~1.TXT stands above it.
  const bool aliasFirst = alias < "KEEP.TXT";
  // Screen rows count from 1, so 0 means that no heading was found; the ASSERT then stops before
  // rows are worked out from it.
  int headingRow = 0;
  for (int row = 1; row <= 25; ++row)
    if (session.Row(row).rfind("C:\\W\\ ", 0) == 0) headingRow = row;
  ASSERT_GT(headingRow, 0) << session.Text();
  EXPECT_EQ(session.Row(headingRow + (aliasFirst ? 1 : 2)).substr(0, 22), EntryStart(alias)) << session.Text();
  EXPECT_EQ(session.Row(headingRow + (aliasFirst ? 2 : 1)).substr(0, 22), EntryStart("KEEP.TXT")) << session.Text();
  EXPECT_TRUE(Contains(session.Text(), "Total number of matching files:                2")) << session.Text();
  EXPECT_TRUE(session.TerminalInNormalMode());
}

// Bytes that cannot stand in a DOS name become `_`, spaces are dropped, and at most six characters
// stay before `~1`: semi;colon gives SEMI_C~1. A whole UTF-8 character gives one `_`, however many
// bytes it has. Literals such as "\x9b" "31m.txt" are split because a hex escape would otherwise
// swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(NameCase{"InvalidByte", "bad\xff.txt", "BAD_~1.TXT"},
                      NameCase{"LoneLeadByte", "\xc3(.txt", "_(~1.TXT"},
                      NameCase{"EightBitCsi", "\x9b" "31m.txt", "_31M~1.TXT"},
                      NameCase{"Utf8C1Csi", "\xc2\x9b" "31m.txt", "_31M~1.TXT"},
                      NameCase{"OutsideCodePage437", "\xe6\x97\xa5.txt", "_~1.TXT"},
                      NameCase{"Brackets", "a[b].txt", "A_B_~1.TXT"},
                      NameCase{"SemicolonNoExtension", "semi;colon", "SEMI_C~1"},
                      NameCase{"PlusAndEquals", "plus+eq=.c", "PLUS_E~1.C"},
                      NameCase{"Tab", "tab\tx.txt", "TAB_X~1.TXT"},
                      NameCase{"EscapeSequence", "esc\x1b[2J.txt", "ESC__2~1.TXT"},
                      NameCase{"LineFeed", "new\nline.txt", "NEW_LI~1.TXT"},
                      NameCase{"CarriageReturn", "cr\rname", "CR_NAM~1"},
                      NameCase{"Bell", "bell\x07", "BELL_~1"},
                      NameCase{"Backspaces", "abc\b\b\bxyz.txt", "ABC___~1.TXT"},
                      NameCase{"ForgedLocationLine", kForgedLocation, "Q_C__F~1.TXT"},
                      NameCase{"ReturnOverTheName", kReturnOverTheName, "R_INNO~1.TXT"},
                      NameCase{"BackspacesOverTheName", kBackspacesOverTheName, "EVIL__~1.TXT"}));

// Names that would forge what a listing shows, were their control bytes
// written: each is shown with `_` for them, in every program.
struct ForgingName {
  const char* label;
  std::string hostName;
  std::string alias;
  std::string shown;  // VDUPS's line for its group
};

void PrintTo(const ForgingName& c, std::ostream* os) { *os << c.label; }

class ForgingNames : public ::testing::TestWithParam<ForgingName> {
 protected:
  // The copies in a and b hold "old" and the one in src holds "new", so the VREP test can tell
  // from the content alone that both copies were replaced.
  ForgingNames() {
    tree_.TextFile("a/" + GetParam().hostName, "old").TextFile("b/" + GetParam().hostName, "old");
    tree_.TextFile("src/" + GetParam().hostName, "new");
  }
  vt_test::FixtureTree tree_;
};

TEST_P(ForgingNames, VdupsShowsTheirGroupWithoutTheirControlBytes) {
  vt_test::RunResult result =
      faults::RunOn("vdups", "C=" + tree_.Root(), tree_.Root(), {"C:\\", "/N", "/R=C:\\REPORT.TXT"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_TRUE(CleanText(result.output)) << result.output;
  EXPECT_TRUE(HasLine(result.output, GetParam().shown)) << result.output;
  // This is the line that kForgedLocation would produce if its line feed were written through; no
  // row may show it.
  EXPECT_FALSE(HasLine(result.output, "    C:\\FAKE\\PLACE.TXT")) << result.output;
  const std::string report = tree_.Read("report.txt");
  EXPECT_TRUE(CleanText(report)) << report;
  EXPECT_TRUE(HasLine(report, GetParam().shown)) << report;
  EXPECT_TRUE(Contains(report, "\n    C:\\A\\" + GetParam().alias + " ")) << report;
}

TEST_P(ForgingNames, VdupsNeverSendsTheirBytesToTheTerminal) {
  vt_test::ScreenSession session(vt_test::ProgramPath("vdups"), {"C:\\", "/N"}, {{"VDRIVES", "C=" + tree_.Root()}},
                                 tree_.Root());
  EXPECT_EQ(session.WaitForExit(), 0) << session.Text();
  EXPECT_FALSE(Contains(session.RawOutput(), GetParam().hostName));
  // Searched again without the first letter: a program that wrote the name in capitals would send
  // `Q` for `q` and slip past the check above, but the rest of the two forged names is in capitals
  // already and would still match.
  EXPECT_FALSE(Contains(session.RawOutput(), GetParam().hostName.substr(1)));
  EXPECT_TRUE(Contains(session.Text(), GetParam().shown)) << session.Text();
  EXPECT_TRUE(session.TerminalInNormalMode());
}

TEST_P(ForgingNames, VrepReplacesTheirCopiesWithoutShowingTheirBytes) {
  vt_test::RunResult result =
      faults::RunOn("vrep", "C=" + tree_.Root(), tree_.Root(), {"C:\\SRC\\" + GetParam().alias, "/N"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_TRUE(CleanText(result.output)) << result.output;
  EXPECT_TRUE(HasLine(result.output, "C:\\A\\" + GetParam().alias)) << result.output;
  // Read by the host name: the copies must have kept their names on the host, though VREP was
  // given the alias and shows it.
  EXPECT_EQ(tree_.Read("a/" + GetParam().hostName), "new");
  EXPECT_EQ(tree_.Read("b/" + GetParam().hostName), "new");
}

// `shown` is the full name in capitals with `_` for the control bytes and its spaces kept, unlike
// the alias, which drops them and is cut short.
INSTANTIATE_TEST_SUITE_P(
    Names, ForgingNames,
    ::testing::Values(ForgingName{"ForgedLocationLine", kForgedLocation, "Q_C__F~1.TXT", "Q_    C:\\FAKE\\PLACE.TXT"},
                      ForgingName{"ReturnOverTheName", kReturnOverTheName, "R_INNO~1.TXT", "R_INNOCENT.TXT"},
                      ForgingName{"BackspacesOverTheName", kBackspacesOverTheName, "EVIL__~1.TXT", "EVIL____GOOD.TXT"},
                      // The glyph whose code is a line feed: a character of
                      // the code page, shown as `_` all the same.
                      ForgingName{"GlyphOfALineFeed", "ab\xe2\x97\x99" "cd.txt", "AB_CD~1.TXT", "AB_CD.TXT"}));

// An executable without a dot keeps the .EXE that the DOS view gives it when
// its name needs an alias.
TEST(HostileExecutableNames, AreListedByVdirrunAsExe) {
  vt_test::FixtureTree tree;
  // Mode 0755 makes the files executable, which is what earns a name without a dot its .EXE.
  for (const char* name : {"bad\xffname", "esc\x1b[2Jrun", "semi;run"}) tree.File(std::string("w/") + name, 2, 0755);
  vt_test::RunResult result = faults::RunOn("vdirrun", "C=" + tree.Root(), tree.Root(), {"C:\\W", "/N"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_TRUE(CleanText(result.output)) << result.output;
  for (const char* alias : {"BAD_NA~1.EXE", "ESC__2~1.EXE", "SEMI_R~1.EXE"})
    EXPECT_TRUE(Contains(result.output, "\n    " + std::string(alias) + "      -----A")) << alias << "\n" << result.output;
  EXPECT_TRUE(HasLine(result.output, "Total number of matching files:                3")) << result.output;
}

}  // namespace
