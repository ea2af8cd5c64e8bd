// Switch texts against the values the defaults and the configuration set.
#include <ostream>
#include <string>
#include <vector>

#include "lib/switches.h"
#include "tests/lib/lib_test_support.h"

namespace {

// One row of the toggle table. The flag is a pointer to member, so a single test body can read
// whichever bool of SettingsRecord the row is about.
struct ToggleCase {
  std::vector<std::string> configuration;  // lines applied before the switches
  std::vector<std::string> switches;
  bool SettingsRecord::*flag;
  bool expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing row, which
// would otherwise appear as raw bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) {
  for (const std::string& line : c.configuration) *os << line << " ";
  for (const std::string& text : c.switches) *os << "/" << text << " ";
}

class SwitchToggleTest : public LibTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(SwitchToggleTest, TogglesTheValueOfTheMoment) {
  const ToggleCase& c = GetParam();
  // These lines fix the starting values, so a row's result does not hang on the built-in defaults.
  // Subdirectories and Mono start on and the others off, which is why a single S is expected to
  // give false but a single P gives true.
  for (const char* line : {"AllDrives=No", "Transferr=NO", "Mono=YES", "non-stop=false", "Override=no",
                           "Print=No", "Question=No", "Report=No", "Subdirectories=yes", "ZPause=NO"}) {
    ApplySettingLine(line);
  }
  // The row's own lines come after the common ones to override them, and before the switches
  // because a toggle inverts the value it finds. With P=YES, Print goes No, Yes, and then the
  // switch P turns it to false.
  for (const std::string& line : c.configuration) ApplySettingLine(line);
  for (const std::string& text : c.switches) ApplySwitchText(text);
  EXPECT_EQ(Settings.*(c.flag), c.expected);
}

// Rows with a configuration line show that the switch works from the configured value: S gives
// false from the common start but true after Subdirectories=no. The row with P twice goes false,
// true, false, so a repeated switch undoes itself.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchToggleTest,
    ::testing::Values(
        ToggleCase{{}, {"S"}, &SettingsRecord::SubDirectories, false},
        ToggleCase{{"Subdirectories=no"}, {"S"}, &SettingsRecord::SubDirectories, true},
        ToggleCase{{}, {"M"}, &SettingsRecord::Mono, false},
        ToggleCase{{"MONO=NO"}, {"M"}, &SettingsRecord::Mono, true},
        ToggleCase{{}, {"P"}, &SettingsRecord::Print, true},
        ToggleCase{{}, {"P", "P"}, &SettingsRecord::Print, false},
        ToggleCase{{"P=YES"}, {"P"}, &SettingsRecord::Print, false},
        ToggleCase{{}, {"A"}, &SettingsRecord::AllDrives, true},
        ToggleCase{{}, {"N"}, &SettingsRecord::Non_Stop, true},
        ToggleCase{{"N=YES"}, {"N"}, &SettingsRecord::Non_Stop, false},
        ToggleCase{{}, {"O"}, &SettingsRecord::Override, true},
        ToggleCase{{}, {"Q"}, &SettingsRecord::Question, true},
        ToggleCase{{}, {"T"}, &SettingsRecord::Transferr, true},
        ToggleCase{{"T=YES"}, {"T"}, &SettingsRecord::Transferr, false},
        // Z is not a toggle.
        ToggleCase{{}, {"Z", "Z"}, &SettingsRecord::ZPause, true},
        ToggleCase{{"Z=YES"}, {"Z"}, &SettingsRecord::ZPause, true},
        // The rest of the text after the letter is not read.
        ToggleCase{{}, {"PRINT"}, &SettingsRecord::Print, true}));

// X empties the list, also when it is already empty, and later E switches fill it again. A bare E
// has no value to take, so its own text becomes the entry.
TEST_F(LibTest, ExclusionSwitchesInOrder) {
  ApplySwitchText("E=C:\\TEMP");
  ApplySwitchText("X");
  EXPECT_EQ(ExcludeList.count, 0);
  ApplySwitchText("X");
  ApplySwitchText("E=C:\\TEMP");
  ApplySwitchText("E");
  // This has to be an assertion that stops the test, since the next lines index two entries.
  ASSERT_EQ(ExcludeList.count, 2);
  EXPECT_EQ(ExcludeList.entries[0], "C:\\TEMP");
  EXPECT_EQ(ExcludeList.entries[1], "E");
}

// Setting and clearing are separate flags, so +R leaves clearReadOnly false, and a later switch
// does not take back an earlier one. +RH asks for read-only alone: the H is ignored, and setHidden
// stays false.
TEST_F(LibTest, AttributeRequestsStaySetAndReadOnlyTheSecondCharacter) {
  ApplySwitchText("+R");
  ApplySwitchText("-H");
  ApplySwitchText("+RH");
  ApplySwitchText("-S");
  ApplySwitchText("+A");
  const AttributeChangeRequests& r = Settings.changes;
  EXPECT_TRUE(r.setReadOnly);
  EXPECT_FALSE(r.setHidden);
  EXPECT_TRUE(r.setArchive);
  EXPECT_FALSE(r.setSystem);
  EXPECT_FALSE(r.clearReadOnly);
  EXPECT_TRUE(r.clearHidden);
  EXPECT_FALSE(r.clearArchive);
  EXPECT_TRUE(r.clearSystem);
}

// The message is expected on one row and the shown text on the row below it, after seven blanks.
struct BadSwitchCase {
  const char* text;
  const char* message;
  const char* shown;
};

void PrintTo(const BadSwitchCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BadSwitchTest : public LibTest, public ::testing::WithParamInterface<BadSwitchCase> {};

TEST_P(BadSwitchTest, EndsWithTheMessageAndTheOffendingText) {
  const BadSwitchCase& c = GetParam();
  EXPECT_EQ(EndCodeOf([&] { ApplySwitchText(c.text); }), 1);
  int row = RowStartingWith(c.message);
  // Without a row found, the checks below would read rows that have nothing to do with the
  // message.
  ASSERT_GT(row, 0) << c.text;
  // Two kinds of check work together: the prefix check pins the column where the text starts, and
  // the trimmed comparison rules out anything extra after it.
  EXPECT_EQ(TrimmedRow(row), Trimmed(c.message));
  EXPECT_TRUE(RowBeginsWith(row, c.message));
  EXPECT_TRUE(RowBeginsWith(row + 1, std::string("       ") + c.shown));
  EXPECT_EQ(TrimmedRow(row + 1), Trimmed(std::string("       ") + c.shown));
}

// Switch texts arrive without their slash, so in /P the slash itself is taken as the unknown
// letter. For attributes the sign is left out of what is shown: +Q shows Q, and a lone sign shows
// an empty row.
INSTANTIATE_TEST_SUITE_P(
    Switches, BadSwitchTest,
    ::testing::Values(BadSwitchCase{"K", "ERROR: Invalid command line option", "K"},
                      BadSwitchCase{"/P", "ERROR: Invalid command line option", "/P"},
                      BadSwitchCase{"", "ERROR: Invalid command line option", ""},
                      BadSwitchCase{"+Q", "ERROR: Invalid file attribute ", "Q"},
                      BadSwitchCase{"-", "ERROR: Invalid file attribute ", ""},
                      BadSwitchCase{"+", "ERROR: Invalid file attribute ", ""}));

TEST_F(LibTest, ReportSwitchOpensWhenOffAndOnlyClosesWhenOn) {
  ApplySwitchText("R=C:\\OUT.TXT");
  EXPECT_TRUE(Settings.Report);
  EXPECT_TRUE(driveC_.Exists("out.txt"));
  // The report is on at this point, so the switch turns it off and its file name goes unused.
  ApplySwitchText("R=C:\\SECOND.TXT");
  EXPECT_FALSE(Settings.Report);
  EXPECT_FALSE(driveC_.Exists("second.txt"));
  // A bare R names a report file called R in the current directory; its
  // path is kept in canonical form.
  ApplySwitchText("R");
  EXPECT_TRUE(Settings.Report);
  EXPECT_EQ(ReportPath, "C:\\WORK\\R");
  // The bare R left the report open again, so it is closed before the file is looked for.
  CloseReportFile();
  EXPECT_TRUE(driveC_.Exists("WORK/r"));
}

}  // namespace
