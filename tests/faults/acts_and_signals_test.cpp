// A run that a signal or a closed pipe ends leaves every file it changed
// wholly changed or not at all (VFLAG's attribute and mode, a write bit lent
// for the change), and its report holds the line of every act that happened
// and of no other: the report is the record of what was done. Run as root
// and as another user, in a sticky directory that everyone may write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/clean_environment.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/screen.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What an act looks at and changes of a file: whether it is there, whether
// it may be written, and its stored DOS attributes ("" when none).
struct FileState {
  bool exists = false;
  bool writable = false;
  std::string stored;
  bool operator==(const FileState&) const = default;
};

std::string Described(const FileState& state) {
  if (!state.exists) return "gone";
  return std::string(state.writable ? "writable" : "read-only") + " stored=\"" + state.stored + "\"";
}

void PrintTo(const FileState& state, std::ostream* out) { *out << Described(state); }

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.writable = (st.st_mode & 0222) != 0;
  char value[64];
  ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (n > 0) state.stored.assign(value, static_cast<std::size_t>(n));
  return state;
}

// One program's act on each file of C:\W, as the run is asked for.
struct ActCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;  // run in C:\W; the report is C:\REP.LOG
  unsigned mode;                       // each file's before the run
  const char* stored;                  // and its user.DOSATTRIB ("" none)
  FileState after;                     // what the act leaves
  // The report line of an act ends so ("" any line of the file).
  const char* lineEnd;
  // The calls that change the file in one act, as root and as another
  // user, who must be lent the owner's write bit to change the stored bits
  // of a read-only file.
  int stepsAsRoot;
  int stepsAsOtherUser;
};

void PrintTo(const ActCase& row, std::ostream* out) { *out << row.name; }

const ActCase kActCases[] = {
    {"VflagSetsReadOnlyAndHidden", "vflag", {"*.TXT", "+R", "+H", "/N", "/R=C:\\REP.LOG"}, 0644, "",
     {true, false, "0x22"}, "", 2, 2},
    {"VflagClearsReadOnlyAndSetsHidden", "vflag", {"*.TXT", "-R", "+H", "/N", "/R=C:\\REP.LOG"}, 0444, "",
     {true, true, "0x22"}, "", 2, 2},
    {"VflagUnhidesReadOnlyFiles", "vflag", {"*.TXT", "-H", "/N", "/R=C:\\REP.LOG"}, 0444, "0x22",
     {true, false, "0x20"}, "", 1, 4},
    {"VdelbutDeletes", "vdelbut", {"KEEP.TXT", "/N", "/O", "/R=C:\\REP.LOG"}, 0644, "", {}, "  Deleted", 1, 1},
};


std::vector<std::pair<std::string, std::string>> Preloaded(const std::string& setting, const std::string& value) {
  return {{"LD_PRELOAD", VT_SIGNAL_AFTER_STEP}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}, {setting, value}};
}

enum class User { kRoot, kOther };

void PrintTo(User user, std::ostream* out) { *out << (user == User::kRoot ? "root" : "another user"); }

// The fixture: C:\W, sticky and writable by everyone, holding `count` files
// F0000.TXT and on in the case's state before, and KEEP.TXT.
class Acts {
 public:
  Acts(const ActCase& row, int count) : row_(row) {
    tree_.Directory("w", 01777);
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%04d.txt", i);
      names_.push_back(name);
      tree_.File(std::string("w/") + name, 1);
      if (row.stored[0] != '\0') tree_.DosAttributes(std::string("w/") + name, 0x22);
      tree_.Mode(std::string("w/") + name, row.mode);
    }
    tree_.File("w/keep.txt", 1);
    before_ = StateOf(tree_.HostPath("w/" + names_.front()));
  }

  vt_test::FixtureTree& Tree() { return tree_; }
  const vt_test::FixtureTree& Tree() const { return tree_; }
  const std::vector<std::string>& Names() const { return names_; }
  std::string PathOf(const std::string& name) const { return tree_.HostPath("w/" + name); }
  const FileState& Before() const { return before_; }

  // Files in neither state, files changed without their line in the report,
  // lines of files not changed.
  struct Tally {
    int halfChanged = 0;
    int changedWithoutLine = 0;
    int lineWithoutChange = 0;
    bool Whole() const { return halfChanged == 0 && changedWithoutLine == 0 && lineWithoutChange == 0; }
  };

  Tally Check(std::string* broken) const {
    std::set<std::string> reported;
    for (const std::string& line : faults::Lines(tree_.Exists("rep.log") ? tree_.Read("rep.log") : "")) {
      if (line.rfind("    ", 0) != 0) continue;
      const std::string end = row_.lineEnd;
      if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0) continue;
      reported.insert(line.substr(4, line.find(' ', 4) - 4));
    }
    Tally tally;
    for (const std::string& name : names_) {
      const FileState state = StateOf(PathOf(name));
      std::string dosName = name;
      for (char& c : dosName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const bool changed = state == row_.after;
      const bool listed = reported.count(dosName) != 0;
      if (!changed && state != before_) {
        ++tally.halfChanged;
        if (broken != nullptr) *broken += name + " half changed: " + Described(state) + "; ";
      } else if (changed && !listed) {
        ++tally.changedWithoutLine;
      } else if (!changed && listed) {
        ++tally.lineWithoutChange;
      }
    }
    if (broken != nullptr && !tally.Whole()) {
      *broken += std::to_string(tally.halfChanged) + " half changed, " + std::to_string(tally.changedWithoutLine) +
                 " changed without their line in the report, " + std::to_string(tally.lineWithoutChange) +
                 " in the report but not changed";
    }
    return tally;
  }

 private:
  const ActCase& row_;
  vt_test::FixtureTree tree_;
  std::vector<std::string> names_;
  FileState before_;
};

class ActsUnderSignals : public ::testing::TestWithParam<std::tuple<ActCase, User>> {
 protected:
  // False when the test is done here: skipped, or run as the other user by
  // a copy of this program.
  static bool RunsHere(User user) {
    if (user == User::kRoot) return geteuid() == 0;
    return !vt_test::RanAsOrdinaryUser();
  }
};

// The signal comes right after each step of an act in turn (the stored
// bits written, the mode changed, the write bit lent or taken back, the
// file unlinked): the act is finished before it ends the program, and its
// line is in the report.
TEST_P(ActsUnderSignals, ASignalBetweenTheStepsOfAnActFindsItWhole) {
  const auto& [row, user] = GetParam();
  if (user == User::kRoot && geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!RunsHere(user)) return;
  const int steps = geteuid() == 0 ? row.stepsAsRoot : row.stepsAsOtherUser;
  for (int signalNumber : kEndingSignals) {
    for (int step = 1; step <= steps; ++step) {
      SCOPED_TRACE("signal " + std::to_string(signalNumber) + " after step " + std::to_string(step));
      Acts acts(row, 1);
      vt_test::RunResult result =
          faults::RunOn(row.program, "C=" + acts.Tree().Root(), acts.Tree().HostPath("w"), row.arguments, "",
                        Preloaded("VT_SIGNAL_AFTER_STEP", std::to_string(step) + ":" + std::to_string(signalNumber)));
      EXPECT_EQ(result.exitCode, 128 + signalNumber) << result.output << result.error;
      std::string broken;
      EXPECT_TRUE(acts.Check(&broken).Whole()) << broken;
    }
  }
}

// Killed at a random moment of a run over many files, each kill coming as
// soon as a file picked at random is changed: no file is left half changed,
// and the report and the files agree.
TEST_P(ActsUnderSignals, KilledAtRandomMomentsLeavesEveryFileWholeAndReported) {
  const auto& [row, user] = GetParam();
  if (user == User::kRoot && geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!RunsHere(user)) return;
  constexpr int kFiles = 1000;
  constexpr int kRunsPerSignal = 2;
  std::random_device seed;
  const unsigned seedValue = seed();
  std::mt19937 random(seedValue);
  int runs = 0, killed = 0, broken = 0;
  std::string brokenRuns;
  for (int signalNumber : kEndingSignals) {
    for (int run = 0; run < kRunsPerSignal; ++run) {
      Acts acts(row, kFiles);
      const std::string awaited = acts.PathOf(acts.Names()[random() % kFiles]);
      const pid_t pid = faults::Start(row.program, row.arguments, acts.Tree(), "w", {});
      ASSERT_GT(pid, 0);
      int status = 0;
      bool ended = false;
      // The moment the awaited file is changed, or the run's end.
      while (StateOf(awaited) != row.after) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
      }
      if (!ended) {
        kill(pid, signalNumber);
        waitpid(pid, &status, 0);
      }
      ++runs;
      if (WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) ++killed;
      std::string what;
      if (!acts.Check(&what).Whole()) {
        ++broken;
        brokenRuns += "signal " + std::to_string(signalNumber) + ": " + what + "\n";
      }
    }
  }
  std::printf("%s: %d runs, %d ended by their signal, %d broke the rule (seed %u)\n", row.name, runs, killed,
              broken, seedValue);
  EXPECT_EQ(broken, 0) << brokenRuns << "seed " << seedValue;
}

std::string ActCaseName(const ::testing::TestParamInfo<std::tuple<ActCase, User>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == User::kRoot ? "AsRoot" : "AsAnotherUser");
}

INSTANTIATE_TEST_SUITE_P(Programs, ActsUnderSignals,
                         ::testing::Combine(::testing::ValuesIn(kActCases),
                                            ::testing::Values(User::kRoot, User::kOther)),
                         ActCaseName);

// A file made read-only after the listing read it (here while VFLAG shows
// the first entry, whose stat the listing kept, as it keeps one of each
// name without a dot): +H sets hidden and leaves it read-only, since the
// change is decided on what the file has when it is changed.
TEST(VflagDecision, AFileMadeReadOnlyAfterTheListingStaysReadOnly) {
  vt_test::FixtureTree tree;
  tree.Directory("w", 01777).File("w/f0", 1).File("w/f1", 1);
  const pid_t pid = faults::Start("vflag", {"*.*", "+H", "/N"}, tree, "w", Preloaded("VT_STOP_AT_STORED_READ", "1"));
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  for (const char* name : {"w/f0", "w/f1"}) tree.Mode(name, 0444);
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const char* name : {"w/f0", "w/f1"}) {
    EXPECT_EQ(StateOf(tree.HostPath(name)), (FileState{true, false, "0x22"})) << name;
  }
}

// A reader of standard output that goes away (`| head -1`) ends the run by
// SIGPIPE in the middle of its acts: the report holds every act all the same.
class ActsUnderAClosedPipe : public ::testing::TestWithParam<ActCase> {};

TEST_P(ActsUnderAClosedPipe, TheReportHoldsEveryActThatHappened) {
  const ActCase& row = GetParam();
  // Far more lines than the pipe holds.
  Acts acts(row, 3000);
  std::vector<std::string> arguments = {"-c", "\"$0\" \"$@\" | head -1 > /dev/null; exit ${PIPESTATUS[0]}",
                                        vt_test::ProgramPath(row.program)};
  arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
  vt_test::RunResult result = faults::RunOn("/bin/bash", "C=" + acts.Tree().Root(), acts.Tree().HostPath("w"),
                                            arguments);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 141) << result.error;
  std::string broken;
  EXPECT_TRUE(acts.Check(&broken).Whole()) << broken;
}

// The terminal the run shows its lines on is closed in the middle of its
// acts: the report holds every act all the same.
class ActsUnderAHangUp : public ::testing::TestWithParam<ActCase> {};

TEST_P(ActsUnderAHangUp, TheReportHoldsEveryActThatHappened) {
  const ActCase& row = GetParam();
  Acts acts(row, 3000);
  vt_test::ScreenSession session(vt_test::ProgramPath(row.program), row.arguments,
                                 {{"VDRIVES", "C=" + acts.Tree().Root()}}, acts.Tree().HostPath("w"));
  ASSERT_TRUE(session.WaitForOutput("F1500.TXT", 1, 30000));
  session.HangUp();
  EXPECT_NE(session.WaitForExit(30000), 0);
  std::string broken;
  EXPECT_TRUE(acts.Check(&broken).Whole()) << broken;
}

INSTANTIATE_TEST_SUITE_P(Programs, ActsUnderAHangUp, ::testing::Values(kActCases[0], kActCases[3]),
                         [](const ::testing::TestParamInfo<ActCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Programs, ActsUnderAClosedPipe, ::testing::Values(kActCases[0], kActCases[3]),
                         [](const ::testing::TestParamInfo<ActCase>& info) { return std::string(info.param.name); });

}  // namespace
