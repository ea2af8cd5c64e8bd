// A target that another process changes while VREP copies the source beside
// it: the run stops at its first copy of bytes (the preloaded step shim),
// the change is made, and the run goes on. Nothing is written through a link
// put in the target's place, and a target that may no longer be replaced is
// kept as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

// C:\SRC\BIG.DAT replaces C:\T\BIG.DAT; C:\ELSEWHERE\VICTIM is outside the
// targets. The copy is large enough to take more than one step.
class TargetChangedMidCopy {
 public:
  TargetChangedMidCopy() {
    tree_.TextFile("src/big.dat", std::string(4 << 20, 'N')).TextFile("t/big.dat", "OLD\n");
    tree_.TextFile("elsewhere/victim", "VICTIM\n");
  }

  // VREP's exit code, `change` made while it is stopped in its copy.
  int Run(const std::function<void(vt_test::FixtureTree&)>& change) {
    const pid_t pid = faults::Start("vrep", {"C:\\SRC\\BIG.DAT", "/N"}, tree_, "",
                                    {{"LD_PRELOAD", VT_SIGNAL_AFTER_STEP},
                                     {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                     {"VT_STOP_AT_COPY", "1"}});
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
      ADD_FAILURE() << "VREP ended before it copied (status " << status << ")";
      return -1;
    }
    change(tree_);
    kill(pid, SIGCONT);
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  vt_test::FixtureTree& Tree() { return tree_; }
  std::string Target() const { return tree_.HostPath("t/big.dat"); }

 private:
  vt_test::FixtureTree tree_;
};

TEST(VrepMidCopy, ATargetSwappedForALinkIsNotReplacedNorWrittenThrough) {
  TargetChangedMidCopy run;
  const int exitCode = run.Run([&](vt_test::FixtureTree& tree) {
    ASSERT_EQ(std::remove(run.Target().c_str()), 0);
    ASSERT_EQ(symlink(tree.HostPath("elsewhere/victim").c_str(), run.Target().c_str()), 0);
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(run.Tree().Read("elsewhere/victim"), "VICTIM\n");
  struct stat st {};
  ASSERT_EQ(lstat(run.Target().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(vt_test::HostNames(run.Tree().HostPath("t")), std::vector<std::string>{"big.dat"});
}

// The decision to replace and the new file's mode are taken again after the
// copy: a target made read-only during it is kept, read-only.
TEST(VrepMidCopy, ATargetMadeReadOnlyDuringTheCopyIsKept) {
  TargetChangedMidCopy run;
  const int exitCode = run.Run([&](vt_test::FixtureTree&) { ASSERT_EQ(chmod(run.Target().c_str(), 0444), 0); });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(run.Tree().Read("t/big.dat"), "OLD\n");
  struct stat st {};
  ASSERT_EQ(lstat(run.Target().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(vt_test::HostNames(run.Tree().HostPath("t")), std::vector<std::string>{"big.dat"});
}

}  // namespace
