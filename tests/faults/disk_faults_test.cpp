// Programs writing to a disk that is full or read-only: each run ends with the
// one report of the failed operation and its DOS number, shows no totals, and
// changes nothing on that disk but the file it was writing (no file left half
// replaced, no file of its own left behind).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/keys_from_terminal.h"
#include "tests/support/mounts.h"

namespace {

using faults::Contains;

const std::string kOldConfiguration = "MONO=NO\nNON_STOP=YES\n";
// SETUP's answers: the file D:\VTOOLS.CFG, colours (a line to write) and
// every other preference no, confirmed, and a key for the closing page.
const std::string kSetupKeys = "VTOOLS.CFG\rD:\\\ryynnnnyx";

struct DiskCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string input;
  // Standard output goes to D:\SCREEN.TXT instead of a pipe.
  bool outputToDisk;
  int exitCode;
  std::string error;  // standard error, exactly
  // The failure comes before the work (a file created at the start), not at
  // the flush of a buffered file, which may come after the totals.
  bool failsAtStart;
  // The one file on D that the run may have changed (empty: none).
  std::string changed;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

// C holds a few files to list and delete; D is the faulty disk, holding an
// old configuration file and two files to keep.
class DiskFaults : public ::testing::TestWithParam<DiskCase> {
 protected:
  void SetUp() override {
    c_.File("work/one.txt", 10).File("work/two.txt", 20).File("work/tool.bat", 5).File("work/keep.kep", 3);
    c_.Directory("vt");
  }

  void PutOnD() {
    d_.TextFile("vtools.cfg", kOldConfiguration).File("old.txt", 7).File("keep.kep", 2);
  }

  void RunAndCheck(const DiskCase& c) {
    const std::map<std::string, std::string> before = faults::Picture(d_.Root());
    const std::map<std::string, std::string> beforeC = faults::Picture(c_.Root());
    vt_test::RunResult result;
    if (c.outputToDisk) {
      // Through the shell, as `vfind '*.*' > file` is run.
      std::string command = "exec \"$0\" \"$@\" > " + d_.HostPath("screen.txt");
      std::vector<std::string> arguments = {"-c", command, vt_test::ProgramPath(c.program)};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      result = faults::RunOn("/bin/sh", Drives(), c_.HostPath("work"), arguments, c.input, {{"VTOOLS", ""}});
    } else {
      result = faults::RunOn(c.program, Drives(), c_.HostPath("work"), c.arguments, c.input, {{"VTOOLS", ""}});
    }
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.error;
    EXPECT_EQ(result.error, c.error);
    if (c.failsAtStart) {
      EXPECT_FALSE(Contains(result.output, "Total number")) << result.output;
    }
    EXPECT_FALSE(Contains(result.output, "Default file created")) << result.output;

    std::map<std::string, std::string> after = faults::Picture(d_.Root());
    if (!c.changed.empty()) {
      after.erase(c.changed);
      std::map<std::string, std::string> expected = before;
      expected.erase(c.changed);
      EXPECT_EQ(after, expected);
    } else {
      EXPECT_EQ(after, before);
    }
    // The old configuration file is never left half replaced.
    if (before.count("vtools.cfg") != 0) {
      EXPECT_EQ(d_.Read("vtools.cfg"), kOldConfiguration);
    }
    // Nothing on C changed either: the failure came before any deletion.
    EXPECT_EQ(faults::Picture(c_.Root()), beforeC);
  }

  std::string Drives() const { return "C=" + c_.Root() + ";D=" + d_.Root(); }

  vt_test::FixtureTree c_;
  vt_test::FixtureTree d_;
};

// Makes room for one small file on the full disk and puts it there, then
// fills the disk again.
void PutOnFullDisk(const vt_test::FixtureTree& disk, const std::string& name, const std::string& content) {
  const std::string filler = disk.HostPath(".filler");
  struct stat st {};
  ASSERT_EQ(stat(filler.c_str(), &st), 0);
  ASSERT_EQ(truncate(filler.c_str(), st.st_size > 8192 ? st.st_size - 8192 : 0), 0);
  int fd = open(disk.HostPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  fd = open(filler.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  while (write(fd, "x", 1) > 0) {
  }
  close(fd);
}

class FullDiskFaults : public DiskFaults {};

TEST_P(FullDiskFaults, EndWithDiskFullAndChangeNothingElse) {
  const DiskCase& c = GetParam();
  vt_test::FullDisk disk(d_.Root());
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  PutOnFullDisk(d_, "vtools.cfg", kOldConfiguration);
  RunAndCheck(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskFaults,
    ::testing::Values(
        DiskCase{"VfindReport", "vfind", {"*.*", "/N", "/R=D:\\REPORT.TXT"}, "", false, 39,
                 "Runtime error 39 writing D:\\REPORT.TXT\n", false, "report.txt"},
        DiskCase{"VdirrunReport", "vdirrun", {"/R=D:\\REPORT.TXT"}, "", false, 39,
                 "Runtime error 39 writing D:\\REPORT.TXT\n", false, "report.txt"},
        DiskCase{"VdupsReport", "vdups", {"C:\\", "/N", "/R=D:\\REPORT.TXT"}, "", false, 39,
                 "Runtime error 39 writing D:\\REPORT.TXT\n", false, "report.txt"},
        DiskCase{"VfindScreenToAFile", "vfind", {"*.*", "/N"}, "", true, 39, "Runtime error 39 writing CON\n", false,
                 "screen.txt"},
        DiskCase{"SetupFile", "setup", {}, kSetupKeys, false, 39, "Runtime error 39 writing D:\\VTOOLS.CFG\n", true, ""}));

class ReadOnlyDiskFaults : public DiskFaults {};

TEST_P(ReadOnlyDiskFaults, EndWithWriteProtectedAndChangeNothing) {
  const DiskCase& c = GetParam();
  PutOnD();
  vt_test::ReadOnlyDisk disk(d_.Root());
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  RunAndCheck(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyDiskFaults,
    ::testing::Values(
        DiskCase{"VfindReport", "vfind", {"*.*", "/N", "/R=D:\\REPORT.TXT"}, "", false, 19,
                 "Runtime error 19 creating D:\\REPORT.TXT\n", true, ""},
        // The report is created at the start: nothing is deleted on C.
        DiskCase{"VdelbutReport", "vdelbut", {"C:\\WORK\\*.KEP", "/N", "/R=D:\\REPORT.TXT"}, "", false, 19,
                 "Runtime error 19 creating D:\\REPORT.TXT\n", true, ""},
        // The first deletion fails, and the run ends at it.
        DiskCase{"VdelbutOnTheDisk", "vdelbut", {"D:\\*.KEP", "/N"}, "", false, 19,
                 "Runtime error 19 deleting D:\\OLD.TXT\n", true, ""},
        // Each change is refused with its warning, which standard error
        // gets too; the run ends with 1.
        DiskCase{"VflagChangesOnTheDisk", "vflag", {"D:\\*.*", "+R", "+H", "/N"}, "", false, 1,
                 "WARNING: Attribute change refused, requested: RH---A\n"
                 "WARNING: Attribute change refused, requested: RH---A\n"
                 "WARNING: Attribute change refused, requested: RH---A\n",
                 false, ""},
        DiskCase{"VflagReport", "vflag", {"*.*", "/N", "/R=D:\\REPORT.TXT"}, "", false, 19,
                 "Runtime error 19 creating D:\\REPORT.TXT\n", true, ""},
        DiskCase{"SetupFile", "setup", {}, kSetupKeys, false, 19, "Runtime error 19 creating D:\\VTOOLS.CFG\n", true, ""}));

// Standard output on a device that is always full: no mount needed, so this
// runs wherever the tests run.
struct FullOutputCase {
  const char* program;
  std::vector<std::string> arguments;
};

void PrintTo(const FullOutputCase& c, std::ostream* os) { *os << c.program; }

class FullStandardOutput : public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(FullStandardOutput, EndsWithDiskFullWritingCon) {
  const FullOutputCase& c = GetParam();
  vt_test::FixtureTree tree;
  tree.File("w/a.txt", 1).File("w/b.bat", 1).Directory("w/sub");
  std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" > /dev/full", vt_test::ProgramPath(c.program)};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const auto before = faults::Picture(tree.Root());
  vt_test::RunResult result =
      faults::RunOn("/bin/sh", "C=" + tree.Root(), tree.HostPath("w"), arguments, "", {{"COMSPEC", "/bin/sh"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 39);
  EXPECT_EQ(result.error, "Runtime error 39 writing CON\n");
  EXPECT_EQ(faults::Picture(tree.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, FullStandardOutput,
                         ::testing::Values(FullOutputCase{"vfind", {"*.*", "/N"}}, FullOutputCase{"vdirrun", {"/N"}},
                                           FullOutputCase{"vflag", {"*.*", "/N"}},
                                           FullOutputCase{"vdups", {"C:\\", "/N"}},
                                           FullOutputCase{"vglobal", {"true", "/N"}},
                                           FullOutputCase{"vrep", {"C:\\W\\A.TXT", "/N"}}),
                         [](const ::testing::TestParamInfo<FullOutputCase>& info) {
                           return std::string(info.param.program);
                         });

// The same where the run asks before it changes anything and the answer is
// yes: what the screen showed above the question has been written, and has
// ended the run, before the answer is taken, so nothing is deleted or run.
struct FullOutputQuestionCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string keys;
};

void PrintTo(const FullOutputQuestionCase& c, std::ostream* os) { *os << c.name; }

class FullStandardOutputAtAQuestion : public ::testing::TestWithParam<FullOutputQuestionCase> {};

TEST_P(FullStandardOutputAtAQuestion, EndsBeforeTheAnswerIsTaken) {
  const FullOutputQuestionCase& c = GetParam();
  vt_test::FixtureTree tree;
  tree.File("w/a.txt", 1).File("w/b.dat", 1).File("w/c.dat", 1).Directory("w/sub");
  std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" > /dev/full", vt_test::ProgramPath(c.program)};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const auto before = faults::Picture(tree.Root());
  vt_test::RunResult result =
      faults::RunOn("/bin/sh", "C=" + tree.Root(), tree.HostPath("w"), arguments, c.keys, {{"COMSPEC", "/bin/sh"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 39) << result.error;
  EXPECT_TRUE(result.error.ends_with("Runtime error 39 writing CON\n")) << result.error;
  EXPECT_EQ(faults::Picture(tree.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FullStandardOutputAtAQuestion,
    ::testing::Values(FullOutputQuestionCase{"VdelbutWarning", "vdelbut", {"A.TXT"}, "y"},
                      FullOutputQuestionCase{"WalkQuestionOfVglobal", "vglobal", {"touch made", "/Q"}, "yyyy"}),
    [](const ::testing::TestParamInfo<FullOutputQuestionCase>& info) { return std::string(info.param.name); });

// With the keys from a terminal the question is waited on by polling for a
// key: the failed write ends the run while it waits, not only once the user
// has pressed a key at a question he cannot see.
TEST(FullStandardOutputAtATerminalsQuestion, EndsBeforeAKeyIsPressed) {
  vt_test::FixtureTree tree;
  tree.File("w/a.txt", 1).File("w/b.dat", 1).File("w/c.dat", 1);
  const auto before = faults::Picture(tree.Root());
  const std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" > /dev/full", vt_test::ProgramPath("vdelbut"),
                                              "A.TXT"};
  vt_test::KeysFromTerminal run("/bin/sh", arguments, {{"VDRIVES", "C=" + tree.Root()}}, tree.HostPath("w"));
  const bool ended = run.WaitForError("Runtime error 39 writing CON", 60000);
  EXPECT_TRUE(ended) << run.Error();
  // A run still waiting is let go with a No, so that a fault fails the test
  // instead of hanging it.
  if (!ended) run.Type("n");
  std::string output;
  EXPECT_EQ(run.Finish(output), 39) << run.Error();
  EXPECT_EQ(faults::Picture(tree.Root()), before);
}

}  // namespace
