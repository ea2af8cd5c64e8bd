// VFIND's main run inside this process: after the run, the drive that was
// current and the directories of both drives are what they were before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/descriptors.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "tests/support/program_run.h"
#include "vfind/vfind.h"

namespace {

using RestoreCase = vt_test::ProgramCase;

class VfindDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {
 protected:
  vt_test::InProcessRun run_;
};

TEST_P(VfindDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  // The run starts on drive D in D:\WORK; drive C is searched, and its walk
  // ends deep below its root.
  vt_test::FixtureTree c, d;
  c.File("x.txt").File("a/a1/y.txt").File("b/b1/z.txt");
  d.Directory("work");
  ASSERT_TRUE(run_.MapDrives("C=" + c.Root() + ";D=" + d.Root(), d.HostPath("work")));

  EXPECT_EQ(vt_test::RunMainInProcess(VfindMain, "vfind", GetParam().arguments), 0);
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\WORK");
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VfindDirectoriesTest,
    ::testing::Values(RestoreCase{"Tree", {"c:*.txt"}}, RestoreCase{"SingleDirectory", {"c:b\\b1\\*.txt", "/S"}},
                      RestoreCase{"AllDrives", {"c:*.txt", "/A"}}),
    vt_test::ProgramCaseName);

TEST(VfindDescriptors, ADirectoryThatCannotBeHeldOpenEndsTheWalkWithRuntimeError4) {
  vt_test::FixtureTree tree;
  tree.File("hit.txt").File("d/hit.txt").File("d/d/hit.txt").File("d/d/d/hit.txt");
  vt_test::InProcessRun run;
  ASSERT_TRUE(run.MapDrives("C=" + tree.Root(), tree.Root()));
  // One run with descriptors to spare: the sanitizer build's type checks then
  // know every type and need no descriptor of their own.
  ASSERT_EQ(vt_test::RunMainInProcess(VfindMain, "vfind", {"HIT.TXT", "/N"}), 0);
  ASSERT_TRUE(run.MapDrives("C=" + tree.Root(), tree.Root()));
  // The report goes to standard error, kept in a file for the test.
  const std::string errorFile = tree.HostPath("stderr.txt");
  std::fflush(stderr);
  const int savedError = dup(2);
  const int errorFd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(errorFd, 0);
  dup2(errorFd, 2);
  close(errorFd);
  int exitCode = -1;
  std::string unavailable;
  {
    // The program cannot raise the limit (the hard one is lowered too); the
    // one free descriptor goes to C:\D once the program has started.
    vt_test::UsedUpDescriptors used(1);
    unavailable = used.Unavailable();
    if (unavailable.empty()) exitCode = vt_test::RunMainInProcess(VfindMain, "vfind", {"HIT.TXT", "/N"});
  }
  std::fflush(stderr);
  dup2(savedError, 2);
  close(savedError);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  EXPECT_EQ(exitCode, 4);
  const std::string error = tree.Read("stderr.txt");
  EXPECT_EQ(error.rfind("Runtime error 4 changing to C:\\D", 0), 0u) << error;
}

}  // namespace
