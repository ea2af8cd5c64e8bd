// Ctrl-C (SIGINT) and SIGTERM in the middle of a run on a terminal: the
// program ends as the signal ends it (128 + N), the terminal is back in its
// normal mode with the cursor at the start of a row, no file of the program's
// own is left behind, and the work done so far is whole (a file is either
// deleted and said to be, or still there).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/screen.h"

namespace {

const std::string kPagingPrompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";

struct SignalCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string keys;      // typed at the start
  std::string middle;    // on the screen once the run is in its middle
  // A file of C that the run writes (its report), allowed to differ.
  const char* written;
};

struct Interruption {
  const char* name;
  int signalNumber;
  bool typed;  // Ctrl-C on the terminal, which reaches its whole process group
};

constexpr Interruption kInterruptions[] = {{"CtrlC", SIGINT, true}, {"Sigterm", SIGTERM, false}};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Signals : public ::testing::TestWithParam<std::tuple<SignalCase, int>> {
 protected:
  Signals() {
    // Enough lines for a paging prompt in the middle of each run; the files
    // to keep (KEP) among those VDELBUT deletes.
    for (int i = 0; i < 40; ++i) {
      tree_.File("work/f" + std::to_string(100 + i) + ".txt", 1);
      tree_.File("work/k" + std::to_string(100 + i) + ".kep", 1);
    }
    for (int i = 0; i < 30; ++i) tree_.File("work/d" + std::to_string(i) + "/f100.txt", 1);
    tree_.File("other/f100.txt", 1);
    tree_.TextFile("vt/vtools.cfg", "MONO=NO\n");
  }
  vt_test::FixtureTree tree_;
};

TEST_P(Signals, EndTheRunWholeAndRestoreTheTerminal) {
  const SignalCase& c = std::get<0>(GetParam());
  const Interruption& interruption = kInterruptions[std::get<1>(GetParam())];
  std::map<std::string, std::string> before = faults::Picture(tree_.Root());

  vt_test::ScreenSession session(vt_test::ProgramPath(c.program), c.arguments,
                                 {{"VDRIVES", "C=" + tree_.Root()}, {"COMSPEC", "/bin/sh"}}, tree_.HostPath("work"));
  session.Type(c.keys);
  ASSERT_TRUE(session.WaitFor(c.middle)) << session.Text();
  // The program waits at its prompt, or its command runs: either way it is
  // in the middle of its work. Meanwhile nothing is read: a terminal that
  // answers late (a slow link), so that a cursor query after a command may
  // still be waiting for its answer when the signal comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (interruption.typed) {
    session.Type("\x03");
  } else {
    session.Signal(interruption.signalNumber);
  }
  EXPECT_EQ(session.WaitForExit(), 128 + interruption.signalNumber) << session.Text();
  EXPECT_TRUE(session.TerminalInNormalMode());
  EXPECT_EQ(session.CursorColumn(), 1) << session.Text();
  // No escape sequence was cut off: the last bytes sent reset the colours
  // and show the cursor.
  EXPECT_NE(session.RawOutput().rfind("\x1b[?25h"), std::string::npos);
  // No answer of the terminal's arrives after the modes are back, to be
  // echoed there and read by the shell as typed.
  EXPECT_FALSE(faults::Contains(session.Text(), "^[[")) << session.Text();

  std::map<std::string, std::string> after = faults::Picture(tree_.Root());
  if (c.written[0] != '\0') after.erase(c.written);
  // VDELBUT's deletions: every file gone was one to delete, and each one the
  // screen said it deleted is gone.
  for (auto it = before.begin(); it != before.end();) {
    const std::string& path = it->first;
    const bool deletable = path.rfind("work/f", 0) == 0 && path.find('/', 5) == std::string::npos;
    if (std::string(c.program) == "vdelbut" && deletable && after.count(path) == 0) {
      it = before.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(after, before);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<SignalCase, int>>& info) {
  return std::string(std::get<0>(info.param).name) + kInterruptions[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Signals,
    ::testing::Combine(
        ::testing::Values(
            SignalCase{"VfindAtThePagingPrompt", "vfind", {"C:\\*.*", "/R=C:\\REPORT.TXT"}, "", kPagingPrompt,
                       "report.txt"},
            SignalCase{"VdelbutAmongItsDeletions", "vdelbut", {"C:\\WORK\\*.KEP", "/R=C:\\REPORT.TXT"}, "y",
                       kPagingPrompt, "report.txt"},
            SignalCase{"VglobalWhileItsCommandRuns", "vglobal", {"sleep 30", "/N", "/R=C:\\REPORT.TXT"}, "",
                       "sleep 30", "report.txt"},
            // Its command has just run: the program asks the terminal where
            // the cursor is.
            SignalCase{"VglobalAfterItsCommand", "vglobal", {"true"}, "x", "directory C:\\WORK", ""},
            // The new configuration file is begun beside the old one.
            SignalCase{"SetupBeforeItsFileIsConfirmed", "setup", {}, "VTOOLS.CFG\rC:\\VT\ryy",
                       "Request permission to enter directories?", ""}),
        ::testing::Values(0, 1)),
    CaseName);

}  // namespace
