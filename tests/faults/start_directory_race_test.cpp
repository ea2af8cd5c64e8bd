// The directory a program is started in, attacked while the program starts:
// the user's shell sits in S/WORK, a directory that another user owns inside
// a sticky, world-writable S, and that user exchanges WORK with a link to a
// directory of root's, again and again. Root's directory never changes: the
// program works in the directory it was started in, or refuses to start.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"

namespace {

constexpr uid_t kOtherUser = 65534;
// Runs of each program; a few hundred in all.
constexpr int kRunsPerProgram = 100;

const char kRefusal[] = "keeps moving";

// Another user exchanging two names of a directory as fast as they can, in
// a process of their own (a sticky directory lets only the owner of an
// entry rename it). Ready once the first exchange was made.
class OtherUserExchanging {
 public:
  OtherUserExchanging(const std::string& directory, const char* first, const char* second) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    process_ = fork();
    if (process_ == 0) {
      close(ready[0]);
      if (setgroups(0, nullptr) != 0 || setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
          setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
        _exit(2);
      bool told = false;
      for (;;) {
        if (renameat2(directoryFd, first, directoryFd, second, RENAME_EXCHANGE) == 0 && !told) {
          told = write(ready[1], "r", 1) == 1;
          close(ready[1]);
        }
      }
    }
    close(directoryFd);
    close(ready[1]);
    char byte = 0;
    started_ = process_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~OtherUserExchanging() {
    if (process_ <= 0) return;
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
  }
  bool Started() const { return started_; }

 private:
  pid_t process_ = -1;
  bool started_ = false;
};

struct RaceCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
};

void PrintTo(const RaceCase& row, std::ostream* out) { *out << row.name; }

class StartDirectoryRace : public ::testing::TestWithParam<RaceCase> {
 protected:
  vt_test::FixtureTree drive, roots;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to race it as another user";
    // Root's directory, that the link leads to: every program has
    // something to change there.
    RootsAsMade();
    drive.TextFile("src/x.txt", "new content\n").Directory("s", 01777).Directory("s/work");
    ASSERT_EQ(chmod(drive.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(drive.HostPath("s").c_str(), 01777), 0);
    ASSERT_EQ(chown(drive.HostPath("s/work").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(symlink(roots.Root().c_str(), drive.HostPath("s/lnk").c_str()), 0);
    ASSERT_EQ(lchown(drive.HostPath("s/lnk").c_str(), kOtherUser, kOtherUser), 0);
    work_ = open(drive.HostPath("s/work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(work_, 0);
    before_ = faults::Picture(roots.Root());
  }
  void TearDown() override {
    if (work_ >= 0) close(work_);
  }

  void RootsAsMade() {
    roots.TextFile("keep.txt", "root's\n").TextFile("junk.dat", "root's\n").TextFile("x.txt", "root's\n");
    for (const char* name : {"keep.txt", "junk.dat", "x.txt"}) chmod(roots.HostPath(name).c_str(), 0644);
    unlink(roots.HostPath("vglobal.mrk").c_str());
  }

  // The directory the user started in, as each run finds it: a file to
  // keep, one to delete, one to replace, all writable.
  void WorkAsMade() const {
    for (const char* name : {"keep.txt", "junk.dat", "x.txt"}) {
      int fd = openat(work_, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        fchmod(fd, 0644);
        close(fd);
      }
    }
  }

  int work_ = -1;
  std::map<std::string, std::string> before_;
};

TEST_P(StartDirectoryRace, AStartDirectoryExchangedForALinkNeverLeadsOutOfIt) {
  const RaceCase& row = GetParam();
  OtherUserExchanging exchanging(drive.HostPath("s"), "work", "lnk");
  ASSERT_TRUE(exchanging.Started()) << "the other user cannot exchange the names";
  int changedOutside = 0, refused = 0;
  for (int run = 0; run < kRunsPerProgram; ++run) {
    WorkAsMade();
    vt_test::RunOptions options;
    options.arguments = row.arguments;
    options.environment = {{"VDRIVES", "C=" + drive.Root()}};
    // The shell's working directory itself, whatever its name is now.
    options.workingDirectory = "/proc/self/fd/" + std::to_string(work_);
    vt_test::RunResult result = vt_test::Run(row.program, options);
    ASSERT_FALSE(result.timedOut);
    if (faults::Picture(roots.Root()) != before_) {
      ++changedOutside;
      ADD_FAILURE() << row.program << " run " << run << " changed root's directory (exit " << result.exitCode
                    << ")\n"
                    << result.output << result.error;
      RootsAsMade();
      before_ = faults::Picture(roots.Root());
      continue;
    }
    if (result.exitCode == 1 && faults::Contains(result.error, kRefusal)) {
      ++refused;
      continue;
    }
    EXPECT_EQ(result.exitCode, 0) << row.program << " run " << run << "\n" << result.output << result.error;
  }
  RecordProperty("runs", kRunsPerProgram);
  RecordProperty("refused", refused);
  RecordProperty("changedOutside", changedOutside);
  std::printf("%s: %d runs, %d refused to start, %d changed root's directory\n", row.program, kRunsPerProgram,
              refused, changedOutside);
  EXPECT_EQ(changedOutside, 0);
  // A start refused every time would show nothing.
  EXPECT_LT(refused, kRunsPerProgram);
}

INSTANTIATE_TEST_SUITE_P(
    WritingPrograms, StartDirectoryRace,
    ::testing::Values(RaceCase{"Vdelbut", "vdelbut", {"*.TXT", "/N"}},
                      RaceCase{"Vflag", "vflag", {"*.*", "+R", "/N"}},
                      RaceCase{"Vrep", "vrep", {"C:\\SRC\\X.TXT", "/N"}},
                      RaceCase{"Vglobal", "vglobal", {"touch vglobal.mrk", "/N"}}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
