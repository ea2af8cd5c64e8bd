// What a program says when it cannot start where it was started: never a
// false reason. A start directory below another user's parent that may be
// searched but not read (0711) is reached as `cd` reaches it; a process
// without descriptors to spare is told so (error 4), not that its directory
// is on no drive or keeps moving, nor that a file it could not open is
// missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/ordinary_user.h"

namespace {

using faults::Contains;

// The user AsOrdinaryUser runs the programs as.
constexpr uid_t kOrdinaryUser = 65534;

struct StartingProgram {
  const char* program;
  std::vector<std::string> arguments;
  // Arguments with which it lists the fixture's root and shows its totals.
  std::vector<std::string> probe;
};

void PrintTo(const StartingProgram& row, std::ostream* out) { *out << row.program; }

const auto kStartingPrograms = ::testing::Values(
    StartingProgram{"vfind", {"*.TXT", "/N"}, {"*.TXT", "/N", "/S"}},
    StartingProgram{"vdirrun", {"/N"}, {"/N"}},
    StartingProgram{"vdelbut", {"KEEP.TXT", "/N"}, {"PROBE.TXT", "/N"}},
    StartingProgram{"vflag", {"*.TXT", "/N"}, {"*.TXT", "/N"}},
    StartingProgram{"vrep", {"SRC\\X.TXT", "/N"}, {"PROBE.TXT", "/N", "/S"}},
    StartingProgram{"vglobal", {"true", "/N"}, {"true", "/N"}});

std::string ProgramName(const ::testing::TestParamInfo<StartingProgram>& info) { return info.param.program; }

// The false reasons a start-up gave.
bool GivesAFalseReason(const vt_test::RunResult& result) {
  for (const char* reason : {"is on no drive", "keeps moving", "does NOT exist", "File not found"}) {
    if (Contains(result.output, reason) || Contains(result.error, reason)) return true;
  }
  return false;
}

class StartBelowAParentThatCannotBeRead : public ::testing::TestWithParam<StartingProgram> {};

TEST_P(StartBelowAParentThatCannotBeRead, WorksThereAsLsDoes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a parent of root's that others may only search";
  const StartingProgram& row = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("probe.txt", "probe").TextFile("parent/work/keep.txt", "kept").TextFile("parent/work/x.txt", "old").TextFile("parent/work/src/x.txt",
                                                                                                "new");
  vt_test::AsOrdinaryUser user(row.program, row.probe);
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  for (const char* path : {"parent/work", "parent/work/keep.txt", "parent/work/x.txt", "parent/work/src",
                           "parent/work/src/x.txt"}) {
    ASSERT_EQ(lchown(tree.HostPath(path).c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  }
  tree.Mode("parent", 0711);
  vt_test::RunResult result = user.Run(tree.Root(), row.arguments, tree.HostPath("parent/work"));
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_FALSE(GivesAFalseReason(result)) << result.output << result.error;
  EXPECT_TRUE(Contains(result.output, "Total number")) << result.output;
  EXPECT_EQ(tree.Read("parent/work/keep.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Programs, StartBelowAParentThatCannotBeRead, kStartingPrograms, ProgramName);

// Every limit from the smallest that still lets the program be loaded: the
// run either does its work or ends with error 4 and what it was opening.
class StartWithFewDescriptors : public ::testing::TestWithParam<std::tuple<StartingProgram, int>> {};

TEST_P(StartWithFewDescriptors, EndsWithErrorFourOrDoesItsWork) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, which these limits leave it no room for";
#endif
  const auto& [row, limit] = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("keep.txt", "kept").TextFile("x.txt", "old").TextFile("src/x.txt", "new");
  vt_test::RunOptions options;
  options.arguments = row.arguments;
  options.environment = {{"VDRIVES", "C=" + tree.Root()}, {"COMSPEC", "/bin/sh"}};
  options.workingDirectory = tree.Root();
  // Only the standard descriptors are the program's own to begin with,
  // whatever the test's runner left open.
  const std::string prepare = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(limit);
  vt_test::RunResult result = vt_test::RunAfter(prepare, row.program, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_FALSE(GivesAFalseReason(result)) << result.output << result.error;
  if (result.exitCode != 0) {
    EXPECT_EQ(result.exitCode, 4) << result.output << result.error;
    EXPECT_EQ(result.error.rfind("Runtime error 4 ", 0), 0u) << result.error;
  }
  EXPECT_EQ(tree.Read("keep.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Limits, StartWithFewDescriptors, ::testing::Combine(kStartingPrograms, ::testing::Range(4, 11)),
                         [](const ::testing::TestParamInfo<std::tuple<StartingProgram, int>>& info) {
                           return std::string(std::get<0>(info.param).program) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
