// Setting lines, paths, the environment rule and the exclusion list.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "lib/settings.h"
#include "tests/lib/lib_test_support.h"

namespace {

// The platform's waits, counted instead of waited for while a test asks:
// whether a program waits is seen without a clock.
bool CountingWaits = false;
// Grows while CountingWaits is set; a test puts it back to 0 before it starts counting.
int WaitsCounted = 0;

}  // namespace

// This definition takes the place of the C library's function for the whole test program. It needs
// C linkage, or its name would not match the one callers link to.
extern "C" int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (CountingWaits) {
    ++WaitsCounted;
    // 0 tells the caller that the full time has passed, so `remaining` need not be filled in.
    return 0;
  }
  // Goes to the kernel directly, since calling nanosleep by name would come back here without end.
  // syscall returns -1 and sets errno on failure, as callers of nanosleep expect.
  return static_cast<int>(::syscall(SYS_nanosleep, request, remaining));
}

namespace {

struct FlagCase {
  const char* line;
  // A pointer to member lets one test body set and read whichever switch the case is about.
  bool SettingsRecord::*flag;
  // Chosen as the opposite of `after` in the cases below, so that a line which changes nothing
  // fails the test.
  bool before;
  bool after;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class SettingLineTest : public LibTest, public ::testing::WithParamInterface<FlagCase> {};

// The text after the first "=" is the value and is compared whole, without regard to case.
// "Mono=YES=YES" has the value "YES=YES" and "Mono= YES" keeps its blank, so both clear the switch
// instead of setting it.
TEST_P(SettingLineTest, FirstLetterSelectsAndOnlyYesSets) {
  const FlagCase& c = GetParam();
  Settings.*(c.flag) = c.before;
  ApplySettingLine(c.line);
  EXPECT_EQ(Settings.*(c.flag), c.after) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingLineTest,
    ::testing::Values(
        FlagCase{"mono=yes", &SettingsRecord::Mono, false, true},
        FlagCase{"MONO=YES", &SettingsRecord::Mono, false, true},
        FlagCase{"Mxx=Yes", &SettingsRecord::Mono, false, true},
        FlagCase{"M=yEs", &SettingsRecord::Mono, false, true},
        FlagCase{"Mono=Y", &SettingsRecord::Mono, true, false},
        FlagCase{"Mono = YES", &SettingsRecord::Mono, true, false},
        FlagCase{"Mono=YES ", &SettingsRecord::Mono, true, false},
        FlagCase{"Mono= YES", &SettingsRecord::Mono, true, false},
        FlagCase{"Mono=TRUE", &SettingsRecord::Mono, true, false},
        FlagCase{"Mono=", &SettingsRecord::Mono, true, false},
        // Without "=" the whole line is the value.
        FlagCase{"MONO", &SettingsRecord::Mono, true, false},
        FlagCase{"Mono=YES=YES", &SettingsRecord::Mono, true, false},
        FlagCase{"SubDirectories=YES", &SettingsRecord::SubDirectories, false, true},
        FlagCase{"Subdirectories=YES", &SettingsRecord::SubDirectories, false, true},
        FlagCase{"S=YES", &SettingsRecord::SubDirectories, false, true},
        FlagCase{"Sxyz=YES", &SettingsRecord::SubDirectories, false, true},
        FlagCase{"Subdirectories=no", &SettingsRecord::SubDirectories, true, false},
        FlagCase{"AllDrives=Yes", &SettingsRecord::AllDrives, false, true},
        FlagCase{"non-stop=false", &SettingsRecord::Non_Stop, true, false},
        FlagCase{"Non_Stop=yes", &SettingsRecord::Non_Stop, false, true},
        FlagCase{"Override=yes", &SettingsRecord::Override, false, true},
        FlagCase{"P=Yes", &SettingsRecord::Print, false, true},
        FlagCase{"Question=Yes", &SettingsRecord::Question, false, true},
        FlagCase{"Transferr=YES", &SettingsRecord::Transferr, false, true},
        FlagCase{"Zpause=YES", &SettingsRecord::ZPause, false, true},
        FlagCase{"ZPause=NO", &SettingsRecord::ZPause, true, false},
        FlagCase{"Report=No", &SettingsRecord::Report, true, false},
        FlagCase{"Report=", &SettingsRecord::Report, true, false}));

// The lines here begin with a character that selects no setting. Applying one ends the run, so a
// mistyped configuration line is not passed over.
class InvalidSettingLineTest : public LibTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidSettingLineTest, EndsWithInvalidSwitchAndTheLineInUpperCase) {
  std::string line = GetParam();
  EXPECT_EQ(EndCodeOf([&] { ApplySettingLine(line); }), 1);
  int row = RowStartingWith("ERROR: Invalid Switch");
  ASSERT_GT(row, 0);
  std::string upper = line;
  // Works in place, so the line as given stays in `line` and the copy becomes the expected text.
  UpperCaseText(upper);
  // Compared with its blanks, because the line of three blanks would leave nothing to compare
  // after trimming.
  EXPECT_TRUE(RowBeginsWith(row + 1, "       " + upper));
}

// The first character decides even when it is a blank: " Mono=YES" is refused although "Mono=YES"
// is valid. "#" and ";" do not start a comment either.
INSTANTIATE_TEST_SUITE_P(Lines, InvalidSettingLineTest,
                         ::testing::Values(" Mono=YES", "   ", "1=X", "#comment", "; mono=yes",
                                           "bogus=yes", "Use=x"));

// Exclusions are stored in upper case but otherwise as typed. The two spellings of C:\TEMP differ
// by the final backslash and take two of the places. "X=NO" and "E=CLEAR STACK" both empty the
// list.
TEST_F(LibTest, ExclusionLinesAddAndClear) {
  ApplySettingLine("E=C:\\TEMP");
  ApplySettingLine("Exclude=c:\\temp\\");
  ASSERT_EQ(ExcludeList.count, 2);
  EXPECT_EQ(ExcludeList.entries[0], "C:\\TEMP");
  EXPECT_EQ(ExcludeList.entries[1], "C:\\TEMP\\");
  ApplySettingLine("X=NO");
  EXPECT_EQ(ExcludeList.count, 0);
  ApplySettingLine("E=\\A");
  ApplySettingLine("E=CLEAR STACK");
  EXPECT_EQ(ExcludeList.count, 0);
}

// The second after each exclusion over the tenth is for someone reading the
// screen. Where the screen is a file nobody is, and 26 exclusions must not
// hold a script for 16 seconds.
TEST_F(LibTest, LineModeDoesNotWaitAfterAnExclusionOverTheTenth) {
  // Fills the ten places first, so that the 16 lines of the second loop are the ones over the
  // limit.
  for (int i = 0; i < 10; ++i) ApplySettingLine("E=\\D" + std::to_string(i));
  ::testing::internal::CaptureStderr();
  WaitsCounted = 0;
  // Counting is switched on just around the calls under test; outside them nanosleep really waits.
  CountingWaits = true;
  for (int i = 10; i < 26; ++i) ApplySettingLine("E=\\D" + std::to_string(i));
  CountingWaits = false;
  // Ends the capture too; standard error is the terminal's or the caller's again from here on.
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(WaitsCounted, 0);
  EXPECT_EQ(ExcludeList.count, 10);
  // Each dropped exclusion is still told.
  EXPECT_NE(warnings.find("Exclusion Skipped:\\D25\n"), std::string::npos) << warnings;
}

TEST_F(LibTest, EleventhExclusionWarnsAndIsDropped) {
  for (int i = 0; i < 10; ++i) ApplySettingLine("E=\\D" + std::to_string(i));
  // The screen here is no terminal: the warning goes to standard error too.
  ::testing::internal::CaptureStderr();
  ApplySettingLine("E=\\ELEVEN");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WARNING: Directory not excluded : Only 10 excludes allowed.\nExclusion Skipped:\\ELEVEN\n");
  EXPECT_EQ(ExcludeList.count, 10);
  // The dropped exclusion does not push out an earlier one: the tenth place still holds the tenth
  // line.
  EXPECT_EQ(ExcludeList.entries[9], "\\D9");
  int row = RowStartingWith("WARNING: Directory not excluded : Only 10 excludes allowed.");
  ASSERT_GT(row, 0);
  EXPECT_EQ(TrimmedRow(row + 2), "Exclusion Skipped:\\ELEVEN");
  EXPECT_EQ(TrimmedRow(row + 5), "Execution Continues.");
  // The warning takes part in paging: its rows are added to LineCount like other output.
  EXPECT_EQ(LineCount, 8);

  // Clearing makes room again, and the next exclusion lands in the first place instead of being
  // dropped.
  ApplySettingLine("X");
  ApplySettingLine("E=\\AFTER");
  ASSERT_EQ(ExcludeList.count, 1);
  EXPECT_EQ(ExcludeList.entries[0], "\\AFTER");
}

// As the DOS view upper-cases names: the accented letters that have both
// forms in code page 437 too (ü 0x81 is Ü 0x9A), every other code stays.
TEST_F(LibTest, UpperCaseTextUpperCasesAsTheDosViewDoes) {
  // The blank after \xa0 is needed: a hex escape takes in the hex digits that follow it, so the
  // "c" of the path would otherwise become part of the character.
  std::string text = "az AZ 09 \x81\x82\x84\x86\x87\x91\x94\xa4 \xe9\xa0 c:\\temp";
  UpperCaseText(text);
  EXPECT_EQ(text, "AZ AZ 09 \x9a\x90\x8e\x8f\x80\x92\x99\xa5 \xe9\xa0 C:\\TEMP");
}

// One list of entries in the "NAME=value" form of the environment and the lookup made in it.
struct EnvironmentCase {
  std::vector<std::string> entries;
  // Includes the "=", which keeps VTOOLSX=A from matching VTOOLS.
  const char* key;
  // The whole entry, name included, or an empty string when nothing matches.
  const char* expected;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.key << " -> " << c.expected; }

// Needs no drives or screen, unlike LibTest: LastEntryNamed works on the list it is given, so the
// real environment plays no part.
class EnvironmentRuleTest : public ::testing::TestWithParam<EnvironmentCase> {};

// An entry matches when it begins with the key, in the same case. "OLDVTOOLS=B" and
// "X=VTOOLS=C:\X.CFG" contain the key further in and are passed over, as is the lower-case
// "vtools=".
TEST_P(EnvironmentRuleTest, TheLastEntryOfThatWholeNameWins) {
  const EnvironmentCase& c = GetParam();
  EXPECT_EQ(LastEntryNamed(c.entries, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EnvironmentRuleTest,
    ::testing::Values(
        EnvironmentCase{{"VTOOLS=A", "OLDVTOOLS=B"}, "VTOOLS=", "VTOOLS=A"},
        EnvironmentCase{{"OLDVTOOLS=B", "VTOOLS=A"}, "VTOOLS=", "VTOOLS=A"},
        EnvironmentCase{{"MYCOMSPEC=/bin/evil", "COMSPEC=/bin/sh"}, "COMSPEC=", "COMSPEC=/bin/sh"},
        EnvironmentCase{{"COMSPEC=/bin/sh", "MYCOMSPEC=/bin/evil"}, "COMSPEC=", "COMSPEC=/bin/sh"},
        EnvironmentCase{{"VTOOLSX=A"}, "VTOOLS=", ""},
        EnvironmentCase{{"PATH=/bin", "HOME=/root"}, "VTOOLS=", ""},
        EnvironmentCase{{"vtools=C:\\X.CFG"}, "VTOOLS=", ""},
        EnvironmentCase{{"X=VTOOLS=C:\\X.CFG"}, "VTOOLS=", ""},
        EnvironmentCase{{}, "COMSPEC=", ""}));

// A path as typed and the three parts expected from it; drive and directory are filled in from the
// current ones where the path leaves them out.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* name;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

// Built on LibTest because relative paths are resolved against its mapped drives and current
// directory.
class SplitPathTest : public LibTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitPathTest, GivesDriveAbsoluteDirectoryAndName) {
  const SplitCase& c = GetParam();
  PathParts parts = SplitPath(c.path);
  EXPECT_EQ(parts.drive, c.drive) << c.path;
  EXPECT_EQ(parts.directory, c.directory) << c.path;
  EXPECT_EQ(parts.name, c.name) << c.path;
}

// C:\WORK is current; drive D stands at its root.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathTest,
    ::testing::Values(SplitCase{"C:\\DOS\\*.COM", "C:", "\\DOS", "*.COM"},
                      SplitCase{"*.BAT", "C:", "\\WORK", "*.BAT"},
                      SplitCase{"SUB\\X.TXT", "C:", "\\WORK\\SUB", "X.TXT"},
                      SplitCase{"C:\\", "C:", "\\", ""},
                      SplitCase{"C:DOS", "C:", "\\WORK", "DOS"},
                      SplitCase{"", "C:", "\\WORK", ""},
                      SplitCase{"\\", "C:", "\\", ""},
                      SplitCase{"C:\\DOS\\UTIL\\", "C:", "\\DOS\\UTIL", ""},
                      SplitCase{"a:\\temp", "A:", "\\", "TEMP"},
                      SplitCase{"d:", "D:", "\\", ""},
                      SplitCase{"D:SUB\\*.*", "D:", "\\SUB", "*.*"},
                      SplitCase{"..\\X", "C:", "\\", "X"},
                      SplitCase{"..\\work\\.\\sub\\X", "C:", "\\WORK\\SUB", "X"},
                      SplitCase{"C:\\DOS\\..\\..\\TEMP\\*.*", "C:", "\\TEMP", "*.*"},
                      SplitCase{"sub\\deeper\\", "C:", "\\WORK\\SUB\\DEEPER", ""},
                      // An unmapped drive is split like any other; changing
                      // into it is what reports it.
                      SplitCase{"F:X", "F:", "\\", "X"}));

// The directory part is given with the DOS names a listing shows, so that
// headings, walked paths and exclusions meet in one form.
TEST_F(LibTest, SplitPathGivesTheDirectoryWithItsDosNames) {
  // Both names are too long for DOS, so both get a short form: six characters without the blanks
  // and then ~1, as in LONGDI~1.
  driveC_.Directory("Long Dir Name/inner long name");
  // The first part is given in its long form and the second in its short one; either way the
  // directory is found and shown short.
  PathParts parts = SplitPath("C:\\long dir name\\INNERL~1\\*.TXT");
  EXPECT_EQ(parts.directory, "\\LONGDI~1\\INNERL~1");
  EXPECT_EQ(parts.name, "*.TXT");
  // MISSING does not exist and stays as typed, while the existing directories before it still get
  // their DOS names.
  parts = SplitPath("\\LONGDI~1\\Inner Long Name\\MISSING\\X");
  EXPECT_EQ(parts.directory, "\\LONGDI~1\\INNERL~1\\MISSING");
  // CanonicalPath gives the whole path in this form, last part included, and drops the ".".
  EXPECT_EQ(CanonicalPath("C:\\Long Dir Name\\."), "C:\\LONGDI~1");
  // A slash is refused later as a switch character, so it stays as typed.
  EXPECT_EQ(SplitPath("C:\\LONG DIR NAME/S\\*.*").directory, "\\LONG DIR NAME/S");
}

// Nine characters are added a round, so the directory ends at 45 * 9 = 405. It does not exist on
// the drive, which splitting does not require.
TEST_F(LibTest, SplitPathKeepsPathsLongerThan255Characters) {
  std::string directory;
  while (directory.size() < 400) directory += "\\ABCDEFGH";
  PathParts parts = SplitPath("C:" + directory + "\\FILE.TXT");
  EXPECT_EQ(parts.directory, directory);
  EXPECT_EQ(parts.name, "FILE.TXT");
}

// The path given and the part of it that the error repeats below its message.
struct InvalidDriveCase {
  const char* path;
  const char* shown;
};

void PrintTo(const InvalidDriveCase& c, std::ostream* os) { *os << c.path; }

class InvalidDriveTest : public LibTest, public ::testing::WithParamInterface<InvalidDriveCase> {};

// Having no mapping is not what ends the run: SplitPathTest splits F:X, whose drive is not mapped
// either. Drive letters such as G and Z end it.
TEST_P(InvalidDriveTest, EndsWithInvalidDriveReference) {
  const InvalidDriveCase& c = GetParam();
  EXPECT_EQ(EndCodeOf([&] { SplitPath(c.path); }), 1);
  int row = RowStartingWith("ERROR: Invalid Drive Reference.");
  ASSERT_GT(row, 0) << c.path;
  // The two checks complement each other: this one holds the seven leading blanks even when
  // nothing is shown, the next one that no further text follows.
  EXPECT_TRUE(RowBeginsWith(row + 1, std::string("       ") + c.shown)) << c.path;
  EXPECT_EQ(TrimmedRow(row + 1), Trimmed(std::string("       ") + c.shown)) << c.path;
}

// A single character before the colon is taken off as the drive, even the digit in "1:\X". Where
// the colon is not the second character, as in "AB:X", the whole text is shown.
INSTANTIATE_TEST_SUITE_P(Paths, InvalidDriveTest,
                         ::testing::Values(InvalidDriveCase{"G:\\X", "\\X"},
                                           InvalidDriveCase{"g:\\x", "\\X"},
                                           InvalidDriveCase{"Z:", ""},
                                           InvalidDriveCase{"1:\\X", "\\X"},
                                           InvalidDriveCase{"AB:X", "AB:X"},
                                           InvalidDriveCase{"\\DIR\\C:X", "\\DIR\\C:X"}));

// Paths on both drives are looked up, and afterwards each drive must still stand where it stood,
// since later relative paths depend on it.
TEST_F(LibTest, DirectoryExistsChangesNoDrivesCurrentDirectory) {
  EXPECT_TRUE(DirectoryExists("C:\\DOS\\UTIL"));
  EXPECT_TRUE(DirectoryExists("D:\\SUB"));
  // Without a backslash the path starts at drive D's own current directory, which is the root.
  EXPECT_TRUE(DirectoryExists("D:SUB"));
  EXPECT_TRUE(DirectoryExists("D:"));
  EXPECT_FALSE(DirectoryExists("C:\\NOPE"));
  // An unmapped drive gives false here; it does not end the run.
  EXPECT_FALSE(DirectoryExists("E:\\"));
  // Drives count from 1 for A, so 3 is C and 4 is D. CurrentDirectory takes 0 for the current
  // drive.
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\WORK");
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\");
}

TEST_F(LibTest, FileExistsIsFalseForADirectory) {
  driveC_.TextFile("WORK/CFG.TXT", "M=YES\n");
  EXPECT_TRUE(FileExists("C:\\WORK\\CFG.TXT"));
  // A bare name in lower case is looked for in the current directory, C:\WORK.
  EXPECT_TRUE(FileExists("cfg.txt"));
  EXPECT_FALSE(FileExists("C:\\WORK"));
  EXPECT_FALSE(FileExists("C:\\NOPE.TXT"));
}

// Starts the run as the shell would with these parameters.
void StartWith(std::vector<std::string> parameters) {
  // Holds pointers into `program` and `parameters`, so neither may change or go away before
  // StartProgram has been called.
  std::vector<char*> argv;
  std::string program = "lib_tests";
  argv.push_back(program.data());
  for (std::string& p : parameters) argv.push_back(p.data());
  // Ends the list as C expects of argv; it is not part of the count passed below.
  argv.push_back(nullptr);
  // One more than the parameters, for the program name in front.
  dos::StartProgram(static_cast<int>(parameters.size()) + 1, argv.data());
}

// Adds control over VTOOLS, the variable that names the configuration file, to the common fixture.
class InitSettingsTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    // A value from the environment the tests are started in would otherwise bring a configuration
    // file of its own into these tests.
    unsetenv("VTOOLS");
  }
  void TearDown() override {
    // Several tests set VTOOLS for the whole process, so it is removed before the next test can
    // see it.
    unsetenv("VTOOLS");
    LibTest::TearDown();
  }
};

// The key is put in upper case before the lookup. LastEntryNamed itself minds the case and would
// not find "vtools=".
TEST_F(InitSettingsTest, GetEnvironmentEntryUpperCasesTheKey) {
  setenv("VTOOLS", "C:\\X.CFG", 1);
  EXPECT_EQ(GetEnvironmentEntry("vtools="), "VTOOLS=C:\\X.CFG");
}

// A program and the message it ends with when it is started without parameters.
struct NoParameterCase {
  int utilityId;
  const char* message;  // nullptr: the program runs without parameters
};

void PrintTo(const NoParameterCase& c, std::ostream* os) { *os << "UtilityId " << c.utilityId; }

class NoParameterTest : public InitSettingsTest, public ::testing::WithParamInterface<NoParameterCase> {};

// Two things are wrong at once, no parameters and a configuration file that does not exist. Both
// end with exit code 1, so the message on the screen tells which check came first.
TEST_P(NoParameterTest, MessageBeforeTheConfigurationIsLookedAt) {
  const NoParameterCase& c = GetParam();
  setenv("VTOOLS", "C:\\NOPE.CFG", 1);
  StartWith({});
  int code = EndCodeOf([&] { InitSettings(c.utilityId, 1, 0); });
  EXPECT_EQ(code, 1);
  if (c.message != nullptr) {
    // Below the banner's five rows, two empty ones; two line ends after it.
    EXPECT_EQ(RowStartingWith(c.message), 8);
    EXPECT_EQ(TrimmedRow(6) + TrimmedRow(7), "");
    // The message in row 8, its own line end and two more: 8 + 1 + 2 = 11.
    EXPECT_EQ(dos::CursorRow(), 11);
    EXPECT_EQ(RowStartingWith("Configuration File Does Not Exist."), 0);
    // The banner is still at the top: its title begins with a quotation mark.
    EXPECT_EQ(RowStartingWith("\""), 1);
  } else {
    // A program that may run without parameters gets as far as the configuration file and stops
    // there.
    EXPECT_GT(RowStartingWith("Configuration File Does Not Exist.C:\\NOPE.CFG"), 0);
  }
}

// kVshell, kVdirrun and kVdups may start without parameters. kVflag has a message of its own; a
// program added here needs to be put in one of these groups.
INSTANTIATE_TEST_SUITE_P(Utilities, NoParameterTest,
                         ::testing::Values(NoParameterCase{kVshell, nullptr},
                                           NoParameterCase{kVdel, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVask, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVfind, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVrd, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVglobal, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVrep, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVdelbut, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVdirrun, nullptr},
                                           NoParameterCase{kVflag, "ERROR: No File Name or File Mask Specified."},
                                           NoParameterCase{kVsep, "ERROR: No Paramaters Given."},
                                           NoParameterCase{kVdups, nullptr},
                                           NoParameterCase{kVtree, "ERROR: No Paramaters Given."}));

// The record of every program that starts through InitSettings names the
// command of its help, so that its /? and --version answer; SETUP, which
// builds on no library, is the one program of the help table without one.
TEST(ProgramRecords, EveryCommandHasItsHelpAndEveryHelpItsRecord) {
  for (const ProgramRecord& program : ProgramRecords()) {
    // A record without a command has no help to look up.
    if (program.command.empty()) continue;
    EXPECT_NE(HelpOf(program), nullptr) << program.command;
  }
  for (const ProgramHelp& help : ProgramHelps()) {
    if (help.program == "vantorelware-setup") continue;
    // Kept in a variable so that begin() and end() below belong to the same container.
    const auto records = ProgramRecords();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [&](const ProgramRecord& program) { return program.command == help.program; }))
        << help.program;
  }
}

TEST_F(InitSettingsTest, MissingConfigurationFileReport) {
  setenv("VTOOLS", "C:\\NOPE.CFG", 1);
  // The parameter gets the run past the check for missing parameters, which would otherwise end it
  // first.
  StartWith({"X"});
  EXPECT_EQ(EndCodeOf([] { InitSettings(kVfind, 1, 1); }), 1);
  int row = RowStartingWith("Configuration File Does Not Exist.");
  // Asks for more than 1 because the row above is read next.
  ASSERT_GT(row, 1);
  EXPECT_EQ(TrimmedRow(row - 1), "");
  EXPECT_EQ(TrimmedRow(row), "Configuration File Does Not Exist.C:\\NOPE.CFG");
  EXPECT_EQ(TrimmedRow(row + 1), "");
  EXPECT_TRUE(RowBeginsWith(row + 2, "Use Command  : SET VTOOLS=DRIVE:\\PATH\\FILENAME.EXT "));
  EXPECT_EQ(TrimmedRow(row + 3), "");
  EXPECT_TRUE(RowBeginsWith(row + 4, "To point to desired configuration file. "));
}

// A configuration file that no drive holds is read from its host path; only
// the DOS directory the menu shell would need is missing, and
// ConfigurationOnNoDriveLine says so.
TEST_F(InitSettingsTest, AConfigurationFileOnNoDriveIsReadWhereItIs) {
  // A tree of its own that is not given to MapDrives, so no DOS path leads to it.
  vt_test::FixtureTree elsewhere;
  elsewhere.TextFile("vt/vtools.cfg", "MONO=NO\r\nE=\\TEMP\r\n");
  // With symbolic links resolved, the expected path does not depend on how the temporary directory
  // is reached.
  const std::string path = std::filesystem::canonical(elsewhere.HostPath("vt/vtools.cfg")).string();
  setenv("VTOOLS", path.c_str(), 1);
  StartWith({"*.*"});
  // -1 stands for a call that came back without ending the program.
  EXPECT_EQ(EndCodeOf([] { InitSettings(kVfind, 1, 1); }), -1);
  EXPECT_EQ(ConfigFilePath, path);
  EXPECT_FALSE(Settings.Mono);
  EXPECT_EQ(ExcludeList.count, 1);
  // The text before the last slash, which is the directory to be mapped.
  const std::string directory = path.substr(0, path.rfind('/'));
  // The proposal keeps the two drives already mapped and adds the directory under the next letter,
  // E.
  EXPECT_EQ(ConfigurationOnNoDriveLine(), directory + " is on no drive: VDRIVES='C=" + driveC_.Root() + ";D=" +
                                          driveD_.Root() + ";E=" + directory + "' would cover it.");

  // Missing there, it is reported as any missing configuration file.
  setenv("VTOOLS", (directory + "/nope.cfg").c_str(), 1);
  EXPECT_EQ(EndCodeOf([] { InitSettings(kVfind, 1, 1); }), 1);
  EXPECT_GT(RowStartingWith("Configuration File Does Not Exist." + directory + "/nope.cfg"), 0);
}

TEST_F(InitSettingsTest, AConfigurationFileOnADriveHasItsCanonicalDosPath) {
  // The report path is relative on purpose, to show which directory it starts from.
  driveD_.TextFile("Long Name/vtools.cfg", "MONO=NO\r\nR=..\\OUT.TXT\r\n");
  // The same file is named once by its host path and once by a DOS path with a "." in it; both
  // must come out as one canonical path.
  for (const std::string& named : {driveD_.HostPath("Long Name/vtools.cfg"), std::string("d:\\long name\\.\\vtools.cfg")}) {
    setenv("VTOOLS", named.c_str(), 1);
    StartWith({"*.*"});
    InitSettings(kVfind, 1, 1);
    EXPECT_EQ(ConfigFilePath, "D:\\LONGNA~1\\VTOOLS.CFG") << named;
    EXPECT_FALSE(Settings.Mono);
    // ".." starts from the current directory C:\WORK, not from the configuration file's directory
    // on D.
    EXPECT_EQ(ReportPath, "C:\\OUT.TXT");
    // Empty because drive D covers the file, so there is nothing to propose.
    EXPECT_EQ(ConfigurationOnNoDriveLine(), "");
  }
}

TEST_F(InitSettingsTest, DefaultsThenConfigurationThenSwitches) {
  // The character \x1a ends a DOS text file: the ZPause line after it is not read, which is why
  // ZPause stays off below.
  driveC_.TextFile("CFG/VT.CFG",
                   "Subdirectories=no\r\nP=YES\r\n\r\nMono=no\nE=\\TEMP\r\nReport=C:\\OUT.TXT\r\n"
                   "\x1aZPause=YES\r\n");
  setenv("VTOOLS", "C:\\CFG\\VT.CFG", 1);
  // Switches are taken with or without the slash and in lower case.
  StartWith({"*.*", "/s", "p", "/E=C:\\X"});
  // Parameter 1 is the file mask and is not read as a switch, which "*.*" would not pass; 2 to 4
  // are.
  InitSettings(kVfind, 1, 4);
  EXPECT_EQ(ConfigFilePath, "C:\\CFG\\VT.CFG");
  // A switch without a value reverses what the configuration left: Subdirectories goes from no to
  // yes here, and Print from yes to no.
  EXPECT_TRUE(Settings.SubDirectories);
  EXPECT_FALSE(Settings.Print);
  EXPECT_FALSE(Settings.Mono);
  EXPECT_FALSE(Settings.ZPause);
  EXPECT_TRUE(Settings.Report);
  EXPECT_TRUE(driveC_.Exists("out.txt"));
  // Exclusions from the command line join those of the configuration and come after them.
  ASSERT_EQ(ExcludeList.count, 2);
  EXPECT_EQ(ExcludeList.entries[0], "\\TEMP");
  EXPECT_EQ(ExcludeList.entries[1], "C:\\X");
  EXPECT_EQ(LineCount, 6);
  EXPECT_EQ(TrimmedRow(1), "\"VFIND\" - File Finding Utility. version 2.01");
}

TEST_F(InitSettingsTest, WithoutVtoolsTheDefaultsHold) {
  // Both are set against their defaults first, so the checks below show that InitSettings puts the
  // defaults back and does not just leave them alone.
  Settings.Print = true;
  Settings.Mono = false;
  StartWith({});
  InitSettings(kVdirrun, 1, 0);
  EXPECT_TRUE(ConfigFilePath.empty());
  EXPECT_TRUE(Settings.Mono);
  EXPECT_TRUE(Settings.SubDirectories);
  EXPECT_FALSE(Settings.Print);
  EXPECT_FALSE(Settings.Report);
}

// Attribute requests are outside the general reset: a start as kVfind leaves them standing and a
// start as kVflag clears them.
TEST_F(InitSettingsTest, AttributeRequestsClearedForVflagOnly) {
  Settings.changes.setHidden = true;
  StartWith({"X"});
  InitSettings(kVfind, 1, 1);
  EXPECT_TRUE(Settings.changes.setHidden);
  InitSettings(kVflag, 1, 1);
  EXPECT_FALSE(Settings.changes.setHidden);
}

// /M reverses Mono from its default yes. /P would turn Print on in the same way, so Print staying
// off shows that the second parameter was not read.
TEST_F(InitSettingsTest, ShellTakesOnlyParameterOneAsSwitch) {
  StartWith({"/M", "/P"});
  InitSettings(kVshell, 0, 1);
  EXPECT_FALSE(Settings.Mono);
  EXPECT_FALSE(Settings.Print);
}

// With -1 for both numbers the parameter is left to the program, so /K causes no error row.
TEST_F(InitSettingsTest, NoSwitchesWhenFirstIsMinusOne) {
  StartWith({"/K"});
  InitSettings(kVglobal, -1, -1);
  EXPECT_EQ(RowStartingWith("ERROR"), 0);
}

}  // namespace
