// VFIND in trees that others can write to, or that are deeper and longer
// than the host's limits: a directory swapped for a link while the walk runs,
// a tree deeper than the descriptor limit, a report path over PATH_MAX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"

namespace {

using vt_test::Lines;
using vt_test::Total;

const std::string kDirectoriesLabel = "Total number of directories searched:";
const std::string kFilesLabel = "Total number of matching files:";

vt_test::RunResult RunVfind(const std::string& root, std::vector<std::string> arguments) {
  return vt_test::RunOnDrives("vfind", "C=" + root, root, std::move(arguments));
}

// Makes `levels` nested directories `name` below `root`, each opened from
// the one above (no host path is ever built), and `file` in each of them
// when given; with `sibling`, each level also gets a directory of that name
// holding `file`. Returns a descriptor of the deepest.
int MakeNested(const std::string& root, int levels, const std::string& name, const char* file,
               const char* sibling = nullptr) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels && fd >= 0; ++level) {
    if (mkdirat(fd, name.c_str(), 0755) != 0) return -1;
    if (sibling != nullptr) {
      if (mkdirat(fd, sibling, 0755) != 0) return -1;
      int side = openat(fd, sibling, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(openat(side, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      close(side);
    }
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    if (file != nullptr && fd >= 0) close(openat(fd, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  return fd;
}

TEST(VfindHostile, ADirectorySwappedForALinkDuringTheWalkNeverListsWhatIsOutside) {
  // SUB is a directory of the drive, SWAP a link to a directory outside it
  // that holds SECRET.TXT. Another user exchanges the two names, again and
  // again, while VFIND walks the drive.
  vt_test::FixtureTree tree, outside;
  outside.File("secret.txt", 1);
  tree.File("sub/inside/inside.txt").Link("swap", outside.Root());
  const int root = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) renameat2(root, "sub", root, "swap", RENAME_EXCHANGE);
  });
  int listedOutside = 0;
  int runs = 0;
  for (; runs < 300; ++runs) {
    vt_test::RunResult result = RunVfind(tree.Root(), {"SECRET.TXT", "/N"});
    // A directory met as a link when it was entered is skipped with the
    // warning, and the run, which has not searched it, ends with 1.
    const bool skipped = result.output.find("WARNING: Access denied, directory skipped: C:\\S") != std::string::npos;
    if (result.output.find("SECRET") != std::string::npos || result.exitCode != (skipped ? 1 : 0)) {
      ++listedOutside;
      ADD_FAILURE() << "run " << runs << " exit " << result.exitCode << "\n" << result.output << result.error;
      break;
    }
  }
  stop = true;
  swapper.join();
  close(root);
  EXPECT_EQ(listedOutside, 0);
}

TEST(VfindHostile, ATreeDeeperThanTheDescriptorLimitIsWalkedToTheEnd) {
  // 1,200 levels below the root, each with HIT.TXT and a directory Z beside
  // the next level (entered when the walk comes back from the depths, long
  // after its parent was last used), walked under a limit of 256
  // descriptors (soft and hard, so that the program cannot raise it).
  constexpr int kLevels = 1200;
  vt_test::FixtureTree tree;
  tree.File("hit.txt");
  int deepest = MakeNested(tree.Root(), kLevels, "d", "hit.txt", "z");
  ASSERT_GE(deepest, 0);
  close(deepest);
  vt_test::RunOptions options;
  options.arguments = {"-c", "ulimit -n 256 && exec \"$0\" \"$@\"", vt_test::ProgramPath("vfind"), "HIT.TXT", "/N"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  options.timeoutSeconds = 100;
  vt_test::RunResult result = vt_test::Run("/bin/sh", options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.output.find("Invalid Directoty"), std::string::npos) << result.output.substr(0, 2000);
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), 2 * kLevels + 1);
  EXPECT_EQ(Total(result.output, kFilesLabel), 2 * kLevels + 1);
  // The deepest directory is listed under its full path (which the screen
  // breaks into rows of 80 columns).
  std::string deepestPath = "C:";
  for (int level = 0; level < kLevels; ++level) deepestPath += "\\D";
  std::string unbroken;
  for (char c : result.output)
    if (c != '\n') unbroken += c;
  EXPECT_NE(unbroken.find(deepestPath + "\\    HIT.TXT"), std::string::npos);
  // And the first directory beside it, the last one the walk enters.
  EXPECT_NE(unbroken.find("C:\\Z\\    HIT.TXT"), std::string::npos);
}

TEST(VfindHostile, AReportFileIsCreatedInADirectoryLongerThanPathMax) {
  // Forty-five levels of 100-byte names: a host path of over 4,500 bytes.
  vt_test::FixtureTree tree;
  tree.File("hit.txt");
  int deepest = MakeNested(tree.Root(), 45, std::string(100, 'a'), nullptr);
  ASSERT_GE(deepest, 0);
  ASSERT_EQ(mkdirat(deepest, "taken.lst", 0755), 0);
  std::string directory = "C:";
  for (int level = 0; level < 45; ++level) directory += "\\AAAAAA~1";

  vt_test::RunResult result = RunVfind(tree.Root(), {"HIT.TXT", "/R=" + directory + "\\FOUND.LST", "/N"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  struct stat st {};
  EXPECT_EQ(fstatat(deepest, "found.lst", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_GT(st.st_size, 0);

  // A failure there names the whole DOS path.
  result = RunVfind(tree.Root(), {"HIT.TXT", "/R=" + directory + "\\TAKEN.LST", "/N"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_NE(result.error.find("Runtime error 5 creating " + directory + "\\TAKEN.LST\n"), std::string::npos)
      << result.error;
  close(deepest);
}

}  // namespace
