// VASK run as a script runs it: the question and responses on the command
// line, the keys on standard input, the answer in the exit code.
#include <gtest/gtest.h>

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

// True when `wanted` stand in `lines` in this order, each as a whole line.
bool HasLinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < wanted.size() && line == wanted[next]) ++next;
  }
  return next == wanted.size();
}

struct AskCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string keys;
  int exitCode;
  // Lines of the screen, in order. For an end without an answer they stand
  // on standard error too.
  std::vector<std::string> shown;
};

void PrintTo(const AskCase& row, std::ostream* out) { *out << row.name; }

class VaskTest : public ::testing::TestWithParam<AskCase> {};

TEST_P(VaskTest, EndsWithThePositionOfTheAnswer) {
  const AskCase& row = GetParam();
  vt_test::FixtureTree tree;
  vt_test::RunOptions options;
  options.arguments = row.arguments;
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  options.input = row.keys;
  vt_test::RunResult result = vt_test::Run("vask", options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  EXPECT_TRUE(HasLinesInOrder(Lines(result.output), row.shown)) << result.output;
  if (row.exitCode == 0) {
    EXPECT_TRUE(HasLinesInOrder(Lines(result.error), row.shown)) << result.error;
  } else {
    EXPECT_EQ(result.error, "");
  }
}

const std::string kTen = "0,1,2,3,4,5,6,7,8,9";

INSTANTIATE_TEST_SUITE_P(
    Tails, VaskTest,
    ::testing::Values(
        AskCase{"YesInLowerCase", {"Continue?", "Y,N"}, "y", 1, {"", "Continue? ( Y,N )Y"}},
        AskCase{"OtherKeysIgnored", {"Continue?", "Y,N"}, "x\n Q0N", 2, {"", "Continue? ( Y,N )N"}},
        AskCase{"WholeTailInOneArgument", {"\"Continue?\" Y,N"}, "n", 2, {"Continue? ( Y,N )N"}},
        // VASK reads no switches: a question may begin with "/".
        AskCase{"QuestionBeginningWithASlash", {"/home is full. Continue?", "Y,N"}, "y", 1,
                {"/home is full. Continue? ( Y,N )Y"}},
        AskCase{"QuestionThatLooksLikeASwitch", {"/N", "Y,N"}, "n", 2, {"/N ( Y,N )N"}},
        AskCase{"SpacesInResponses", {"Continue?", "Y,", " N"}, "N", 2, {"Continue? ( Y,N )N"}},
        AskCase{"LeadingCommaDropped", {"Continue?", ",Y,N"}, "Y", 1, {"Continue? ( Y,N )Y"}},
        AskCase{"LowerCaseResponsesShownAsTyped", {"Go on?", "y,n"}, "N", 2, {"Go on? ( y,n )N"}},
        AskCase{"Digits", {"Which one", "1,2,3"}, "3", 3, {"Which one ( 1,2,3 )3"}},
        AskCase{"TenResponses", {"Digit?", kTen}, "9", 10, {"Digit? ( " + kTen + " )9"}},
        AskCase{"ElevenResponses", {"Digit?", kTen + ",A"}, "9", 0, {"ERROR : Invalid responses"}},
        AskCase{"SameResponseTwice", {"Sure?", "Y,Y"}, "y", 2, {"Sure? ( Y,Y )Y", "Y"}},
        // An extended key from a pipe is NUL and its scan code: Up is 72, "H".
        AskCase{"ExtendedKeyByItsScanCode", {"Move?", "H,P"}, std::string("\0H", 2), 1, {"Move? ( H,P )H"}},
        // A response of several characters gives its first and third.
        AskCase{"LongItemGivesTwoResponses", {"Pick", "ABC,D"}, "C", 2, {"Pick ( ABC,D )C"}},
        AskCase{"TrailingComma", {"Continue?", "Y,N,"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"NotALetterOrDigit", {"Continue?", "Y,?"}, "Y", 0, {"ERROR : Invalid responses"}},
        // The first and last of each allowed range answer; z and Z both
        // stand for Z, so Z is echoed twice and the last position wins.
        AskCase{"EdgesOfTheAllowedRanges", {"Edge?", "0,9,A,Z,a,z"}, "z", 6, {"Edge? ( 0,9,A,Z,a,z )Z", "Z"}},
        AskCase{"ZeroIsAResponse", {"Edge?", "0,9,A,Z,a,z"}, "0", 1, {"Edge? ( 0,9,A,Z,a,z )0"}},
        AskCase{"NineIsAResponse", {"Edge?", "0,9,A,Z,a,z"}, "9", 2, {"Edge? ( 0,9,A,Z,a,z )9"}},
        AskCase{"AIsAResponse", {"Edge?", "0,9,A,Z,a,z"}, "a", 5, {"Edge? ( 0,9,A,Z,a,z )A", "A"}},
        // The characters just outside those ranges are refused.
        AskCase{"SlashBeforeZero", {"Edge?", "Y,/"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"ColonAfterNine", {"Edge?", "Y,:"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"AtBeforeA", {"Edge?", "Y,@"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"BracketAfterZ", {"Edge?", "Y,["}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"BacktickBeforeLowerA", {"Edge?", "Y,`"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"BraceAfterLowerZ", {"Edge?", "Y,{"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"NoResponses", {"Continue?"}, "Y", 0, {"ERROR : Invalid responses"}},
        AskCase{"EmptyQuestionAndBadResponses",
                {"", "Y,"},
                "Y",
                0,
                {"ERROR : Invalid question", "ERROR : Invalid responses"}},
        AskCase{"QuestionNotInQuotes", {"Is", "\"this\"", "ok", "Y,N"}, "Y", 0, {"ERROR : Invalid question"}},
        AskCase{"NoClosingQuote", {"\"Continue? Y,N"}, "Y", 0, {"ERROR : Invalid question"}},
        AskCase{"EndOfKeyboardInput",
                {"Continue?", "Y,N"},
                "xz",
                0,
                {"Continue? ( Y,N )", "ERROR : No answer given: end of keyboard input"}},
        AskCase{"NoParameters", {}, "Y", 0, {"ERROR: No Paramaters Given."}},
        // The question is shown as typed (code page 437 lacks the euro: ⌂);
        // the responses stay ASCII letters and digits, so an accented one
        // is refused and an accented key answers nothing.
        AskCase{"QuestionBeyondAsciiShownAsTyped", {"Caf\xc3\xa9 ou th\xc3\xa9 \xe2\x82\xac?", "C,T"},
                "\xc3\xa9t", 2, {"Caf\xc3\xa9 ou th\xc3\xa9 \u2302? ( C,T )T"}},
        AskCase{"AccentedResponseRefused", {"Caf\xc3\xa9?", "\xc3\xa9,N"}, "N", 0, {"ERROR : Invalid responses"}}),
    [](const ::testing::TestParamInfo<AskCase>& info) { return std::string(info.param.name); });

struct StartUpCase {
  const char* name;
  std::string configuration;  // the file's text; unset VTOOLS when empty
  std::string shown;          // on standard error, and on the screen
  bool onScreen = true;       // a runtime error is reported on standard error only
};

void PrintTo(const StartUpCase& row, std::ostream* out) { *out << row.name; }

class VaskStartUpTest : public ::testing::TestWithParam<StartUpCase> {};

// Whatever ends the start-up, the script sees 0 (no answer) and the reason in
// its log.
TEST_P(VaskStartUpTest, AnErrorOfTheStartUpEndsWithZero) {
  const StartUpCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.Directory("taken");
  if (!row.configuration.empty()) tree.TextFile("vtools.cfg", row.configuration);
  vt_test::RunOptions options;
  options.arguments = {"Continue?", "Y,N"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()},
                         {"VTOOLS", tree.HostPath(row.configuration.empty() ? "missing.cfg" : "vtools.cfg")}};
  options.workingDirectory = tree.Root();
  options.input = "Y";
  vt_test::RunResult result = vt_test::Run("vask", options);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(result.output.find(row.shown) != std::string::npos, row.onScreen) << result.output;
  EXPECT_NE(result.error.find(row.shown), std::string::npos) << result.error;
  EXPECT_EQ(result.output.find("Continue? ("), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, VaskStartUpTest,
    ::testing::Values(StartUpCase{"MissingConfigurationFile", "", "Configuration File Does Not Exist."},
                      StartUpCase{"InvalidConfigurationLine", "MONO=NO\r\n#comment\r\n", "ERROR: Invalid Switch"},
                      StartUpCase{"ReportDirectoryMissing", "REPORT=C:\\NOPE\\X.TXT\r\n",
                                  "ERROR: Path to Report File Does Not Exist."},
                      // A directory stands where the report file would be
                      // created: a runtime error, reported by the platform.
                      StartUpCase{"ReportFileCannotBeCreated", "REPORT=C:\\TAKEN\r\n", "Runtime error 5", false}),
    [](const ::testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

TEST(VaskScreenTest, TheQuestionStandsOnRowTwoAndTheUpArrowAnswersH) {
  vt_test::FixtureTree tree;
  vt_test::ScreenSession session(vt_test::ProgramPath("vask"), {"Move up?", "H,P"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("Move up? ( H,P )")) << session.Text();
  EXPECT_EQ(session.Row(2).rfind("Move up? ( H,P )", 0), 0u) << session.Text();
  // The banner was cleared away.
  EXPECT_EQ(session.Text().find("Ask Utility"), std::string::npos) << session.Text();
  session.Type("x\x1b[A");
  EXPECT_EQ(session.WaitForExit(), 1);
  EXPECT_EQ(session.Row(2).rfind("Move up? ( H,P )H ", 0), 0u) << session.Text();
  EXPECT_TRUE(session.TerminalInNormalMode());
}

}  // namespace
