// What a report file meets in its place: DOS refuses to rewrite a read-only
// file for every user, and so does every program with a report, run as root
// too. A file with any write bit is rewritten, unless it has another name:
// emptying it would empty a file elsewhere (another user's, as root).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"

namespace {

// With C: mapped onto the fixture's root, this is the host file d/ro.txt that the test creates
// first.
const std::string kReport = "/R=C:\\D\\RO.TXT";

struct ReportingProgram {
  const char* program;
  std::vector<std::string> arguments;  // the report switch follows
};

// `rewritten` follows from `mode & 0222`: false for 0444, 0400 and 0000, true as soon as one write
// bit is set.
struct TargetMode {
  const char* name;
  mode_t mode;
  bool rewritten;
};

// GoogleTest finds these by argument-dependent lookup, so they must stay in the namespace of their
// types; without them a failure would dump the raw bytes.
void PrintTo(const ReportingProgram& row, std::ostream* out) { *out << row.program; }
void PrintTo(const TargetMode& row, std::ostream* out) { *out << row.name; }

class ReportTargetTest : public ::testing::TestWithParam<std::tuple<ReportingProgram, TargetMode>> {};

TEST_P(ReportTargetTest, AReadOnlyFileIsNeverRewritten) {
  const auto& [program, target] = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("d/ro.txt", "the user's\n").TextFile("src/x.txt", "source\n").TextFile("x.txt", "target\n");
  ASSERT_EQ(chmod(tree.HostPath("d/ro.txt").c_str(), target.mode), 0);
  std::vector<std::string> arguments = program.arguments;
  arguments.push_back(kReport);
  vt_test::RunResult result = faults::RunOn(program.program, "C=" + tree.Root(), tree.Root(), arguments);
  struct stat st {};
  ASSERT_EQ(lstat(tree.HostPath("d/ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, target.mode);
  // Its owner may read it back only once a read bit is set (root always
  // may).
  ASSERT_EQ(chmod(tree.HostPath("d/ro.txt").c_str(), target.mode | S_IRUSR), 0);
  // As root the DOS rule alone decides; an owner who is not root is also
  // refused by the system where his own write bit is clear (002).
  const bool rewritten = target.rewritten && (geteuid() == 0 || (target.mode & S_IWUSR) != 0);
  if (rewritten) {
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(tree.Read("d/ro.txt"), "the user's\n");
  } else {
    EXPECT_EQ(result.exitCode, 5) << result.output << result.error;
    EXPECT_TRUE(faults::Contains(result.error, "Runtime error 5 creating C:\\D\\RO.TXT")) << result.error;
    EXPECT_EQ(tree.Read("d/ro.txt"), "the user's\n");
  }
}

const ReportingProgram kReportingPrograms[] = {
    {"vfind", {"*.TXT", "/N"}},   {"vdirrun", {"/N"}},
    {"vdups", {"/N"}},            {"vdelbut", {"*.*", "/N"}},
    {"vflag", {"*.*", "/N"}},     {"vrep", {"C:\\SRC\\X.TXT", "/N"}},
    {"vglobal", {"true", "/N"}},
};

INSTANTIATE_TEST_SUITE_P(
    EveryReport, ReportTargetTest,
    ::testing::Combine(::testing::ValuesIn(kReportingPrograms),
                       // No write bit at all is read-only; one is enough to
                       // be writable.
                       ::testing::Values(TargetMode{"Mode444", 0444, false}, TargetMode{"Mode400", 0400, false},
                                         TargetMode{"Mode000", 0000, false}, TargetMode{"Mode644", 0644, true},
                                         TargetMode{"Mode200", 0200, true}, TargetMode{"Mode002", 0002, true})),
    [](const ::testing::TestParamInfo<std::tuple<ReportingProgram, TargetMode>>& info) {
      return std::string(std::get<0>(info.param).program) + "_" + std::get<1>(info.param).name;
    });

// A report path read from the configuration file that holds a NUL names no
// file: the system would take the part before it, an existing file of the
// user's, and empty it.
class ReportPathWithNulTest : public ::testing::TestWithParam<ReportingProgram> {};

TEST_P(ReportPathWithNulTest, NamesNoFileAndEmptiesNone) {
  const ReportingProgram& program = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("d/keep.txt", "the user's\n").TextFile("src/x.txt", "source\n").TextFile("x.txt", "target\n");
  tree.TextFile("cfg/vtools.cfg", std::string("R=C:\\D\\KEEP.TXT") + '\0' + ".LOG\r\n");
  vt_test::RunResult result = faults::RunOn(program.program, "C=" + tree.Root(), tree.Root(), program.arguments, "",
                                            {{"VTOOLS", tree.HostPath("cfg/vtools.cfg")}});
  EXPECT_EQ(result.exitCode, 3) << result.output << result.error;
  EXPECT_TRUE(faults::Contains(result.error, "Runtime error 3 creating C:\\D\\KEEP.TXT")) << result.error;
  EXPECT_EQ(tree.Read("d/keep.txt"), "the user's\n");
}

INSTANTIATE_TEST_SUITE_P(EveryReport, ReportPathWithNulTest, ::testing::ValuesIn(kReportingPrograms),
                         [](const ::testing::TestParamInfo<ReportingProgram>& info) {
                           return std::string(info.param.program);
                         });

class HardLinkedReportTest : public ::testing::TestWithParam<ReportingProgram> {};

// The report's name is a second hard link of a file outside the tree (as
// another user in a shared directory makes one): the file is kept as it is,
// under both names, and the run says it could not create its report.
TEST_P(HardLinkedReportTest, AFileWithAnotherNameIsNeverEmptied) {
  const ReportingProgram& program = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("elsewhere/passwd", "root:x:0:0\n").Directory("d");
  tree.TextFile("src/x.txt", "source\n").TextFile("x.txt", "target\n");
  ASSERT_EQ(link(tree.HostPath("elsewhere/passwd").c_str(), tree.HostPath("d/ro.txt").c_str()), 0);
  std::vector<std::string> arguments = program.arguments;
  arguments.push_back(kReport);
  vt_test::RunResult result = faults::RunOn(program.program, "C=" + tree.Root(), tree.Root(), arguments);
  EXPECT_EQ(tree.Read("elsewhere/passwd"), "root:x:0:0\n");
  EXPECT_EQ(tree.Read("d/ro.txt"), "root:x:0:0\n");
  EXPECT_EQ(result.exitCode, 5) << result.output << result.error;
  EXPECT_TRUE(faults::Contains(result.error, "Runtime error 5 creating C:\\D\\RO.TXT")) << result.error;
}

INSTANTIATE_TEST_SUITE_P(EveryReport, HardLinkedReportTest, ::testing::ValuesIn(kReportingPrograms),
                         [](const ::testing::TestParamInfo<ReportingProgram>& info) {
                           return std::string(info.param.program);
                         });

}  // namespace

namespace {

// A shared directory (sticky, writable by all, as /tmp is): a file another
// user put under the report's name is not written into, for then the report
// would be his to read; the run's own file there, and one of the directory's
// owner, are written as anywhere.
struct PlantedCase {
  const char* name;
  uid_t owner;      // of the file under the report's name
  unsigned mode;    // of the directory
  int exitCode;
};

void PrintTo(const PlantedCase& row, std::ostream* out) { *out << row.name; }

class PlantedReportTest : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedReportTest, AThirdUsersFileInASharedDirectoryIsNeverWrittenInto) {
  const PlantedCase& row = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  vt_test::FixtureTree tree;
  tree.TextFile("d/ro.txt", "PLANTED\n", 0666).Directory("d", row.mode);
  ASSERT_EQ(chmod(tree.HostPath("d").c_str(), row.mode), 0);
  ASSERT_EQ(chown(tree.HostPath("d/ro.txt").c_str(), row.owner, row.owner), 0);
  vt_test::RunResult result = faults::RunOn("vfind", "C=" + tree.Root(), tree.Root(), {"*.TXT", "/N", kReport});
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  if (row.exitCode == 5) {
    EXPECT_EQ(tree.Read("d/ro.txt"), "PLANTED\n");
    EXPECT_TRUE(faults::Contains(result.error, "Runtime error 5 creating C:\\D\\RO.TXT")) << result.error;
  } else {
    EXPECT_NE(tree.Read("d/ro.txt"), "PLANTED\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Directories, PlantedReportTest,
                         ::testing::Values(PlantedCase{"AnotherUsersInASharedDirectory", 65534, 01777, 5},
                                           PlantedCase{"AnotherUsersInAGroupsSharedDirectory", 65534, 01770, 5},
                                           PlantedCase{"OwnInASharedDirectory", 0, 01777, 0},
                                           PlantedCase{"AnotherUsersWithoutTheStickyBit", 65534, 0777, 0}),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace
