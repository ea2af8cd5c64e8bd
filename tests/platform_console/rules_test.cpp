// The pure rules of the console and process parts: key decoding, the command
// tail, the arguments of a started program, the environment view, the end.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/console/keyboard_internal.h"
#include "platform/processes/process.h"
#include "platform/processes/process_internal.h"

namespace {

// The keys are a flat list of codes in which an extended key takes two entries, 0 and its scan
// code.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, TerminalBytesBecomeDosKeys) {
  // The whole lists are compared, so a sequence that should be dropped may not leave even a stray
  // 0 behind.
  EXPECT_EQ(dos::internal::DecodeTerminalKeys(GetParam().bytes), GetParam().keys);
}

// Different terminals send different bytes for one key, so several forms map to the same pair: ESC
// [ A and ESC O A both give 0, 72. A complete but unknown sequence vanishes, while an unfinished
// one comes back as the bytes typed, ESC and the bracket. The rows with a NUL byte give their
// length, because a string built from the plain literal would stop there.
const KeyCase kKeyCases[] = {
    {"Plain", "aZ1", {'a', 'Z', '1'}},
    {"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"HomeEndForms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
    {"InsDelPages", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
    {"F1ToF4Ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"F1ToF5Csi", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    {"F6ToF12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
    {"LinuxConsoleF1", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
    {"ModifiersIgnored", "\x1b[1;5A\x1b[3;2~", {0, 72, 0, 83}},
    {"LoneEsc", "\x1b", {27}},
    {"EscThenKey", "\x1bx", {27, 'x'}},
    {"TwoEscs", "\x1b\x1b", {27, 27}},
    {"EscBracketByHand", "\x1b[", {27, '['}},
    {"EnterForms", "\r\n", {13, 13}},
    {"BackspaceForms", "\x7f\x08", {8, 8}},
    {"UnknownSequenceDropped", "\x1b[99~x", {'x'}},
    // Found by fuzzing: a NUL byte was a lone 0, half an extended key.
    {"CtrlAtIsExtendedKeyThree", std::string("(\x83\0", 3), {'(', 0x83, 0, 3}},
    {"CtrlAtInsideAnUnfinishedSequence", std::string("\x1b[\0", 3), {27, '[', 0, 3}},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores, which GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, KeyDecoding, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct TailCase {
  std::vector<std::string> parameters;
  std::string tail;
};

TEST(CommandTail, PutsBackTheQuotesTheHostShellTookAway) {
  // A tail starts with a blank unless there are no parameters at all. The first parameter gets
  // quotes, even when it is empty, but not when it begins with a slash. No quotes are added either
  // when a parameter already holds some, be it a later one: A followed by say "hi" stays as it is.
  const TailCase cases[] = {
      {{}, ""},
      {{"Continue?", "Y,N"}, " \"Continue?\" Y,N"},
      {{"*.BAK"}, " \"*.BAK\""},
      {{"Two words", "A"}, " \"Two words\" A"},
      {{"\"Quoted\"", "Y,N"}, " \"Quoted\" Y,N"},
      {{"A", "say \"hi\""}, " A say \"hi\""},
      {{""}, " \"\""},
      // A switch first stays a switch: no command is made of it.
      {{"/N"}, " /N"},
      {{"/N", "ls -l"}, " /N ls -l"},
  };
  for (const TailCase& c : cases) {
    EXPECT_EQ(dos::internal::MakeCommandTail(c.parameters), c.tail) << c.tail;
  }
}

// A program that reads no switches (VASK) gets its first parameter back
// between quotes whatever it begins with.
TEST(CommandTail, QuotesAFirstSlashWhereNoSwitchesAreRead) {
  // With false as the second argument the slash no longer protects the first parameter, so /N
  // comes back quoted. A parameter that brings its own quotes still gets no second pair.
  const TailCase cases[] = {
      {{"/home is full. Continue?", "Y,N"}, " \"/home is full. Continue?\" Y,N"},
      {{"/N"}, " \"/N\""},
      {{"\"/N\" Y,N"}, " \"/N\" Y,N"},
  };
  for (const TailCase& c : cases) {
    EXPECT_EQ(dos::internal::MakeCommandTail(c.parameters, false), c.tail) << c.tail;
  }
}

struct SplitCase {
  std::string tail;
  std::vector<std::string> arguments;
};

TEST(StartedProgram, TailIsSplitAtBlanks) {
  // A leading /c, in either case, becomes -c, and what follows is kept as one argument with its
  // inner blanks, as a shell expects its command: /c dir /w gives -c and dir /w. It must stand
  // alone, so /cx is an ordinary argument. A bare /c still yields an empty command.
  const SplitCase cases[] = {
      {"", {}},
      {" *.BAK /Z", {"*.BAK", "/Z"}},
      {"   a    b  ", {"a", "b"}},
      {"/c dir /w", {"-c", "dir /w"}},
      {" /C  echo  two  blanks", {"-c", "echo  two  blanks"}},
      {"/cx", {"/cx"}},
      {"/c", {"-c", ""}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(dos::internal::SplitCommandTail(c.tail), c.arguments) << c.tail;
  }
}

// What stands between double quotes is one argument, blanks and quotes
// kept, so that the started program's tail is the typed one.
TEST(StartedProgram, BlanksInsideQuotesDoNotSplit) {
  // A quote may open in the middle of a word, and the argument then runs on to the next blank
  // outside quotes. An unclosed quote reaches to the end of the tail, and an empty pair still
  // counts as an argument.
  const SplitCase cases[] = {
      {" \"echo a   b\" /n /Z", {"\"echo a   b\"", "/n", "/Z"}},
      {" /N \"ls  -l\"", {"/N", "\"ls  -l\""}},
      {" x\"a  b\"y  z", {"x\"a  b\"y", "z"}},
      {" \"never closed  here", {"\"never closed  here"}},
      {" \"\" a", {"\"\"", "a"}},
  };
  for (const SplitCase& c : cases) {
    // None of these tails begins with /c, and the result has to be the same for both values of the
    // second argument.
    EXPECT_EQ(dos::internal::SplitCommandTail(c.tail, false), c.arguments) << c.tail;
    EXPECT_EQ(dos::internal::SplitCommandTail(c.tail, true), c.arguments) << c.tail;
  }
}

TEST(EnvironmentView, AddsComspecOnlyWhenAbsent) {
  std::string a = "PATH=/bin", b = "COMSPEC=/bin/dash";
  // The list has the shape of environ, an array of pointers ended by a null. The pointers lead
  // into the strings above, which must outlive it.
  char* with[] = {a.data(), b.data(), nullptr};
  EXPECT_EQ(dos::internal::MakeEnvironmentEntries(with), (std::vector<std::string>{"PATH=/bin", "COMSPEC=/bin/dash"}));

  char* without[] = {a.data(), nullptr};
  std::vector<std::string> entries = dos::internal::MakeEnvironmentEntries(without);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "PATH=/bin");
  // Only the beginning is compared, so the test accepts whichever absolute path is filled in.
  EXPECT_EQ(entries[1].rfind("COMSPEC=/", 0), 0u) << entries[1];
}

// Carries the exit code from the hook out to the test.
struct Ended : std::runtime_error {
  explicit Ended(int c) : std::runtime_error("ended"), code(c) {}
  int code;
};

TEST(EndHook, ReplacesTheEndForTests) {
  // EndProgram is not meant to return to its caller, so the hook leaves it by throwing, and the
  // test process lives on.
  dos::SetEndHook([](int code) { throw Ended(code); });
  try {
    dos::EndProgram(7);
    ADD_FAILURE() << "EndProgram returned";
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 7);
  }
  // The hook stays set beyond this test. Left in place, it would make a later EndProgram in the
  // same process throw.
  dos::SetEndHook({});
}

}  // namespace
