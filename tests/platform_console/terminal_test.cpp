// The probe on an 80x25 pseudo-terminal: what the user sees, and the state the
// terminal is left in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "probe.h"
#include "tests/support/keys_from_terminal.h"
#include "tests/support/screen.h"

namespace {

std::unique_ptr<vt_test::ScreenSession> Start(const std::vector<std::string>& steps,
                                              vt_test::TerminalSize terminal = {}) {
  return std::make_unique<vt_test::ScreenSession>(probe::Path(), steps,
                                                  std::vector<std::pair<std::string, std::string>>{}, "", terminal);
}

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The terminal is given back in its own colours and with the whole screen
// to scroll: after the last colour we set comes a reset of both.
void ExpectTerminalGivenBack(vt_test::ScreenSession& screen) {
  EXPECT_TRUE(screen.TerminalInNormalMode());
  const std::string& raw = screen.RawOutput();
  std::size_t lastColour = raw.rfind("\x1b[0;");
  std::size_t reset = raw.rfind("\x1b[0m");
  std::size_t region = raw.rfind("\x1b[r");
  ASSERT_NE(reset, std::string::npos);
  ASSERT_NE(region, std::string::npos);
  if (lastColour != std::string::npos) {
    EXPECT_GT(reset, lastColour);
    EXPECT_GT(region, lastColour);
  }
}

TEST(TerminalScreen, ColoursMapToTheAnsiPalette) {
  auto screen = Start({"text:plain", "fg:1", "text:B", "fg:12", "text:R", "fg:139", "text:C", "fg:7", "bg:4",
                       "text:G", "key:1"});
  ASSERT_TRUE(screen->WaitFor("plainBRCG"));
  // Until a program chooses a colour, the terminal's own.
  EXPECT_EQ(screen->Cell(1, 1).foreground, -1);
  EXPECT_EQ(screen->Cell(1, 1).background, -1);
  // DOS 1 blue is ANSI blue (4), on DOS's black.
  EXPECT_EQ(screen->Cell(6, 1).foreground, 4);
  EXPECT_EQ(screen->Cell(6, 1).background, 0);
  // DOS 12 light red is bright red (9).
  EXPECT_EQ(screen->Cell(7, 1).foreground, 9);
  // 139: blinking light cyan, bright cyan (14).
  EXPECT_EQ(screen->Cell(8, 1).foreground, 14);
  EXPECT_TRUE(screen->Cell(8, 1).blink);
  // Background 4 red is ANSI red (1); the blink went with the colour.
  EXPECT_EQ(screen->Cell(9, 1).foreground, 7);
  EXPECT_EQ(screen->Cell(9, 1).background, 1);
  EXPECT_FALSE(screen->Cell(9, 1).blink);
  screen->Type("x");
  EXPECT_EQ(screen->WaitForExit(), 0);
  ExpectTerminalGivenBack(*screen);
}

// Select Graphic Rendition sequences that choose a colour or blinking: every
// one but a reset (0) and reverse video (7).
int ColourSequences(const std::string& raw) {
  int count = 0;
  for (std::size_t at = raw.find("\x1b["); at != std::string::npos; at = raw.find("\x1b[", at + 2)) {
    const std::size_t end = raw.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || raw[end] != 'm') continue;
    const std::string parameters = raw.substr(at + 2, end - at - 2) + ";";
    for (std::size_t start = 0, semicolon; (semicolon = parameters.find(';', start)) != std::string::npos;
         start = semicolon + 1) {
      const std::string parameter = parameters.substr(start, semicolon - start);
      if (parameter != "" && parameter != "0" && parameter != "7") {
        ++count;
        break;
      }
    }
  }
  return count;
}

struct ColourCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  bool coloured;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class TerminalColours : public testing::TestWithParam<ColourCase> {};

// NO_COLOR set to anything but nothing, as the no-color convention has it,
// and a dumb terminal get no colour whatever the program asks for.
TEST_P(TerminalColours, NoColorAndADumbTerminalGetNone) {
  vt_test::ScreenSession screen(probe::Path(), {"fg:12", "bg:1", "text:R", "fg:139", "text:C", "key:1"},
                                GetParam().environment, "");
  ASSERT_TRUE(screen.WaitFor("RC"));
  const bool coloured = GetParam().coloured;
  EXPECT_EQ(screen.Cell(1, 1).foreground, coloured ? 9 : -1);
  EXPECT_EQ(screen.Cell(1, 1).background, coloured ? 4 : -1);
  EXPECT_EQ(screen.Cell(2, 1).blink, coloured);
  screen.Type("x");
  EXPECT_EQ(screen.WaitForExit(), 0);
  EXPECT_EQ(ColourSequences(screen.RawOutput()) > 0, coloured) << screen.RawOutput();
  EXPECT_TRUE(screen.TerminalInNormalMode());
}

const ColourCase kColourCases[] = {
    {"Coloured", {}, true},
    {"NoColor", {{"NO_COLOR", "1"}}, false},
    {"NoColorOfAnyValue", {{"NO_COLOR", "no"}}, false},
    {"NoColorEmptyIsUnset", {{"NO_COLOR", ""}}, true},
    {"DumbTerminal", {{"TERM", "dumb"}}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, TerminalColours, testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

TEST(TerminalScreen, LineEndOnRow25Scrolls) {
  auto screen = Start({"lines:30:L", "text:" + std::string(85, 'w'), "key:1"});
  ASSERT_TRUE(screen->WaitFor(std::string(5, 'w')));
  // 30 lines and a wrapped one: 7 rows scrolled off.
  EXPECT_EQ(Trimmed(screen->Row(1)), "L8");
  EXPECT_EQ(Trimmed(screen->Row(23)), "L30");
  EXPECT_EQ(Trimmed(screen->Row(24)), std::string(80, 'w'));
  EXPECT_EQ(Trimmed(screen->Row(25)), std::string(5, 'w'));
  screen->Type("x");
  EXPECT_EQ(screen->WaitForExit(), 0);
}

TEST(TerminalScreen, StatusLineAndClearAsOnDos) {
  auto screen = Start({"text:gone", "clear", "text:head", "line", "status:2000", "line", "text:Box %C4%B3",
                       "at:70,10", "text:far", "cursor", "key:1"});
  ASSERT_TRUE(screen->WaitFor("C:73,10"));
  EXPECT_EQ(Trimmed(screen->Row(1)), "head");
  EXPECT_EQ(Trimmed(screen->Row(2)), "C:\\STATUS\\1999");
  EXPECT_EQ(Trimmed(screen->Row(3)), "Box ─│");
  EXPECT_EQ(screen->Row(10).substr(0, 72), std::string(69, ' ') + "far");
  screen->Type("x");
  EXPECT_EQ(screen->WaitForExit(), 0);
}

TEST(TerminalScreen, AClearedWrappedLineClearsEveryRowItTook) {
  auto screen = Start({"text:head", "line", "repeat:170:p", "clearline", "text:short", "cursor", "key:1"});
  ASSERT_TRUE(screen->WaitFor("C:6,2"));
  EXPECT_EQ(Trimmed(screen->Row(1)), "head");
  EXPECT_EQ(Trimmed(screen->Row(2)), "shortC:6,2");
  EXPECT_EQ(Trimmed(screen->Row(3)), "");
  EXPECT_EQ(Trimmed(screen->Row(4)), "");
  screen->Type("x");
  EXPECT_EQ(screen->WaitForExit(), 0);
}

// Once colours are chosen, a terminal that blanks cells in its own
// background must still show every blank, cleared, skipped or scrolled in,
// on the chosen one.
TEST(TerminalScreen, BlanksTakeTheChosenBackgroundWithoutBackgroundErase) {
  vt_test::TerminalSize terminal;
  terminal.backgroundColourErase = false;
  auto screen = Start({"fg:15", "clear", "fg:14", "text:NAME.TXT", "at:23,1", "text:-----A", "line", "lines:30:L",
                       "text:status", "eol", "clearline", "text:x", "key:1"},
                      terminal);
  ASSERT_TRUE(screen->WaitFor("L30"));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen->Cell(column, row).background, 0) << column << "," << row << "\n" << screen->Text();
    }
  }
  screen->Type("x");
  EXPECT_EQ(screen->WaitForExit(), 0);
}

// Terminal colours until a program chooses: blanks stay the terminal's own.
TEST(TerminalScreen, BlanksStayTheTerminalsOwnUntilColoursAreChosen) {
  vt_test::TerminalSize terminal;
  terminal.backgroundColourErase = false;
  auto screen = Start({"clear", "text:a", "at:23,1", "text:b", "lines:30:L", "text:x", "key:1"}, terminal);
  ASSERT_TRUE(screen->WaitFor("L30"));
  EXPECT_EQ(screen->Cell(10, 1).background, -1);
  EXPECT_EQ(screen->Cell(10, 25).background, -1);
  screen->Type("x");
  EXPECT_EQ(screen->WaitForExit(), 0);
}

struct KeyCase {
  const char* name;
  std::string typed;
  int count;
  std::string shown;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TerminalKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, ArriveAsDosCodes) {
  auto screen = Start({"text:ready", "line", "key:" + std::to_string(GetParam().count)});
  ASSERT_TRUE(screen->WaitFor("ready"));
  screen->Type(GetParam().typed);
  EXPECT_TRUE(screen->WaitFor(GetParam().shown)) << screen->Text();
  EXPECT_EQ(screen->WaitForExit(), 0);
  EXPECT_TRUE(screen->TerminalInNormalMode());
}

const KeyCase kTerminalKeys[] = {
    {"Arrows", "\x1b[A\x1bOB", 4, "K:0,72,0,80"},
    {"FunctionKeys", "\x1bOP\x1b[21~\x1b[24~", 6, "K:0,59,0,68,0,134"},
    {"EnterAndBackspace", "\r\x7f", 2, "K:13,8"},
    {"LoneEscAfterTheTimeout", "\x1b", 1, "K:27"},
};

INSTANTIATE_TEST_SUITE_P(Table, TerminalKeys, testing::ValuesIn(kTerminalKeys),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(TerminalKeys, LineIsEchoed) {
  auto screen = Start({"text:Name? ", "keyline"});
  ASSERT_TRUE(screen->WaitFor("Name?"));
  screen->Type("abx\x7f" "c\r");
  EXPECT_TRUE(screen->WaitFor("L:abc"));
  EXPECT_EQ(Trimmed(screen->Row(1)), "Name? abc");
  EXPECT_EQ(screen->WaitForExit(), 0);
}

struct SignalCase {
  const char* name;
  int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class TerminalSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignals, TerminalRestored) {
  auto screen = Start({"fg:14", "bg:1", "text:waiting", "key:1"});
  ASSERT_TRUE(screen->WaitFor("waiting"));
  ASSERT_FALSE(screen->TerminalInNormalMode());
  screen->Signal(GetParam().signalNumber);
  EXPECT_EQ(screen->WaitForExit(), 128 + GetParam().signalNumber);
  ExpectTerminalGivenBack(*screen);
}

const SignalCase kSignals[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}, {"HangUp", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(Table, TerminalSignals, testing::ValuesIn(kSignals),
                         [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST(TerminalSignals, CtrlCInterrupts) {
  auto screen = Start({"text:waiting", "key:1"});
  ASSERT_TRUE(screen->WaitFor("waiting"));
  screen->Type("\x03");
  EXPECT_EQ(screen->WaitForExit(), 128 + SIGINT);
  EXPECT_TRUE(screen->TerminalInNormalMode());
}

TEST(TerminalSignals, SuspendRestoresAndResumeRedraws) {
  auto screen = Start({"text:kept on screen", "key:1"});
  ASSERT_TRUE(screen->WaitFor("kept on screen"));
  screen->Signal(SIGTSTP);
  bool normal = false;
  for (int i = 0; i < 100 && !normal; ++i) {
    screen->WaitFor("never shown", 20);
    normal = screen->TerminalInNormalMode();
  }
  EXPECT_TRUE(normal);
  screen->Signal(SIGCONT);
  bool raw = false;
  for (int i = 0; i < 100 && !raw; ++i) {
    screen->WaitFor("never shown", 20);
    raw = !screen->TerminalInNormalMode();
  }
  EXPECT_TRUE(raw);
  EXPECT_TRUE(screen->WaitFor("kept on screen"));
  screen->Type("a");
  EXPECT_TRUE(screen->WaitFor("K:97"));
  EXPECT_EQ(screen->WaitForExit(), 0);
}

// On a taller terminal the shell writes its job lines and the typed command
// below our rows while we are stopped; they go when we are back.
TEST(TerminalSignals, ResumeClearsWhatTheShellWroteBelowOurRows) {
  vt_test::TerminalSize terminal;
  terminal.rows = 40;
  auto screen = Start({"lines:30:L", "text:kept", "key:1"}, terminal);
  ASSERT_TRUE(screen->WaitFor("kept"));
  screen->Signal(SIGTSTP);
  bool normal = false;
  for (int i = 0; i < 100 && !normal; ++i) {
    screen->WaitFor("never shown", 20);
    normal = screen->TerminalInNormalMode();
  }
  ASSERT_TRUE(normal);
  // The restore was written before the modes were set back: read it all.
  screen->WaitFor("never shown", 100);
  // The cursor went below the last row we sent.
  EXPECT_EQ(screen->CursorRow(), 26);
  EXPECT_EQ(screen->CursorColumn(), 1);
  screen->WriteFromOutside("\r\n[1]+  Stopped                 probe\r\n$ fg\r\nprobe\r\n");
  ASSERT_EQ(Trimmed(screen->Row(27)), "[1]+  Stopped                 probe");
  screen->Signal(SIGCONT);
  bool raw = false;
  for (int i = 0; i < 100 && !raw; ++i) {
    screen->WaitFor("never shown", 20);
    raw = !screen->TerminalInNormalMode();
  }
  ASSERT_TRUE(raw);
  screen->Type("a");
  ASSERT_TRUE(screen->WaitFor("K:97"));
  EXPECT_EQ(Trimmed(screen->Row(1)), "L8");
  EXPECT_EQ(Trimmed(screen->Row(23)), "L30");
  EXPECT_EQ(Trimmed(screen->Row(24)), "keptK:97");
  for (int row = 26; row <= 40; ++row) EXPECT_EQ(Trimmed(screen->Row(row)), "") << row << "\n" << screen->Text();
  EXPECT_EQ(screen->WaitForExit(), 0);
}

// Output that never left the buffer was never seen: an interrupt then puts
// the cursor where the terminal had it, not below rows that are not there.
TEST(TerminalSignals, InterruptBeforeTheFirstOutputLeavesTheCursorAlone) {
  auto screen = Start({"lines:5:L", "stall:5000", "key:1"});
  screen->WaitFor("never shown", 300);
  screen->Signal(SIGINT);
  EXPECT_EQ(screen->WaitForExit(), 128 + SIGINT);
  EXPECT_EQ(screen->CursorRow(), 1);
  EXPECT_EQ(screen->CursorColumn(), 1);
  EXPECT_TRUE(screen->TerminalInNormalMode());
}

TEST(TerminalSignals, InterruptPlacesTheCursorBelowTheRowsSent) {
  auto screen = Start({"lines:5:L", "key:1", "lines:5:M", "stall:5000"});
  ASSERT_TRUE(screen->WaitFor("L5"));
  screen->Type("a");
  screen->WaitFor("never shown", 300);
  screen->Signal(SIGINT);
  EXPECT_EQ(screen->WaitForExit(), 128 + SIGINT);
  // Rows 1 to 5 were sent before the key wait; the key's line and the M
  // lines after it were not.
  EXPECT_EQ(screen->CursorRow(), 6);
  EXPECT_EQ(screen->CursorColumn(), 1);
}

TEST(TerminalProgram, ChildGetsCtrlCAndTheTerminal) {
  auto screen = Start({"text:menu", "line", "run:/bin/sh|/c stty -a | grep -o ' icanon' ; echo started; sleep 20",
                       "cursor", "key:1"});
  ASSERT_TRUE(screen->WaitFor("started"));
  // The child had the terminal in its normal mode.
  EXPECT_TRUE(screen->WaitFor(" icanon"));
  // Give the shell time to start the sleep it then waits for.
  screen->WaitFor("never shown", 300);
  screen->Type("\x03");
  ASSERT_TRUE(screen->WaitFor("R:130")) << screen->Text();
  // The cursor is learnt from the terminal after the child wrote to it.
  EXPECT_TRUE(screen->WaitFor("C:1,5")) << screen->Text();
  screen->Type("z");
  EXPECT_TRUE(screen->WaitFor("K:122"));
  EXPECT_EQ(screen->WaitForExit(), 0);
  EXPECT_TRUE(screen->TerminalInNormalMode());
}

}  // namespace

namespace {

// Keys from a terminal, screen into a pipe: the prompts go to standard error.
TEST(InvisiblePrompt, CopiedToStandardErrorOncePerPrompt) {
  vt_test::KeysFromTerminal run(probe::Path(), {"text:Question? ", "pressed", "text:Again? ", "key:1"});
  ASSERT_TRUE(run.WaitForError("Question?"));
  // Several polls of the waiting loop pass: the prompt is not repeated.
  run.WaitForError("never written", 400);
  run.Type("y");
  ASSERT_TRUE(run.WaitForError("Again?"));
  run.Type("n");
  std::string output;
  EXPECT_EQ(run.Finish(output), 0);
  EXPECT_EQ(run.Error(), "Question?\nAgain?\n");
  EXPECT_EQ(output, "Question? P:121\nAgain? K:110\n");
}

// A question wider than the screen wraps: the whole of it goes to standard
// error, also when its first rows have scrolled off the top.
TEST(InvisiblePrompt, AWrappedQuestionIsCopiedWhole) {
  vt_test::KeysFromTerminal run(probe::Path(), {"lines:24:L", "repeat:100:q", "text:?", "key:1"});
  ASSERT_TRUE(run.WaitForError("?"));
  run.Type("n");
  std::string output;
  EXPECT_EQ(run.Finish(output), 0);
  EXPECT_EQ(run.Error(), std::string(100, 'q') + "?\n");
}

}  // namespace

namespace {

// The terminal's rows from the first, trailing blanks removed, down to the
// last that holds text.
std::vector<std::string> ShownLines(vt_test::ScreenSession& screen) {
  std::vector<std::string> lines;
  for (int row = 1; row <= screen.Rows(); ++row) lines.push_back(Trimmed(screen.Row(row)));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A terminal that takes no escape sequence gets the lines that a file gets,
// each once, and those of a cleared screen too; a question stands with
// everything above it before its key is waited for, and what is typed is
// echoed and erased on it by carriage returns alone.
TEST(DumbTerminal, GetsPlainLinesAndSeesEveryQuestionBeforeItsKey) {
  vt_test::ScreenSession screen(probe::Path(),
                                {"lines:3:L", "text:Question? ", "key:1", "text:Name? ", "keyline", "clear",
                                 "lines:2:M", "status:3", "line", "at:1,6", "text:Again? ", "pressed"},
                                {{"TERM", "dumb"}}, "");
  ASSERT_TRUE(screen.WaitFor("Question? ")) << screen.Text();
  EXPECT_EQ(ShownLines(screen), (std::vector<std::string>{"L1", "L2", "L3", "Question?"}));
  screen.Type("y");
  ASSERT_TRUE(screen.WaitFor("Name? ")) << screen.Text();
  screen.Type("ab");
  ASSERT_TRUE(screen.WaitFor("Name? ab")) << screen.Text();
  screen.Type("\x08");
  for (int attempt = 0; attempt < 100 && screen.Text().find("Name? ab") != std::string::npos; ++attempt) {
    screen.WaitFor("\x01", 50);
  }
  EXPECT_EQ(screen.Row(5).substr(0, 9), "Name? a  ") << screen.Text();
  screen.Type("c\r");
  ASSERT_TRUE(screen.WaitFor("Again? ")) << screen.Text();
  screen.Type("n");
  EXPECT_EQ(screen.WaitForExit(), 0);
  EXPECT_EQ(ShownLines(screen),
            (std::vector<std::string>{"L1", "L2", "L3", "Question? K:121", "Name? ac", "L:ac", "M1", "M2",
                                      "C:\\STATUS\\2", "", "", "Again? P:110"}))
      << screen.Text();
  EXPECT_EQ(screen.RawOutput().find('\x1b'), std::string::npos) << screen.RawOutput();
  EXPECT_TRUE(screen.TerminalInNormalMode());
}

struct EndingCase {
  const char* name;
  std::vector<std::string> steps;
  int signal;  // sent once "W" stands on the screen; 0 for none
  int exitCode;
};

void PrintTo(const EndingCase& row, std::ostream* out) { *out << row.name; }

class TerminalEnding : public testing::TestWithParam<EndingCase> {};

// Whatever ends the program, what the shell writes next (its prompt) comes
// below the last line the program wrote, and nothing of that is written
// over.
TEST_P(TerminalEnding, WhatComesNextLandsBelowTheLastLine) {
  const EndingCase& c = GetParam();
  auto screen = Start(c.steps);
  if (c.signal != 0) {
    ASSERT_TRUE(screen->WaitFor("W")) << screen->Text();
    screen->Signal(c.signal);
  }
  EXPECT_EQ(screen->WaitForExit(), c.exitCode) << screen->Text();
  const std::vector<std::string> before = ShownLines(*screen);
  ASSERT_FALSE(before.empty());
  screen->WriteFromOutside("PROMPT$ ");
  const std::vector<std::string> after = ShownLines(*screen);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "PROMPT$") << screen->Text();
  // The program's lines stand above it as they stood, scrolled up when the
  // last was on the bottom row.
  std::vector<std::string> above(after.begin(), after.end() - 1);
  // (A program may end with empty lines.)
  while (!above.empty() && above.back().empty()) above.pop_back();
  ASSERT_GE(before.size(), above.size()) << screen->Text();
  EXPECT_EQ(above, std::vector<std::string>(before.end() - static_cast<std::ptrdiff_t>(above.size()), before.end()))
      << screen->Text();
  EXPECT_GE(above.size() + 1, std::min<std::size_t>(before.size() + 1, 25));
}

const EndingCase kEndings[] = {
    {"NormalEnd", {"lines:3:L"}, 0, 0},
    {"NormalEndWithinALine", {"lines:3:L", "text:half"}, 0, 0},
    {"ExitCode", {"lines:3:L", "exit:1"}, 0, 1},
    {"RuntimeError", {"lines:3:L", "fail:5"}, 0, 5},
    {"RuntimeErrorWithinALine", {"lines:3:L", "text:half", "fail:5"}, 0, 5},
    {"RuntimeErrorOnTheLastRow", {"lines:24:L", "fail:5"}, 0, 5},
    {"RuntimeErrorAfterScrolling", {"lines:40:L", "fail:5"}, 0, 5},
    {"Signal", {"lines:3:L", "text:W", "key:1"}, SIGTERM, 128 + SIGTERM},
    {"SignalAfterScrolling", {"lines:40:L", "text:W", "key:1"}, SIGTERM, 128 + SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Table, TerminalEnding, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The signal mask of a running process, from /proc: whether `signalNumber`
// is held (as it is while that signal's handler runs).
bool SignalHeld(pid_t pid, int signalNumber) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return false;
  char line[256];
  unsigned long long held = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "SigBlk: %llx", &held) == 1) break;
  }
  std::fclose(status);
  return (held >> (signalNumber - 1)) & 1;
}

// Whether the process waits in a write (its output not read).
bool InWrite(pid_t pid) {
  FILE* call = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r");
  if (call == nullptr) return false;
  long number = -1;
  const bool read = std::fscanf(call, "%ld", &number) == 1;
  std::fclose(call);
  return read && number == 1;
}

constexpr int kSceneMilliseconds = 120000;

template <typename Condition>
bool Within(int milliseconds, Condition condition) {
  for (int waited = 0; waited < milliseconds; ++waited) {
    if (condition()) return true;
    usleep(1000);
  }
  return condition();
}

// In a session of its own, as a shell runs a job: the probe in the terminal's
// foreground group, whose parent is in the same session, so that a stop
// really stops it. Its output is not read until it is told to go on, so its
// suspension waits in the terminal's restore; then it is told to continue.
// The exit code: 0 when the probe ran to its end, 1 when it stopped anyway,
// 2 when the scene could not be set.
int ContinueWhileTheSuspensionRestores() {
  if (setsid() < 0) return 2;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 2;
  const int slave = open(ptsname(master), O_RDWR);  // the session's terminal
  if (slave < 0) return 2;
  signal(SIGTTOU, SIG_IGN);
  const pid_t probe = fork();
  if (probe == 0) {
    setpgid(0, 0);
    tcsetpgrp(slave, getpid());
    for (int fd : {0, 1, 2}) dup2(slave, fd);
    signal(SIGTTOU, SIG_DFL);
    std::string path = probe::Path();
    std::vector<std::string> args{path, "lines:4000:L", "text:the end"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char term[] = "TERM=xterm";
    char* envp[] = {term, nullptr};
    execve(path.c_str(), argv.data(), envp);
    _exit(127);
  }
  setpgid(probe, probe);
  tcsetpgrp(slave, probe);
  // Events, not times: on a machine busy with other work (a page cache
  // dropped, every core taken) the probe may take long to get there.
  if (!Within(kSceneMilliseconds, [&] { return InWrite(probe); })) return 2;
  kill(probe, SIGTSTP);
  if (!Within(kSceneMilliseconds, [&] { return SignalHeld(probe, SIGTSTP); })) return 2;
  kill(probe, SIGCONT);
  char buffer[4096];
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(probe, &status, WNOHANG | WUNTRACED);
    if (done == probe && WIFSTOPPED(status)) {
      kill(probe, SIGKILL);
      return 1;
    }
    if (done == probe) return 0;
    pollfd out{master, POLLIN, 0};
    if (poll(&out, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) usleep(1000);
  }
}

}  // namespace

// A continue that comes while the suspension is still putting the terminal
// back (its output not yet taken by a slow terminal) supersedes it: the
// program goes on, instead of stopping afterwards with no one left to wake
// it (the ending signals that follow would wait for ever too).
TEST(TerminalSignals, AContinueDuringTheSuspensionsRestoreIsNotLost) {
  const pid_t scene = fork();
  if (scene == 0) _exit(ContinueWhileTheSuspensionRestores());
  int status = 0;
  ASSERT_EQ(waitpid(scene, &status, 0), scene);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "the probe could not be made to wait in its restore";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe stopped after it was told to continue";
}
