// The probe with standard output on a pipe (line mode) and keys from a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "probe.h"
#include "tests/support/runner.h"

namespace {

vt_test::RunResult Probe(std::vector<std::string> steps, std::string input = "",
                         std::vector<std::pair<std::string, std::string>> environment = {}) {
  vt_test::RunOptions options;
  options.arguments = std::move(steps);
  options.input = std::move(input);
  options.environment = std::move(environment);
  options.timeoutSeconds = 20;
  return vt_test::Run(probe::Path(), options);
}

std::string Lines(const std::string& prefix, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

struct LineCase {
  const char* name;
  std::vector<std::string> steps;
  std::string output;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineMode : public testing::TestWithParam<LineCase> {};

TEST_P(LineMode, WritesOnlyWhatStaysOnTheScreen) {
  vt_test::RunResult result = Probe(GetParam().steps);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.output, GetParam().output);
  EXPECT_EQ(result.error, "");
}

const LineCase kLineCases[] = {
    {"RowsScrollOffInOrder", {"lines:60:L"}, Lines("L", 1, 60)},
    {"TrailingBlanksRemoved", {"text:abc   ", "line", "text:x  ", "at:1,2", "eol"}, "abc\n\n"},
    {"LastRowWithoutLineEnd", {"text:one", "line", "text:two"}, "one\ntwo\n"},
    {"EmptyLinesKeptDownToTheLastWritten", {"text:a", "line", "line", "line"}, "a\n\n\n"},
    {"StatusLineNeverAppears",
     {"text:head", "line", "status:5000", "at:1,2", "eol", "text:result", "line", "lines:40:L"},
     "head\nresult\n" + Lines("L", 1, 40)},
    {"OverwrittenBeforeScrollingOff", {"text:first", "at:1,1", "text:second", "line", "lines:30:x"},
     "second\n" + Lines("x", 1, 30)},
    {"ClearedScreenDiscardsItsRows", {"lines:10:gone", "clear", "text:kept"}, "kept\n"},
    {"ClearAfterScrolledRowsKeepsThoseOut", {"lines:30:L", "clear", "text:end"}, Lines("L", 1, 6) + "end\n"},
    // The screen wraps at column 80; a line wider than that is written
    // whole, so that a reader (grep) finds it as it was written.
    {"LongLineWrittenWhole", {"text:" + std::string(85, 'w')}, std::string(85, 'w') + "\n"},
    {"LineOfExactlyARowIsOneLine", {"repeat:80:a", "line", "text:b"}, std::string(80, 'a') + "\nb\n"},
    {"LineOfExactlyARowAtTheEnd", {"text:x", "line", "repeat:80:a"}, "x\n" + std::string(80, 'a') + "\n"},
    {"BlanksWhereTheLineWrapsKept", {"repeat:78:a", "text:  b"}, std::string(78, 'a') + "  b\n"},
    {"ScrolledWrappedLineStaysWhole", {"lines:30:L", "repeat:170:p", "line", "text:e"},
     Lines("L", 1, 30) + std::string(170, 'p') + "\ne\n"},
    // A row written over from column 1 is a line of its own: the line above
    // it no longer runs on into it.
    {"RowBelowAWrapWrittenOver", {"repeat:85:a", "line", "at:1,2", "eol", "text:new"},
     std::string(80, 'a') + "\nnew\n"},
    {"BellTakesNoCell", {"text:a%07b"}, "ab\n"},
    {"Cp437ShownAsUtf8", {"text:%C4%B3%10%82"}, "─│►é\n"},
    {"RowsAboveTheCursorAreLines", {"at:1,3", "text:x"}, "\n\nx\n"},
    {"ColoursWriteNothing", {"fg:12", "bg:1", "text:red", "fg:139"}, "red\n"},
    {"ControlCharactersMoveTheCursor", {"text:abc%0Dx%0Ay"}, "xbc\n y\n"},
    // A line that wraps is one line: clearing it clears every row it took.
    {"ClearedWrappedLineLeavesNoRow", {"text:head", "line", "repeat:170:p", "clearline", "text:short"},
     "head\nshort\n"},
    {"ClearedLineOfExactlyARow", {"repeat:80:p", "clearline", "text:short"}, "short\n"},
    {"ClearedWrappedLineOnTheBottomRow", {"lines:30:L", "repeat:170:p", "clearline", "text:end"},
     Lines("L", 1, 30) + "end\n"},
    // Rows of the line that scrolled off the top wait for the line's end:
    // written when it ends, dropped when it is cleared.
    {"ScrolledOffRowsOfAClearedLineDropped", {"text:a", "line", "repeat:2100:p", "clearline", "text:x"},
     "a\nx\n"},
    {"ScrolledOffRowsOfAnEndedLineWritten", {"repeat:2010:p", "line", "text:next"},
     std::string(2010, 'p') + "\nnext\n"},
    // Text that reaches column 80 wraps: the line takes the row below too.
    {"WrappedRowsCounted", {"repeat:170:p", "rows", "repeat:80:q", "clearline", "rows"},
     std::string(170, 'p') + "W:2,3\nW:2,1\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, LineMode, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(LineModeCursor, ReadsComeFromTheModel) {
  vt_test::RunResult result = Probe({"at:7,4", "text:abc", "cursor"});
  EXPECT_EQ(result.output, "\n\n\n      abcC:10,4\n");
}

struct KeyInputCase {
  const char* name;
  std::vector<std::string> steps;
  std::string input;
  std::string output;
};

void PrintTo(const KeyInputCase& c, std::ostream* os) { *os << c.name; }

class PipeKeys : public testing::TestWithParam<KeyInputCase> {};

TEST_P(PipeKeys, BytesAreKeysAndTheEndNeverHangs) {
  vt_test::RunResult result = Probe(GetParam().steps, GetParam().input);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.output, GetParam().output);
}

const KeyInputCase kKeyInputCases[] = {
    {"LineFeedIsEnter", {"key:4"}, "a\nb\n", "K:97,13,98,13\n"},
    {"CrLfIsOneEnter", {"key:3"}, "a\r\nb", "K:97,13,98\n"},
    {"EscapeBytesStayBytes", {"key:3"}, "\x1b[A", "K:27,91,65\n"},
    {"ExtendedKeyAsNulAndScanCode", {"key:2"}, std::string("\0P", 2), "K:0,80\n"},
    {"EndOfInputForEveryRead", {"key:3"}, "x", "K:120,-1,-1\n"},
    {"NoInputAtAll", {"key:2"}, "", "K:-1,-1\n"},
    {"PollingWaitEnds", {"pressed", "pressed"}, "q", "P:113\nP:-1\n"},
    {"LineWithBackspace", {"keyline", "keyline"}, "abx\bc\nnext\n", "abc\nL:abc\nnext\nL:next\n"},
    {"LineAtEndOfInput", {"keyline"}, "partial", "partialL:EOF\n"},
    // A typed line is UTF-8: each character is echoed, erased and counted as
    // one, in code page 437; what it lacks and a byte that is not UTF-8 are ⌂.
    {"LineOfUtf8", {"keyline"}, "caf\xc3\xa9\b\xc3\x89 \xe2\x82\xac\xe9!\n",
     "caf\xc3\x89 \u2302\u2302!\nL:caf\xc3\x89 \u2302\u2302!\n"},
    {"LineLimitCountsCharacters", {"keyline"}, Repeated("\xc3\xa9", 25) + "\n",
     Repeated("\xc3\xa9", 20) + "\nL:" + Repeated("\xc3\xa9", 20) + "\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, PipeKeys, testing::ValuesIn(kKeyInputCases),
                         [](const testing::TestParamInfo<KeyInputCase>& info) { return info.param.name; });

TEST(Parameters, TailGivenAsDosWouldPassIt) {
  vt_test::RunResult result = Probe({"tail", "Y,N"});
  EXPECT_EQ(result.output, "T:[ \"tail\" Y,N]\n?:Y,N\n");
}

// Parameters are taken from UTF-8 into code page 437 once: shown again, they
// are what was typed, where code page 437 has the character.
TEST(Parameters, TypedBeyondAsciiTheyAreCodePage437) {
  vt_test::RunResult result = Probe({"tail", "caf\xc3\xa9", "\xe2\x82\xac"});
  // (The probe's own "?:" lines show its steps' bytes unconverted.)
  EXPECT_EQ(result.output.rfind("T:[ \"tail\" caf\xc3\xa9 \u2302]\n", 0), 0u) << result.output;
}

TEST(EnvironmentView, VtoolsHostPathBecomesItsDosPath) {
  probe::TempDir dir;
  std::filesystem::create_directories(dir / "vt");
  std::ofstream(dir / "vt/vtools.cfg") << "MONO=NO\n";
  vt_test::RunOptions options;
  options.arguments = {"env"};
  options.workingDirectory = dir.path();
  options.environment = {{"VDRIVES", "C=" + dir.path()}, {"VTOOLS", dir / "vt/vtools.cfg"}, {"SHELL", "/bin/testsh"}};
  vt_test::RunResult result = vt_test::Run(probe::Path(), options);
  ASSERT_EQ(result.exitCode, 0) << result.error;
  EXPECT_NE(result.output.find("E:VTOOLS=C:\\VT\\VTOOLS.CFG\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("E:COMSPEC=/bin/testsh\n"), std::string::npos) << result.output;
}

TEST(Start, RefusesAWorkingDirectoryOnNoDrive) {
  probe::TempDir dir;
  std::filesystem::create_directories(dir / "drive");
  vt_test::RunOptions options;
  options.arguments = {"text:never"};
  options.workingDirectory = dir.path();
  options.environment = {{"VDRIVES", "C=" + (dir / "drive")}};
  vt_test::RunResult result = vt_test::Run(probe::Path(), options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
}

// The message of a working directory outside the drives shows the host path
// and VDRIVES with their control characters made visible.
TEST(Start, NoByteOfTheHostPathActsOnTheTerminal) {
  probe::TempDir dir;
  const std::string odd = dir / "odd\x1b[31m\r\a\xc2\x9b\xff";
  std::filesystem::create_directories(odd);
  std::filesystem::create_directories(dir / "drive");
  vt_test::RunOptions options;
  options.arguments = {"text:never"};
  options.workingDirectory = odd;
  options.environment = {{"VDRIVES", "C=" + (dir / "drive") + "\x07"}};
  vt_test::RunResult result = vt_test::Run(probe::Path(), options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.error.find("odd←[31m♪•\xef\xbf\xbd\xef\xbf\xbd is on no drive"), std::string::npos)
      << result.error;
  EXPECT_NE(result.error.find("drive•)"), std::string::npos) << result.error;
  for (char c : result.error.substr(0, result.error.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
}

TEST(RuntimeError, ReportsTheNumberAndEndsWithIt) {
  vt_test::RunResult result = Probe({"text:before", "line", "fail:39", "text:never"});
  EXPECT_EQ(result.exitCode, 39);
  EXPECT_EQ(result.output, "before\n");
  EXPECT_EQ(result.error, "Runtime error 39 testing C:\\PROBE.TXT\n");
}

TEST(RuntimeError, AFailedScreenWriteIsAFailedCheckedOperation) {
  vt_test::RunResult result = Probe({"lines:30:L"}, "", {{"PROBE_STDOUT", "/dev/full"}});
  EXPECT_EQ(result.exitCode, 39);
  EXPECT_EQ(result.error, "Runtime error 39 writing CON\n");
}

TEST(RuntimeError, ABrokenPipeEndsSilently) {
  vt_test::RunResult result = Probe({"lines:30:L"}, "", {{"PROBE_STDOUT", "broken"}});
  EXPECT_EQ(result.exitCode, 128 + SIGPIPE);
  EXPECT_EQ(result.error, "");
}

TEST(ExitCode, EndProgramGivesIt) {
  vt_test::RunResult result = Probe({"text:x", "exit:3", "text:never"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "x\n");
}

TEST(Printer, FileGetsCrLfAndFormFeedAppended) {
  probe::TempDir dir;
  std::ofstream(dir / "lpt1.txt") << "old page\n";
  vt_test::RunResult result =
      Probe({"print:Hello", "printraw:%C4%C4", "print:", "ff"}, "", {{"VPRINTER", dir / "lpt1.txt"}});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(probe::ReadFile(dir / "lpt1.txt"), "old page\nHello\r\n──\r\n\f");
}

// The control range reaches the printer as the screen and the report file
// show it (VGLOBAL's triangle, an escape in a file name), never as a code
// that the printer would act on; tab, CR, LF and form feed stay codes.
TEST(Printer, ControlRangeGetsThePcGlyphs) {
  probe::TempDir dir;
  vt_test::RunResult result =
      Probe({"print:%10 %1B[1mX%09Y%01%7F", "printraw:%0C"}, "", {{"VPRINTER", dir / "lpt1.txt"}});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(probe::ReadFile(dir / "lpt1.txt"), "\u25BA \u2190[1mX\tY\u263A\u2302\r\n\f");
}

TEST(Printer, OpenedOnlyAtTheFirstWrite) {
  probe::TempDir dir;
  vt_test::RunResult result = Probe({"text:no print"}, "", {{"VPRINTER", dir / "lpt1.txt"}});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_FALSE(std::filesystem::exists(dir / "lpt1.txt"));
}

// A command that went away fails the write and then ends with a failure of
// its own: one report, the first failure's number.
TEST(Printer, AFailureIsReportedOnce) {
  vt_test::RunResult result =
      Probe({"print:x", "sleep:300", "printcheck:y", "text:never"}, "", {{"VPRINTER", "|exit 3"}});
  EXPECT_EQ(result.exitCode, 31) << result.output;
  EXPECT_EQ(result.error, "Runtime error 31 writing LPT1\n");
}

TEST(Printer, PipeToACommand) {
  probe::TempDir dir;
  vt_test::RunResult result =
      Probe({"print:Piped", "ff"}, "", {{"VPRINTER", "|cat > '" + (dir / "out.txt") + "'"}});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(probe::ReadFile(dir / "out.txt"), "Piped\r\n\f");
}

TEST(Printer, FailuresAreDosErrors) {
  probe::TempDir dir;
  vt_test::RunResult result = Probe({"print:x"}, "", {{"VPRINTER", dir / "missing/lpt1"}});
  EXPECT_EQ(result.output, "PE:3\n");
  result = Probe({"print:x"}, "", {{"VPRINTER", "|cat >/dev/null; exit 1"}});
  EXPECT_EQ(result.exitCode, 21) << result.output;
  EXPECT_EQ(result.error, "Runtime error 21 closing LPT1\n");
}

TEST(StartedProgram, OutputStaysInOrder) {
  vt_test::RunResult result =
      Probe({"text:before", "line", "text:pending", "run:/bin/sh|/c echo child; exit 3", "text:after"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.output, "before\npending\nchild\nR:3\nafter\n");
}

TEST(StartedProgram, MissingProgramIsADosError) {
  vt_test::RunResult result = Probe({"run:C:\\NO\\SUCH.EXE|x"});
  EXPECT_EQ(result.output.rfind("R:-", 0), 0u) << result.output;
}

}  // namespace
