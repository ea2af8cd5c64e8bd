// VDELBUT without /O against someone who makes a file read-only while the
// run is under way, in a sticky world-writable directory: the moment an
// earlier file is deleted, a later one is made read-only (its mode changed,
// or a read-only file renamed into its name). A file that is read-only when
// the run comes to it is skipped, never deleted, however the run took its
// listing (with a worker fetching details ahead or without) and whoever runs
// it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr int kFiles = 1200;
// The file whose deletion starts the attack, and the one attacked: far
// enough behind it that the attacker is there first in most runs.
constexpr int kTrigger = 300;
constexpr int kTarget = 400;
// Runs of each case that show something: the attack made before the run
// came to the file; runs where the attacker came too late are run again, up
// to a limit.
constexpr int kTellingRuns = 2;
constexpr int kMostRuns = 10;

enum class Attack { kModeChanged, kReadOnlyFileRenamedIn };
enum class Who { kRoot, kOtherUser };

struct RaceCase {
  const char* name;
  bool dotted;  // F0300.TXT rather than F0300
  Attack attack;
  const char* threads;
  Who runs;     // who runs VDELBUT
  Who attacks;  // who owns the files and attacks them
};

void PrintTo(const RaceCase& row, std::ostream* out) { *out << row.name; }

std::string FileName(int number, bool dotted) {
  char name[16];
  snprintf(name, sizeof name, "F%04d%s", number, dotted ? ".TXT" : "");
  return name;
}

// How an attack went: made while the run had not yet come to the file (the
// one before it still there afterwards), made too late to tell, or never
// begun (the trigger was not deleted).
enum class Verdict : char { kInTime = 'i', kTooLate = 'l', kNotBegun = 'n' };

// The attacker, a process of its own (as the other user where asked): it
// watches the directory and attacks once the trigger file is deleted.
class Attacker {
 public:
  Attacker(const std::string& directory, const std::string& spare, const RaceCase& row) {
    int ready[2], verdict[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(verdict, O_CLOEXEC) != 0) return;
    const std::string trigger = FileName(kTrigger, row.dotted);
    const std::string target = directory + "/" + FileName(kTarget, row.dotted);
    const std::string before = directory + "/" + FileName(kTarget - 1, row.dotted);
    const std::string readOnly = spare + "/" + FileName(kTarget, row.dotted);
    process_ = fork();
    if (process_ == 0) {
      close(ready[0]);
      close(verdict[0]);
      if (row.attacks == Who::kOtherUser &&
          (setgroups(0, nullptr) != 0 || setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
           setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
        _exit(2);
      const int watch = inotify_init1(IN_CLOEXEC);
      if (watch < 0 || inotify_add_watch(watch, directory.c_str(), IN_DELETE) < 0) _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      alignas(struct inotify_event) char events[64 * 1024];
      for (;;) {
        const ssize_t n = read(watch, events, sizeof events);
        if (n <= 0) _exit(5);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
          at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
          if (event->len == 0 || trigger != event->name) continue;
          const bool made = row.attack == Attack::kModeChanged ? chmod(target.c_str(), 0444) == 0
                                                                : rename(readOnly.c_str(), target.c_str()) == 0;
          // Not made: the run had deleted the file already.
          struct stat st;
          const Verdict result = made && lstat(before.c_str(), &st) == 0 ? Verdict::kInTime : Verdict::kTooLate;
          _exit(write(verdict[1], &result, 1) == 1 ? 0 : 6);
        }
      }
    }
    close(ready[1]);
    close(verdict[1]);
    verdict_ = verdict[0];
    char byte = 0;
    started_ = process_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~Attacker() {
    if (verdict_ >= 0) close(verdict_);
    if (process_ <= 0) return;
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
  }
  bool Started() const { return started_; }
  // Once the run has ended: a run that deleted the trigger has queued its
  // event, so the attacker's word comes; one that did not gets none.
  Verdict Result(bool triggerDeleted) {
    if (!triggerDeleted) return Verdict::kNotBegun;
    char byte = 0;
    if (read(verdict_, &byte, 1) != 1) return Verdict::kNotBegun;
    return static_cast<Verdict>(byte);
  }

 private:
  pid_t process_ = -1;
  int verdict_ = -1;
  bool started_ = false;
};

class VdelbutRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(VdelbutRace, AFileReadOnlyWhenReachedIsSkipped) {
  const RaceCase& row = GetParam();
  const bool root = geteuid() == 0;
  if ((row.runs == Who::kOtherUser || row.attacks == Who::kOtherUser) && !root)
    GTEST_SKIP() << "needs root to run as another user";
  if (row.runs == Who::kOtherUser && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  int telling = 0, broken = 0;
  std::string lastOutput;
  for (int run = 0; run < kMostRuns && telling < kTellingRuns; ++run) {
    vt_test::FixtureTree tree;
    // The files are the attacker's; the run's user may delete them only
    // where it owns them too or is root.
    tree.File("race/KEEP.DAT").Directory("spare");
    for (int k = 0; k < kFiles; ++k) tree.File("race/" + FileName(k, row.dotted), 1);
    tree.File("spare/" + FileName(kTarget, row.dotted), 2, 0444);
    if (row.runs == Who::kOtherUser || row.attacks == Who::kOtherUser) {
      ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
      for (const char* directory : {"race", "spare"}) {
        ASSERT_EQ(chown(tree.HostPath(directory).c_str(), kOtherUser, kOtherUser), 0);
      }
      ASSERT_EQ(chown(tree.HostPath("race/KEEP.DAT").c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(chown(tree.HostPath("spare/" + FileName(kTarget, row.dotted)).c_str(), kOtherUser, kOtherUser), 0);
      for (int k = 0; k < kFiles; ++k) {
        ASSERT_EQ(chown(tree.HostPath("race/" + FileName(k, row.dotted)).c_str(), kOtherUser, kOtherUser), 0);
      }
    }
    ASSERT_EQ(chmod(tree.HostPath("race").c_str(), 01777), 0);
    Attacker attacker(tree.HostPath("race"), tree.HostPath("spare"), row);
    ASSERT_TRUE(attacker.Started());
    vt_test::RunOptions options;
    options.environment = {{"VDRIVES", "C=" + tree.Root()}, {"VTHREADS", row.threads}};
    options.workingDirectory = tree.HostPath("race");
    options.arguments = {"KEEP.DAT", "/N"};
    std::string program = "vdelbut";
    if (row.runs == Who::kOtherUser) {
      options.arguments.insert(options.arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                           vt_test::ProgramPath("vdelbut")});
      program = "/usr/bin/setpriv";
    }
    const vt_test::RunResult result = vt_test::Run(program, options);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.error;
    lastOutput = result.output;
    const Verdict verdict = attacker.Result(!tree.Exists("race/" + FileName(kTrigger, row.dotted)));
    ASSERT_NE(verdict, Verdict::kNotBegun) << result.output;
    if (verdict != Verdict::kInTime) continue;
    ++telling;
    const std::string target = FileName(kTarget, row.dotted);
    if (!tree.Exists("race/" + target)) {
      ++broken;
      continue;
    }
    // Its line shows it as the run found it: read-only, and skipped.
    bool shownSkipped = false;
    for (const std::string& line : vt_test::Lines(result.output)) {
      if (line.rfind("    " + target + " ", 0) != 0) continue;
      shownSkipped = line.find(" R----A ") != std::string::npos && line.ends_with("  Skipped");
    }
    EXPECT_TRUE(shownSkipped) << result.output;
  }
  if (telling == 0) GTEST_SKIP() << "the attacker came too late in every run";
  EXPECT_EQ(broken, 0) << broken << " of " << telling << " runs deleted the read-only file\n" << lastOutput;
}

std::vector<RaceCase> Cases() {
  static const char* const kNames[] = {"Dotless", "Dotted"};
  static const char* const kAttacks[] = {"ModeChanged", "RenamedIn"};
  static const char* const kWho[] = {"RootAgainstRoot", "RootAgainstOtherUser", "OtherUserAgainstItself"};
  static std::vector<std::string> names;
  std::vector<RaceCase> cases;
  for (int who = 0; who < 3; ++who)
    for (int dotted = 0; dotted < 2; ++dotted)
      for (int attack = 0; attack < 2; ++attack)
        for (const char* threads : {"1", "4"}) {
          names.push_back(std::string(kWho[who]) + kNames[dotted] + kAttacks[attack] + "Threads" + threads);
          cases.push_back(RaceCase{nullptr, dotted == 1, attack == 0 ? Attack::kModeChanged : Attack::kReadOnlyFileRenamedIn,
                                   threads, who == 2 ? Who::kOtherUser : Who::kRoot,
                                   who == 0 ? Who::kRoot : Who::kOtherUser});
        }
  for (std::size_t k = 0; k < cases.size(); ++k) cases[k].name = names[k].c_str();
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, VdelbutRace, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
