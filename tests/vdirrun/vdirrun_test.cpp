// VDIRRUN run as a user runs it: a fixture directory mapped as drive C, the
// report file, the plain output, the printer file and the paging prompt.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/mounts.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::Contains;
using vt_test::Occurrences;

using vt_test::Environment;

// The rule is 65 dashes wide, and the tests compare it character for character as the first line
// of the totals.
const std::string kRule(65, '-');
// The eight matches are the three BAT, two COM and three EXE entries that SetUp creates: 10 + 20 +
// 5 + 1,234 + 7 + 4,000 + 300 + 0 = 5,576 bytes. A change to a size or a program in SetUp has to
// be carried over here and into the line tables below.
const std::string kTotalsOfTheWorkDirectory =
    kRule + "\n" +
    "Total number of directories searched:          1\n"
    "Total number of matching files:                8\n"
    "  occupying a total, in bytes, of:         5,576\n";

// Report-form lines of the WORK directory, in the search's order.
const char* const kBatLines =
    "    A.BAT              -----A             10    2/03/2001    4:05:p\n"
    "    B.BAT              -----A             20    2/03/2001    4:05:p\n"
    "    S.BAT              -HS--A              5    2/03/2001    4:05:p\n";
// R.COM shows the R letter because SetUp creates it with mode 0444, without write permission.
const char* const kComLines =
    "    C.COM              -----A          1,234    2/03/2001    4:05:p\n"
    "    R.COM              R----A              7    2/03/2001    4:05:p\n";
// HOSTPROG.EXE is the host file "hostprog", which has no extension but has its execute bits set.
// X.EXE is a directory: it is matched by name, shows D without A, and counts as one match of 0
// bytes.
const char* const kExeLines =
    "    D.EXE              -----A          4,000    2/03/2001    4:05:p\n"
    "    HOSTPROG.EXE       -----A            300    2/03/2001    4:05:p\n"
    "    X.EXE              ----D-              0    2/03/2001    4:05:p\n";

// Base of all the suites here. googletest constructs a new object for each test, so a test may
// add, resize or change the mode of files without affecting the next one.
class VdirrunTest : public ::testing::Test {
 protected:
  // Builds the tree behind drive C: WORK with eight programs and two files that must not be
  // listed, WORK/SUB and EMPTY without files. The expected listings above are the exact image of
  // this tree.
  void SetUp() override {
    // README.TXT has another extension and NOTES has none and is not made executable, so neither
    // may be listed. They are the counterpart of hostprog, which is listed because of its mode.
    for (auto [name, size] : std::vector<std::pair<const char*, int>>{
             {"WORK/A.BAT", 10}, {"WORK/B.BAT", 20}, {"WORK/S.BAT", 5}, {"WORK/C.COM", 1234},
             {"WORK/D.EXE", 4000}, {"WORK/README.TXT", 99}, {"WORK/NOTES", 50}}) {
      fixture_.File(name, size);
    }
    fixture_.File("WORK/R.COM", 7, 0444);
    fixture_.File("WORK/hostprog", 300, 0755);
    fixture_.Directory("WORK/X.EXE").Directory("WORK/SUB").Directory("EMPTY");
    // The DOS attribute bits are hidden (2), system (4) and archive (32), together 38, which the
    // listing shows as -HS--A.
    fixture_.DosAttributes("WORK/S.BAT", 2 | 4 | 32);
    // Only the eight listed entries need a fixed time. It is set last, since creating the files
    // and directories stamps them with the current time.
    for (const char* name : {"WORK/A.BAT", "WORK/B.BAT", "WORK/S.BAT", "WORK/C.COM", "WORK/R.COM",
                             "WORK/D.EXE", "WORK/hostprog", "WORK/X.EXE"}) {
      // 16:05 on 3 February 2001 is printed as "2/03/2001    4:05:p": month first, the day with
      // two digits, a twelve-hour clock.
      fixture_.Time(name, 2001, 2, 3, 16, 5);
    }
  }

  // Runs the program with the fixture root as drive C and WORK as the current directory, so a run
  // without a target lists C:\WORK. With the default input a program that asks for a key finds its
  // input at the end.
  vt_test::RunResult RunVdirrun(std::vector<std::string> arguments, Environment extra = {},
                                std::string input = "") {
    return vt_test::RunOnDrives("vdirrun", "C=" + fixture_.Root(), fixture_.HostPath("WORK"), std::move(arguments),
                                input, std::move(extra));
  }

  vt_test::FixtureTree fixture_;
};

// The heading is repeated for each group of extensions, BAT, COM, EXE in that order. The
// comparison covers the whole file, so it also proves that the banner stays out of the report and
// that the totals have one empty line before and one after them.
TEST_F(VdirrunTest, ReportHoldsEachGroupUnderItsHeadingAndTheTotals) {
  vt_test::RunResult result = RunVdirrun({"C:\\WORK", "/R=C:\\OUT.TXT"});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  // OUT.TXT on drive C is the host file out.txt: a name the program creates arrives in lower case.
  EXPECT_EQ(fixture_.Read("out.txt"), std::string("C:\\WORK\\\n") + kBatLines + "C:\\WORK\\\n" + kComLines +
                                          "C:\\WORK\\\n" + kExeLines + "\n" + kTotalsOfTheWorkDirectory + "\n");
}

TEST_F(VdirrunTest, PlainOutputWithoutParameters) {
  vt_test::RunResult result = RunVdirrun({});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  const std::string& out = result.output;
  // rfind with position 0 can match only at the start of the string, so a result of 0 means
  // "begins with"; a text further on gives npos. The same idiom is used for reports and screen
  // rows below.
  EXPECT_EQ(out.rfind("\"VDIRRUN\" - Executable File Find Utility. version 2.01\n"
                      "A utility from Vantorelware.\n",
                      0),
            0u)
      << out;
  EXPECT_EQ(Occurrences(out, "C:\\WORK\\\n"), 3) << out;
  // The screen form: letters from column 23, the size in columns 30 to 42.
  EXPECT_TRUE(Contains(out, "\nC:\\WORK\\\n"
                            "    A.BAT             -----A            10    2/03/2001    4:05:p\n"))
      << out;
  // The screen form is narrower than the report form: the letters start in column 23 instead of 24
  // and the size ends in column 42 instead of 44. The line tables above therefore cannot be reused
  // for the plain output.
  EXPECT_TRUE(Contains(out, "    HOSTPROG.EXE      -----A           300    2/03/2001    4:05:p\n")) << out;
  EXPECT_TRUE(Contains(out, "    X.EXE             ----D-             0    2/03/2001    4:05:p\n")) << out;
  EXPECT_FALSE(Contains(out, "README")) << out;
  EXPECT_FALSE(Contains(out, "NOTES")) << out;
  EXPECT_TRUE(Contains(out, "\n\n" + kTotalsOfTheWorkDirectory)) << out;
  // Both the paging prompt and the closing pause begin with "Press", so this one check rules out
  // both when the output is not a terminal and /Z is not given.
  EXPECT_FALSE(Contains(out, "Press")) << out;
}

// A heading is written only for a group with matches. The directory itself still counts as
// searched, so the first total is 1 while the other two are 0.
TEST_F(VdirrunTest, DirectoryWithoutExecutablesLeavesNoHeadings) {
  vt_test::RunResult result = RunVdirrun({"C:\\EMPTY", "/R=C:\\OUT.TXT"});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  EXPECT_FALSE(Contains(result.output, "C:\\EMPTY")) << result.output;
  const std::string totals = kRule + "\n" +
                             "Total number of directories searched:          1\n"
                             "Total number of matching files:                0\n"
                             "  occupying a total, in bytes, of:             0\n";
  EXPECT_TRUE(Contains(result.output, totals)) << result.output;
  // With no group written, the report starts directly with the empty line that precedes the
  // totals.
  EXPECT_EQ(fixture_.Read("out.txt"), "\n" + totals + "\n");
}

struct TargetCase {
  std::vector<std::string> arguments;
  // The full path as the program prints it: upper case, short names, and a closing backslash.
  const char* heading;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TargetCase. It reads arguments[0], hence a case needs at least one argument.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << '"' << c.arguments[0] << '"'; }

class VdirrunTargetTest : public VdirrunTest, public ::testing::WithParamInterface<TargetCase> {};

// Checks how the target is resolved by looking at the first heading of the report. Headings need a
// match, so SUB, the root and the long-named directory each get a program first; WORK already has
// some.
TEST_P(VdirrunTargetTest, ArgumentNamesTheDirectoryListed) {
  fixture_.File("WORK/SUB/IN.BAT", 1);
  fixture_.File("RUN.COM", 2);
  fixture_.File("Long Directory/LONG.BAT", 3);
  std::vector<std::string> arguments = GetParam().arguments;
  // The switch is appended after the target, which keeps the target in first place.
  arguments.push_back("/R=C:\\OUT.TXT");
  vt_test::RunResult result = RunVdirrun(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.error;
  std::string report = fixture_.Read("out.txt");
  EXPECT_EQ(report.rfind(std::string(GetParam().heading) + "\n", 0), 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(Arguments, VdirrunTargetTest,
                         ::testing::Values(TargetCase{{"SUB"}, "C:\\WORK\\SUB\\"},
                                           TargetCase{{"sub\\"}, "C:\\WORK\\SUB\\"},
                                           TargetCase{{"C:\\WORK\\SUB"}, "C:\\WORK\\SUB\\"},
                                           TargetCase{{"C:\\"}, "C:\\"},
                                           TargetCase{{"\\"}, "C:\\"},
                                           TargetCase{{"C:"}, "C:\\WORK\\"},
                                           TargetCase{{"..\\WORK\\SUB"}, "C:\\WORK\\SUB\\"},
                                           TargetCase{{".."}, "C:\\"},
                                           TargetCase{{"sub\\."}, "C:\\WORK\\SUB\\"},
                                           TargetCase{{"C:\\Long Directory"}, "C:\\LONGDI~1\\"}));

// Nothing of the directory still current is listed or counted in the
// missing one's place; the error comes once and the run ends as an error.
class VdirrunMissingTargetTest : public VdirrunTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(VdirrunMissingTargetTest, IsReportedOnceAndNothingIsListed) {
  std::vector<std::string> arguments = GetParam();
  arguments.push_back("/R=C:\\OUT.TXT");
  vt_test::RunResult result = RunVdirrun(arguments);
  EXPECT_EQ(result.exitCode, 1) << result.error;
  // A relative name is reported with the current directory in front, so NOPE becomes C:\WORK\NOPE;
  // the bare drive E: becomes E:\. The switch was added at the end, so arguments[0] is still the
  // target.
  const std::string missing = arguments[0] == "NOPE" ? "C:\\WORK\\NOPE" : arguments[0] + "\\";
  EXPECT_EQ(Occurrences(result.output, "ERROR: Attempt to change to invalid directory.\n"
                                       "       Directory:" + missing + "\n"),
            1)
      << result.output;
  // The first check counts the complete message; this one counts the word alone, so a second error
  // with a different text would fail too.
  EXPECT_EQ(Occurrences(result.output, "ERROR"), 1) << result.output;
  // The current directory, WORK, holds three BAT files, so one of their names here would mean it
  // was listed instead of the missing target.
  EXPECT_FALSE(Contains(result.output, ".BAT")) << result.output;
  EXPECT_FALSE(Contains(result.output, "Total number")) << result.output;
  EXPECT_EQ(fixture_.Read("out.txt"), "");
}

// NOPE is a missing directory on a drive that exists, E: a drive that is not mapped at all. Both
// must end in the same message.
INSTANTIATE_TEST_SUITE_P(Targets, VdirrunMissingTargetTest,
                         ::testing::Values(std::vector<std::string>{"NOPE"}, std::vector<std::string>{"E:"}));

// Mode 311: entered, but its entries cannot be read, by its owner either;
// without the warning it would look like a directory without programs, and
// the run, which could not search it, ends with 1.
TEST_F(VdirrunTest, ADirectoryThatMayBeEnteredButNotReadIsReported) {
  // The mode is changed only after SetUp has filled the directory.
  fixture_.Mode("WORK", 0311);
  // Root is not bound by permission bits and could read the directory in spite of its mode, so the
  // program has to run as an ordinary user. Where that cannot be arranged the test is skipped with
  // the reason.
  vt_test::AsOrdinaryUser user("vdirrun", {"C:\\"});
  if (std::string why = user.Unavailable(fixture_.Root()); !why.empty()) GTEST_SKIP() << why;
  vt_test::RunResult result = user.Run(fixture_.Root(), {"C:\\WORK"});
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_EQ(Occurrences(result.output, "WARNING: Access denied, directory skipped: C:\\WORK\n"), 1) << result.output;
  // Unlike a missing target, a directory that cannot be read does not suppress the totals; they
  // appear with 0 matches.
  EXPECT_TRUE(Contains(result.output, "Total number of matching files:                0\n")) << result.output;
}

// VTOOLS holds a host path here, in a tree that is not mapped as a drive. The only setting in the
// file is the report name, so a filled out.txt proves that the file was found and read.
TEST_F(VdirrunTest, AConfigurationFileOnNoDriveIsRead) {
  vt_test::FixtureTree elsewhere;
  elsewhere.TextFile("vtools.cfg", "R=C:\\OUT.TXT\r\n");
  vt_test::RunResult result = RunVdirrun({}, {{"VTOOLS", elsewhere.HostPath("vtools.cfg")}});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_TRUE(Contains(fixture_.Read("out.txt"), "    A.BAT ")) << result.output;
}

// D.EXE alone exceeds the signed 32-bit limit of 2,147,483,647 and the sum exceeds the unsigned
// one of 4,294,967,295, so a narrower type would fail for a single size or for the total.
TEST_F(VdirrunTest, LargeFilesAreCountedInSixtyFourBits) {
  std::filesystem::resize_file(fixture_.HostPath("WORK/D.EXE"), 3'000'000'000);
  std::filesystem::resize_file(fixture_.HostPath("WORK/C.COM"), 2'500'000'000);
  vt_test::RunResult result = RunVdirrun({"/R=C:\\OUT.TXT"});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  std::string report = fixture_.Read("out.txt");
  // The expected text stops before the date, because resizing gives the file a new modification
  // time.
  EXPECT_TRUE(Contains(report, "    D.EXE              -----A  3,000,000,000 ")) << report;
  // 3,000,000,000 + 2,500,000,000 + 342, where 342 is the sum of the untouched files: 10 + 20 + 5
  // + 7 + 300.
  EXPECT_TRUE(Contains(report, "  occupying a total, in bytes, of:    5,500,000,342\n")) << report;
}

// The first parameter is normally the target. When it is a switch it must be applied as one, and
// the listing falls back to the current directory instead of reporting an invalid directory.
TEST_F(VdirrunTest, FirstParameterThatIsASwitchListsTheCurrentDirectory) {
  vt_test::RunResult result = RunVdirrun({"/R=C:\\OUT.TXT"});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  EXPECT_FALSE(Contains(result.output, "ERROR")) << result.output;
  EXPECT_EQ(fixture_.Read("out.txt").rfind(std::string("C:\\WORK\\\n") + kBatLines, 0), 0u);
}

// VPRINTER names the host file that stands in for the printer. It receives the same lines as the
// report file, in the report form, not the screen form.
TEST_F(VdirrunTest, PrinterGetsTheReportLinesAndAFormFeed) {
  std::string printer = fixture_.HostPath("lpt1.txt");
  vt_test::RunResult result = RunVdirrun({"/P"}, {{"VPRINTER", printer}});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  std::string expected = std::string("C:\\WORK\\\n") + kBatLines + "C:\\WORK\\\n" + kComLines + "C:\\WORK\\\n" +
                         kExeLines + "\n" + kTotalsOfTheWorkDirectory + "\n";
  std::string crlf;
  // Each line feed goes to the printer as carriage return and line feed; the form feed follows
  // once, after the last line.
  for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(fixture_.Read("lpt1.txt"), crlf + "\f");
}

// Parameter 2 is applied during start-up, parameter 1 after it.
TEST_F(VdirrunTest, SwitchGivenTwiceAsParametersOneAndTwoCancels) {
  std::string printer = fixture_.HostPath("lpt1.txt");
  vt_test::RunResult result = RunVdirrun({"/P", "/P"}, {{"VPRINTER", printer}});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  // An absent file and an empty one both pass. With printing switched off again not even the
  // closing form feed may arrive.
  EXPECT_FALSE(fixture_.Exists("lpt1.txt") && !fixture_.Read("lpt1.txt").empty());
}

// /P is already in force when /K is rejected. No listing line has been printed by then, so the
// form feed is all the printer gets.
TEST_F(VdirrunTest, ErrorWithPrintOnEjectsThePage) {
  std::string printer = fixture_.HostPath("lpt1.txt");
  vt_test::RunResult result = RunVdirrun({"C:\\WORK", "/P", "/K"}, {{"VPRINTER", printer}});
  ASSERT_EQ(result.exitCode, 1) << result.error;
  EXPECT_EQ(fixture_.Read("lpt1.txt"), "\f");
}

struct BadInputCase {
  std::vector<std::string> arguments;
  const char* configuration;  // nullptr: no VTOOLS
  const char* message;        // the lines that must appear
};

// Prints the whole argument list, since some cases have no argument and differ only in their
// configuration.
void PrintTo(const BadInputCase& c, std::ostream* os) {
  for (const std::string& a : c.arguments) *os << a << " ";
  if (c.configuration != nullptr) *os << "with a configuration";
}

class VdirrunBadInputTest : public VdirrunTest, public ::testing::WithParamInterface<BadInputCase> {};

// Each case must stop the run with exit code 1 and without totals. The message is searched for
// within the output, so other text may surround it.
TEST_P(VdirrunBadInputTest, EndsWithItsMessageAndExitCodeOne) {
  const BadInputCase& c = GetParam();
  Environment environment;
  if (c.configuration != nullptr) {
    // The file is put in the root of drive C and named by its DOS path, so VTOOLS is resolved
    // through the drive mapping here.
    fixture_.TextFile("VT.CFG", c.configuration);
    environment.push_back({"VTOOLS", "C:\\VT.CFG"});
  }
  vt_test::RunResult result = RunVdirrun(c.arguments, environment);
  EXPECT_EQ(result.exitCode, 1) << result.error;
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(Contains(result.output, c.message)) << result.output;
  EXPECT_FALSE(Contains(result.output, "Total number")) << result.output;
}

// The message echoes the offending part in upper case. Of "//P" only the first slash is taken off,
// leaving /P; a lone "-" leaves an empty line; G:\X is shown without its drive. In a configuration
// an empty line is accepted, but a leading space is not skipped and "#" does not start a comment,
// so both of those lines are invalid settings.
INSTANTIATE_TEST_SUITE_P(
    Inputs, VdirrunBadInputTest,
    ::testing::Values(
        BadInputCase{{"C:\\WORK", "/K"}, nullptr, "ERROR: Invalid command line option\n       K\n"},
        BadInputCase{{"/k"}, nullptr, "ERROR: Invalid command line option\n       K\n"},
        BadInputCase{{"C:\\WORK", "//P"}, nullptr, "ERROR: Invalid command line option\n       /P\n"},
        BadInputCase{{"C:\\WORK", "+Q"}, nullptr, "ERROR: Invalid file attribute\n       Q\n"},
        BadInputCase{{"C:\\WORK", "-"}, nullptr, "ERROR: Invalid file attribute\n\n"},
        BadInputCase{{"G:\\X"}, nullptr, "ERROR: Invalid Drive Reference.\n       \\X\n"},
        BadInputCase{{"AB:X"}, nullptr, "ERROR: Invalid Drive Reference.\n       AB:X\n"},
        BadInputCase{{"C:\\WORK", "/R=C:\\NOPE\\OUT.TXT"}, nullptr,
                     "\nERROR: Path to Report File Does Not Exist.\n"},
        BadInputCase{{}, "Mono=NO\r\n Print=YES\r\n", "ERROR: Invalid Switch\n        PRINT=YES\n"},
        BadInputCase{{}, "Mono=NO\r\n\r\n# comment\r\n", "ERROR: Invalid Switch\n       # COMMENT\n"},
        BadInputCase{{}, "R=C:\\NOPE\\X.TXT\r\n", "ERROR: Path to Report File Does Not Exist."}));

TEST_F(VdirrunTest, MissingConfigurationFile) {
  vt_test::RunResult result = RunVdirrun({}, {{"VTOOLS", "C:\\NOPE.CFG"}});
  EXPECT_EQ(result.exitCode, 1);
  // The comparison covers the entire output, so nothing else, the banner included, may be printed
  // when the configuration file is missing.
  EXPECT_EQ(result.output,
            "\nConfiguration File Does Not Exist.C:\\NOPE.CFG\n\n"
            "Use Command  : SET VTOOLS=DRIVE:\\PATH\\FILENAME.EXT\n\n"
            "To point to desired configuration file.\n");
}

// The warning comes before the banner clears the screen, so only a terminal
// shows it there (for the second it waits); without one it goes to standard
// error. The run goes on with ten.
TEST_F(VdirrunTest, EleventhExclusionWarnsAndTheRunGoesOn) {
  std::string configuration;
  // The names run from DIR0 to DIR10, so the tenth exclusion is DIR9 and DIR10 is the one refused.
  for (int i = 0; i < 11; ++i) configuration += "E=C:\\DIR" + std::to_string(i) + "\r\n";
  fixture_.TextFile("VT.CFG", configuration);
  vt_test::RunResult result = RunVdirrun({}, {{"VTOOLS", "C:\\VT.CFG"}});
  ASSERT_EQ(result.exitCode, 0) << result.error;
  EXPECT_TRUE(Contains(result.output, kTotalsOfTheWorkDirectory)) << result.output;
  EXPECT_EQ(result.error,
            "WARNING: Directory not excluded : Only 10 excludes allowed.\n"
            "Exclusion Skipped:C:\\DIR10\n");
}

// A configuration with unusual bytes or sizes. The R=C:\CFG.TXT line placed after the odd part
// acts as a probe: cfg.txt exists afterwards only if reading got that far.
struct OddConfigurationCase {
  const char* label;
  // A std::string rather than a char pointer, because some contents include NUL bytes.
  std::string content;
  bool reportExpected;  // whether the R line after the odd part is reached
  int exitCode = 0;     // 1 where the odd part is an invalid setting line
};

void PrintTo(const OddConfigurationCase& c, std::ostream* os) { *os << c.label; }

class VdirrunOddConfigurationTest : public VdirrunTest,
                                    public ::testing::WithParamInterface<OddConfigurationCase> {};

TEST_P(VdirrunOddConfigurationTest, ReadWithoutACrash) {
  const OddConfigurationCase& c = GetParam();
  fixture_.TextFile("VT.CFG", c.content);
  vt_test::RunResult result = RunVdirrun({}, {{"VTOOLS", "C:\\VT.CFG"}});
  EXPECT_EQ(result.exitCode, c.exitCode) << c.label << ": " << result.error;
  EXPECT_FALSE(result.timedOut) << c.label;
  EXPECT_EQ(fixture_.Exists("cfg.txt"), c.reportExpected) << c.label << "\n" << result.output;
}

// A literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the terminating NUL of the literal, so N - 1 keeps the embedded NULs and drops only
  // the last. Constructing the string from the pointer alone would stop at the first NUL.
  return std::string(text, N - 1);
}

// 65,537 bytes that are the same in each run: a fixed 0xFF followed by the output of a linear
// congruential generator with a fixed seed. Unsigned arithmetic wraps by definition, so the
// overflow in the multiplication is harmless.
std::string Binary() {
  std::string bytes;
  unsigned state = 12345;
  bytes += '\xff';
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245 + 12345;
    // Takes bits 16 to 23 of the state; the lowest bits of such a generator repeat after very
    // short periods.
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

// A line of 100,000 characters that selects ZPause with a value that is not YES.
std::string LongLine() {
  std::string line(100000, 'x');
  line[0] = 'Z';
  return line;
}

// 200,000 lines of ten bytes, about 2 MB, with the report line at the very end, so cfg.txt appears
// only if the whole file was read.
std::string Huge() {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "Mono=YES\r\n";
  return text + "R=C:\\CFG.TXT\r\n";
}

// A NUL inside a value leaves the line valid and the next one is read, while a NUL at the start
// makes the line an invalid setting and ends the run with 1. Ctrl-Z is the DOS end-of-file mark:
// what follows is ignored and the exit code stays 0. The escape \x1a ends before the R, which is
// not a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Files, VdirrunOddConfigurationTest,
    ::testing::Values(
        OddConfigurationCase{"binary", Binary(), false, 1},
        OddConfigurationCase{"long line", LongLine() + "\r\nR=C:\\CFG.TXT\r\n", true},
        OddConfigurationCase{"long line without end", LongLine(), false},
        OddConfigurationCase{"nul in value", Bytes("Mono=YES\0junk\r\nR=C:\\CFG.TXT\r\n"), true},
        OddConfigurationCase{"nul first", Bytes("\0Mono=YES\r\nR=C:\\CFG.TXT\r\n"), false, 1},
        OddConfigurationCase{"huge", Huge(), true},
        OddConfigurationCase{"ctrl-z ends it", "Mono=YES\r\n\x1aR=C:\\CFG.TXT\r\n", false},
        OddConfigurationCase{"lf line ends", "Mono=YES\nR=C:\\CFG.TXT\n", true}));

TEST_F(VdirrunTest, ReportFileThatCannotBeCreatedEndsWithItsDosError) {
  // WORK\X.EXE exists as a directory, so no file can be created under that name. DOS error 5 is
  // "access denied", and its number is also the exit code.
  vt_test::RunResult result = RunVdirrun({"C:\\WORK", "/R=C:\\WORK\\X.EXE"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_TRUE(Contains(result.error, "Runtime error 5")) << result.error;
  EXPECT_FALSE(Contains(result.output, "Total number")) << result.output;
}

TEST_F(VdirrunTest, ReportFileThatCannotBeWrittenEndsWithDiskFull) {
  vt_test::FixtureTree small;
  // Locals are destroyed in reverse order, so disk goes before the directory it was set up on.
  vt_test::FullDisk disk(small.Root());
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  vt_test::RunOptions options;
  options.arguments = {"C:\\WORK", "/R=D:\\FULL"};
  // RunVdirrun maps only drive C, so a test with two drives fills the options itself. VDRIVES
  // takes the mappings as letter=path, separated by semicolons.
  options.environment = {{"VDRIVES", "C=" + fixture_.Root() + ";D=" + small.Root()}};
  options.workingDirectory = fixture_.HostPath("WORK");
  vt_test::RunResult result = vt_test::Run("vdirrun", options);
  EXPECT_EQ(result.exitCode, 39) << result.output << result.error;
  EXPECT_TRUE(Contains(result.error, "Runtime error 39")) << result.error;
}

TEST_F(VdirrunTest, PrinterThatCannotBeOpenedIsAFailedCheckedOperation) {
  // The directory NOPE does not exist on the host, so the printer file cannot be opened; error 3
  // is the DOS code for "path not found" and becomes the exit code.
  vt_test::RunResult result = RunVdirrun({"/P"}, {{"VPRINTER", fixture_.HostPath("NOPE/lpt1")}});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.error, "Runtime error 3 opening LPT1\n");
}

// The target is on D while the current directory and the report stay on C, so the listing must
// come from the second tree and out.txt must appear in the first.
TEST_F(VdirrunTest, TargetOnAnotherDrive) {
  vt_test::FixtureTree second;
  second.File("BIN/TOOL.COM", 3).Directory("HOME");
  vt_test::RunOptions options;
  options.arguments = {"D:\\BIN", "/R=C:\\OUT.TXT"};
  options.environment = {{"VDRIVES", "C=" + fixture_.Root() + ";D=" + second.Root()}};
  options.workingDirectory = fixture_.HostPath("WORK");
  vt_test::RunResult result = vt_test::Run("vdirrun", options);
  ASSERT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(fixture_.Read("out.txt").rfind("D:\\BIN\\\n    TOOL.COM ", 0), 0u) << fixture_.Read("out.txt");
  EXPECT_FALSE(Contains(result.output, "ERROR")) << result.output;
}

// The run has no input, so the pause must return at the end of input instead of waiting until the
// time limit. Two empty lines separate the prompt from the totals.
TEST_F(VdirrunTest, ClosingPauseReturnsAtTheEndOfInput) {
  vt_test::RunResult result = RunVdirrun({"/Z"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(Contains(result.output, kTotalsOfTheWorkDirectory + "\n\nPress any key to continue")) << result.output;
}

// The paging prompt and the closing pause, on a terminal.
class VdirrunScreenTest : public VdirrunTest {
 protected:
  // Numbering from 100 keeps the names equally long, so they sort in numeric order: a count of 40
  // gives F100.BAT to F139.BAT, between B.BAT and S.BAT.
  void ManyBatchFiles(int count) {
    for (int i = 0; i < count; ++i) fixture_.File("WORK/F" + std::to_string(100 + i) + ".BAT", 1);
  }

  // Starts the program on a terminal with the same drive and current directory as RunVdirrun. The
  // caller owns the session and sends keys while the program is still running.
  std::unique_ptr<vt_test::ScreenSession> Start(std::vector<std::string> arguments, Environment extra = {}) {
    Environment environment{{"VDRIVES", "C=" + fixture_.Root()}};
    for (auto& entry : extra) environment.push_back(entry);
    return std::make_unique<vt_test::ScreenSession>(vt_test::ProgramPath("vdirrun"), arguments, environment,
                                                    fixture_.HostPath("WORK"));
  }
};

const char* const kPagingPrompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";

// What a key at the first paging prompt does. Forty batch files: the banner's
// six counted lines, the heading and 17 entries fill the first screen; the
// next prompt comes 24 counted lines later, before the end.
enum class AtThePrompt { kQuits, kRunsNonStop, kShowsTheNextScreen, kEndsTheRun, kInterrupts };

struct PagingKeyCase {
  // Also becomes the suffix of the test name, so it must be unique and consist of letters and
  // digits.
  const char* name;
  std::string keys;  // empty: standard input ends instead
  AtThePrompt outcome;
  // Where the cursor is once the program has ended.
  int cursorRow;
  // Rows and columns count from 1, so row 25, column 1 is the start of the bottom row.
  int cursorColumn;
};

void PrintTo(const PagingKeyCase& c, std::ostream* os) { *os << c.name; }

class VdirrunPagingKeyTest : public VdirrunScreenTest, public ::testing::WithParamInterface<PagingKeyCase> {
 protected:
  // The keys from a terminal, or (no keys) standard input at its end while
  // the screen is still the terminal.
  std::unique_ptr<vt_test::ScreenSession> StartFor(const PagingKeyCase& c) {
    if (!c.keys.empty()) return Start({"/R=C:\\OUT.TXT"});
    Environment environment{{"VDRIVES", "C=" + fixture_.Root()}};
    // The shell receives the program as $0 and the switch as "$@", redirects standard input and
    // then replaces itself with exec, so the exit code the session sees is that of the program.
    return std::make_unique<vt_test::ScreenSession>(
        "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" \"$@\" </dev/null", vt_test::ProgramPath("vdirrun"),
                                            "/R=C:\\OUT.TXT"},
        environment, fixture_.HostPath("WORK"));
  }
};

// Checks the first page, sends the key, follows the branch for its outcome, and then compares the
// terminal state, the cursor and the report, which apply to all outcomes.
TEST_P(VdirrunPagingKeyTest, DoesWhatTheKeySays) {
  const PagingKeyCase& c = GetParam();
  ManyBatchFiles(40);
  auto session = StartFor(c);
  // At the end of input the prompt is cleared as soon as it is shown.
  if (c.keys.empty()) session->WaitForExit();
  // With no keys the prompt may already be gone from the screen, so it is looked for in everything
  // the program sent; otherwise it has to be visible, which also makes sure the key is typed only
  // after the prompt.
  ASSERT_TRUE(c.keys.empty() ? Contains(session->RawOutput(), kPagingPrompt) : session->WaitFor(kPagingPrompt))
      << session->Text();
  // The 17 entries of the first page are A.BAT, B.BAT and F100.BAT to F114.BAT, so F115.BAT must
  // still be held back.
  EXPECT_TRUE(Contains(session->Text(), "F114.BAT"));
  EXPECT_FALSE(Contains(session->Text(), "F115.BAT"));
  if (!c.keys.empty()) session->Type(c.keys);
  int exitCode = -1;
  switch (c.outcome) {
    case AtThePrompt::kQuits:
      ASSERT_TRUE(session->WaitFor("PROGRAM ABORTED AT USER REQUEST.")) << session->Text();
      exitCode = session->WaitForExit();
      EXPECT_EQ(exitCode, 0);
      EXPECT_FALSE(Contains(session->Text(), kPagingPrompt));
      break;
    case AtThePrompt::kRunsNonStop:
      ASSERT_TRUE(session->WaitFor("occupying a total, in bytes, of:")) << session->Text();
      exitCode = session->WaitForExit();
      EXPECT_EQ(exitCode, 0);
      // Counted in the raw output, which keeps prompts that were cleared later: after N no second
      // one may have been shown.
      EXPECT_EQ(Occurrences(session->RawOutput(), kPagingPrompt), 1) << session->Text();
      break;
    case AtThePrompt::kShowsTheNextScreen:
      // F130.BAT is on the second page only. Waiting for it first keeps the prompt of the first
      // page from satisfying the next wait.
      ASSERT_TRUE(session->WaitFor("F130.BAT")) << session->Text();
      ASSERT_TRUE(session->WaitFor(kPagingPrompt)) << session->Text();
      // The second page adds 24 entries, F115.BAT to F138.BAT, which leaves F139.BAT for the
      // third.
      EXPECT_TRUE(Contains(session->Text(), "F138.BAT"));
      EXPECT_FALSE(Contains(session->Text(), "F139.BAT"));
      EXPECT_FALSE(Contains(session->Text(), "PROGRAM ABORTED")) << session->Text();
      session->Type("x");
      ASSERT_TRUE(session->WaitFor("occupying a total, in bytes, of:")) << session->Text();
      exitCode = session->WaitForExit();
      EXPECT_EQ(exitCode, 0);
      break;
    case AtThePrompt::kEndsTheRun:
      // Without keys the session was already waited for above, so this second call has to give the
      // same exit code again.
      exitCode = session->WaitForExit();
      EXPECT_EQ(exitCode, 1) << session->Text();
      EXPECT_EQ(Occurrences(session->RawOutput(), kPagingPrompt), 1) << session->Text();
      break;
    case AtThePrompt::kInterrupts:
      exitCode = session->WaitForExit();
      // 128 plus the signal number, 130 for SIGINT, is the shell convention for a process ended by
      // a signal.
      EXPECT_EQ(exitCode, 128 + SIGINT) << session->Text();
      break;
  }
  EXPECT_TRUE(session->TerminalInNormalMode());
  EXPECT_EQ(session->CursorRow(), c.cursorRow) << session->Text();
  EXPECT_EQ(session->CursorColumn(), c.cursorColumn) << session->Text();
  const std::string report = fixture_.Read("out.txt");
  const bool totals = c.outcome == AtThePrompt::kRunsNonStop || c.outcome == AtThePrompt::kShowsTheNextScreen;
  // The 40 extra files and the 8 of SetUp make 48. Comparing with the flag checks both directions:
  // totals appear when the search was finished and are absent when it was cut short.
  EXPECT_EQ(Contains(report, "Total number of matching files:               48\n"), totals) << report;
  const bool aborted = c.outcome == AtThePrompt::kQuits;
  // The message has 32 characters and a line feed, 33 in all. The size is checked first because
  // size() - 33 would wrap around on a shorter report and substr would throw.
  EXPECT_EQ(report.size() >= 33 && report.substr(report.size() - 33) == "PROGRAM ABORTED AT USER REQUEST.\n", aborted)
      << report;
}

// PgDn comes as 0 and scan code 81, which is also the letter Q: the whole key
// is read at the first prompt, so the second one still waits.
INSTANTIATE_TEST_SUITE_P(
    Keys, VdirrunPagingKeyTest,
    ::testing::Values(PagingKeyCase{"LowerCaseQ", "q", AtThePrompt::kQuits, 25, 1},
                      PagingKeyCase{"UpperCaseQ", "Q", AtThePrompt::kQuits, 25, 1},
                      PagingKeyCase{"UpperCaseN", "N", AtThePrompt::kRunsNonStop, 25, 1},
                      PagingKeyCase{"LowerCaseN", "n", AtThePrompt::kRunsNonStop, 25, 1},
                      PagingKeyCase{"Space", " ", AtThePrompt::kShowsTheNextScreen, 25, 1},
                      PagingKeyCase{"OtherLetter", "x", AtThePrompt::kShowsTheNextScreen, 25, 1},
                      PagingKeyCase{"PageDown", "\x1b[6~", AtThePrompt::kShowsTheNextScreen, 25, 1},
                      PagingKeyCase{"EndOfInput", "", AtThePrompt::kEndsTheRun, 25, 1},
                      PagingKeyCase{"CtrlC", "\x03", AtThePrompt::kInterrupts, 25, 1}),
    [](const ::testing::TestParamInfo<PagingKeyCase>& info) { return std::string(info.param.name); });

// A run that ends within the first screen leaves the cursor at the start of
// the row below the last one it wrote (the empty line after the totals),
// where the shell's prompt then comes.
TEST_F(VdirrunScreenTest, TheCursorIsLeftBelowTheLastLine) {
  auto session = Start({});
  ASSERT_TRUE(session->WaitFor("occupying a total, in bytes, of:")) << session->Text();
  EXPECT_EQ(session->WaitForExit(), 0);
  // Searches upwards from the bottom row for the last one that is not blank.
  int last = 25;
  while (last > 1 && session->Row(last).find_first_not_of(' ') == std::string::npos) --last;
  EXPECT_EQ(session->Row(last).rfind("  occupying a total, in bytes, of:         5,576", 0), 0u) << session->Text();
  // Three headings, eight entries, an empty line, the rule and three totals fill 16 rows, 6 to 21,
  // below the banner.
  EXPECT_EQ(last, 21) << session->Text();
  EXPECT_EQ(session->CursorRow(), 23) << session->Text();
  EXPECT_EQ(session->CursorColumn(), 1) << session->Text();
}

// Ctrl-C in the middle of the screen: the cursor goes to the start of the
// row below the pause's line, not where the pause left it.
TEST_F(VdirrunScreenTest, CtrlCAtTheClosingPauseLeavesTheCursorBelowIt) {
  auto session = Start({"/Z"});
  ASSERT_TRUE(session->WaitFor("Press any key to continue")) << session->Text();
  ASSERT_TRUE(session->WaitFor("occupying a total, in bytes, of:")) << session->Text();
  // The totals end in row 21 and two empty lines follow, which puts the pause in row 24 and the
  // cursor after Ctrl-C in row 25.
  EXPECT_EQ(session->Row(24).rfind("Press any key to continue ", 0), 0u) << session->Text();
  session->Type("\x03");
  EXPECT_EQ(session->WaitForExit(), 128 + SIGINT);
  EXPECT_TRUE(session->TerminalInNormalMode());
  EXPECT_EQ(session->CursorRow(), 25) << session->Text();
  EXPECT_EQ(session->CursorColumn(), 1) << session->Text();
}

// The totals must be on the screen before the key is sent; an ordinary key then ends the run with
// 0, where Ctrl-C gives 130.
TEST_F(VdirrunScreenTest, ClosingPauseWaitsForAKey) {
  auto session = Start({"/Z"});
  ASSERT_TRUE(session->WaitFor("Press any key to continue")) << session->Text();
  ASSERT_TRUE(session->WaitFor("occupying a total, in bytes, of:")) << session->Text();
  session->Type("x");
  EXPECT_EQ(session->WaitForExit(), 0);
  EXPECT_TRUE(session->TerminalInNormalMode());
}

// On a terminal the warning stays for a second before the banner clears it.
TEST_F(VdirrunScreenTest, EleventhExclusionWarningIsShown) {
  std::string configuration;
  for (int i = 0; i < 11; ++i) configuration += "E=C:\\DIR" + std::to_string(i) + "\r\n";
  fixture_.TextFile("VT.CFG", configuration);
  auto session = Start({}, {{"VTOOLS", "C:\\VT.CFG"}});
  ASSERT_TRUE(session->WaitFor("WARNING: Directory not excluded : Only 10 excludes allowed.")) << session->Text();
  // The space after DIR10 is the blank rest of the screen row, so the name must end there.
  EXPECT_TRUE(Contains(session->Text(), "Exclusion Skipped:C:\\DIR10 ")) << session->Text();
  // This line belongs to the terminal form of the warning; the text on standard error does not
  // have it.
  EXPECT_TRUE(Contains(session->Text(), "Execution Continues.")) << session->Text();
  ASSERT_TRUE(session->WaitFor("occupying a total, in bytes, of:")) << session->Text();
  EXPECT_EQ(session->WaitForExit(), 0);
}

// The warning's lines are gone with the banner's clear: the first page holds
// as many entries as without it.
TEST_F(VdirrunScreenTest, TheEleventhExclusionWarningTakesNoRowOfTheFirstPage) {
  ManyBatchFiles(40);
  std::string configuration;
  for (int i = 0; i < 11; ++i) configuration += "E=C:\\DIR" + std::to_string(i) + "\r\n";
  fixture_.TextFile("VT.CFG", configuration);
  auto session = Start({}, {{"VTOOLS", "C:\\VT.CFG"}});
  ASSERT_TRUE(session->WaitFor(kPagingPrompt)) << session->Text();
  EXPECT_EQ(session->Row(24).rfind(kPagingPrompt, 0), 0u) << session->Text();
  // Row 23 holds the 17th entry, F114.BAT, directly above the prompt, as on a first page without
  // the warning. Lines of the warning that were still counted would bring the prompt earlier.
  EXPECT_EQ(session->Row(23).rfind("    F114.BAT ", 0), 0u) << session->Text();
  // Runs on without further prompts, so that the wait for the exit cannot stall at the second
  // page.
  session->Type("n");
  EXPECT_EQ(session->WaitForExit(), 0);
}

}  // namespace
