// Walks of trees that change under them or are larger than any test tree: a
// directory removed while it is walked, a tree 2,000 levels deep, a directory
// of 100,000 entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/mounts.h"
#include "tests/support/ordinary_user.h"

namespace {

using faults::Contains;
using faults::HasLine;
using faults::Lines;

const std::string kArrow = "\u2550\u2550\u25BA";
const std::string kInvalidDirectory = "ERROR: Attempting to Change to an Invalid Directoty.";

// ---------------------------------------------------------------------------
// A directory removed while it is walked: VGLOBAL's command changes the tree
// in the middle of the walk, at one directory of it.

struct RemovalCase {
  const char* name;
  const char* where;    // the directory (host name) whose command changes the tree
  const char* change;   // shell commands, run there; $T is the tree, $O a directory outside
  std::vector<std::string> executed;  // the directories the command ran in, in order
  int exitCode;
  const char* endLine;  // the last line of the output, blanks left out
  const char* alsoShown = "";  // a line somewhere before it
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class DirectoryRemovedDuringTheWalk : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(DirectoryRemovedDuringTheWalk, EndsAsTheWalkFindsTheTree) {
  const RemovalCase& c = GetParam();
  vt_test::FixtureTree tree, outside;
  tree.Directory("a/a1/a2").Directory("a/x").Directory("b/b1").Directory("c");
  outside.Directory("secret");
  const std::string command = "case $PWD in */" + std::string(c.where) + ") T=" + tree.Root() + "; O=" +
                              outside.Root() + "; " + c.change + ";; esac";
  vt_test::RunResult result =
      faults::RunOn("vglobal", "C=" + tree.Root(), tree.Root(), {command, "/N"}, "", {{"COMSPEC", "/bin/sh"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  std::vector<std::string> executed, shown;
  const std::string heading = kArrow + "Executing command in directory ";
  for (const std::string& line : Lines(result.output)) {
    if (line.rfind(heading, 0) == 0) executed.push_back(line.substr(heading.size()));
    if (!line.empty()) shown.push_back(line);
  }
  EXPECT_EQ(executed, c.executed) << result.output;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), c.endLine) << result.output;
  if (c.alsoShown[0] != '\0') {
    EXPECT_TRUE(HasLine(result.output, c.alsoShown)) << result.output;
  }
  // Output to a pipe: the warning of the walk and the error message are on
  // standard error too, and nothing else is.
  std::string messages;
  if (c.alsoShown[0] != '\0') messages += std::string(c.alsoShown) + "\n";
  // A run that ends with its totals and 1 has skipped a directory: it has no
  // invalid directory to report.
  const bool endedAtInvalidDirectory = std::string(c.endLine).starts_with("       Directory:");
  if (endedAtInvalidDirectory) messages += kInvalidDirectory + "\n" + c.endLine + "\n";
  EXPECT_EQ(result.error, messages);
  EXPECT_TRUE(outside.Exists("secret"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DirectoryRemovedDuringTheWalk,
    ::testing::Values(
        // Its subdirectories go with it: the walk comes back out of the
        // removed directory and goes on.
        RemovalCase{"ItsOwnDirectory", "a", "cd .. && rm -rf a",
                    {"C:\\", "C:\\A", "C:\\B", "C:\\B\\B1", "C:\\C"}, 0,
                    "══►Total number of directories searched:          5"},
        RemovalCase{"ASubdirectoryNotYetEntered", "a", "rm -rf a1",
                    {"C:\\", "C:\\A", "C:\\A\\X", "C:\\B", "C:\\B\\B1", "C:\\C"}, 0,
                    "══►Total number of directories searched:          6"},
        // Listed and then gone: the walk cannot change to it.
        RemovalCase{"AListedSiblingNotYetEntered", "a", "rm -rf ../b",
                    {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\A\\A1\\A2", "C:\\A\\X"}, 1, "       Directory:C:\\B"},
        RemovalCase{"EveryDirectoryAboveIt", "a2", "rm -rf $T/a",
                    {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\A\\A1\\A2"}, 1, "       Directory:C:\\A\\X"},
        RemovalCase{"ASiblingReplacedByAFile", "a", "rm -rf ../b && touch ../b",
                    {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\A\\A1\\A2", "C:\\A\\X"}, 1, "       Directory:C:\\B"},
        // A link put in its place leads out of the tree: never entered, but
        // counted as a directory that may not be entered is.
        RemovalCase{"ASiblingReplacedByALinkOutside", "a", "rm -rf ../b && ln -s $O ../b",
                    {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\A\\A1\\A2", "C:\\A\\X", "C:\\C"}, 1,
                    "══►Total number of directories searched:          7",
                    "WARNING: Access denied, directory skipped: C:\\B"},
        // Made again after the walk began: another directory, which the
        // tree as it stood did not hold, neither walked nor counted.
        RemovalCase{"ARemovedSiblingMadeAgain", "a", "rm -rf ../b && mkdir ../b",
                    {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\A\\A1\\A2", "C:\\A\\X", "C:\\C"}, 0,
                    "══►Total number of directories searched:          6"}));

// Another user removes and makes again a part of the tree, again and
// again, while VFIND and VDUPS walk it and VREP replaces the files in it:
// each run ends with its totals or with the invalid directory it could not
// change to, never otherwise.
TEST(DirectoryRemovedDuringTheWalk, ByAnotherUserEndsWithTotalsOrTheInvalidDirectory) {
  vt_test::FixtureTree tree;
  tree.File("keep/k.txt");
  const std::string sub = tree.HostPath("sub");
  std::atomic<bool> stop{false};
  std::thread remover([&] {
    while (!stop) {
      for (const char* path : {"", "/a", "/a/b", "/a/b/c", "/d"}) mkdir((sub + path).c_str(), 0755);
      for (const char* file : {"/a/k.txt", "/a/b/k.txt", "/a/b/c/k.txt", "/d/k.txt"})
        close(open((sub + file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      for (const char* file : {"/a/b/c/k.txt", "/a/b/k.txt", "/a/k.txt", "/d/k.txt"}) unlink((sub + file).c_str());
      for (const char* path : {"/a/b/c", "/a/b", "/a", "/d", ""}) rmdir((sub + path).c_str());
    }
  });
  int unexpected = 0, ended = 0;
  for (int run = 0; run < 100 && unexpected == 0; ++run) {
    struct Walker {
      const char* program;
      std::vector<std::string> arguments;
    };
    const Walker walkers[] = {{"vfind", {"C:\\*.*", "/N"}}, {"vdups", {"C:\\", "/N"}}, {"vrep", {"C:\\KEEP\\K.TXT", "/N"}}};
    const char* program = walkers[run % 3].program;
    const std::vector<std::string>& arguments = walkers[run % 3].arguments;
    vt_test::RunResult result = faults::RunOn(program, "C=" + tree.Root(), tree.Root(), arguments);
    // VREP ends with 1 when a copy it found was not replaced (here: its
    // directory removed under it), and every walk when it skipped a
    // directory with the warning.
    const bool notReplaced = std::string(program) == "vrep" && (Contains(result.output, "File not copied") ||
                                                                Contains(result.output, "File not replaced"));
    const bool skipped = Contains(result.output, "WARNING: Access denied, directory skipped: ");
    const bool totals = (result.exitCode == 0 || (result.exitCode == 1 && (notReplaced || skipped))) &&
                        Contains(result.output, "Total number of directories searched:");
    const bool invalid = result.exitCode == 1 && Contains(result.output, kInvalidDirectory);
    if (invalid) ++ended;
    // A directory swapped for something else between its listing and its
    // entry is skipped with a warning, and one removed ends the walk with the
    // invalid directory; output to a pipe also gives each on standard error,
    // and nothing else may be there.
    bool onlyMessages = true;
    for (const std::string& line : Lines(result.error)) {
      const bool warning = line.starts_with("WARNING: Access denied, directory skipped: C:\\SUB");
      const bool error = line == kInvalidDirectory || line.starts_with("       Directory:C:\\SUB");
      onlyMessages = onlyMessages && (warning || error) && HasLine(result.output, line);
    }
    if (!(totals || invalid) || !onlyMessages || result.timedOut) {
      ++unexpected;
      ADD_FAILURE() << program << " run " << run << " exit " << result.exitCode << "\n"
                    << result.output << result.error;
    }
  }
  stop = true;
  remover.join();
  EXPECT_EQ(unexpected, 0);
  std::printf("runs that met a directory removed before it was entered: %d of 100\n", ended);
}

// ---------------------------------------------------------------------------
// A part of the tree the user may not search: a directory without
// permission, or one that may be entered but not read (0311: by its owner
// neither, so that the case holds for a normal user's run too). Each program
// says so with the walk's warning and goes on, and the run, whose totals
// leave that part out (VREP's copy inside stays old), ends with 1, as find
// ends there.

struct UnsearchedCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  mode_t mode;
  // Arguments with which the program lists the root alone, and shows its
  // totals, to tell that it runs as the ordinary user.
  std::vector<std::string> probe;
};

void PrintTo(const UnsearchedCase& c, std::ostream* os) { *os << c.name; }

class UnsearchedPartOfTheTree : public ::testing::TestWithParam<UnsearchedCase> {};

TEST_P(UnsearchedPartOfTheTree, IsWarnedOfAndFailsTheRun) {
  const UnsearchedCase& c = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").Mode("src/x.txt", 0644).TextFile("a/locked/x.txt", "old");
  tree.Directory("a/z");
  vt_test::AsOrdinaryUser user(c.program, c.probe);
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  tree.Mode("a/locked", c.mode);
  vt_test::RunResult result = user.Run(tree.Root(), c.arguments);
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  EXPECT_TRUE(HasLine(result.output, "WARNING: Access denied, directory skipped: C:\\A\\LOCKED")) << result.output;
  EXPECT_TRUE(Contains(result.output, "Total number of")) << result.output;
  // Opened again for the test's own look, which runs as the owner.
  tree.Mode("a/locked", 0755);
  EXPECT_EQ(tree.Read("a/locked/x.txt"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Walks, UnsearchedPartOfTheTree,
    ::testing::Values(
        UnsearchedCase{"VfindLocked", "vfind", {"C:\\*.TXT", "/N"}, 0, {"*.TXT", "/N", "/S"}},
        UnsearchedCase{"VfindUnreadable", "vfind", {"C:\\*.TXT", "/N"}, 0311, {"*.TXT", "/N", "/S"}},
        UnsearchedCase{"VdupsLocked", "vdups", {"C:\\", "/N"}, 0, {"C:\\", "/N", "/S"}},
        UnsearchedCase{"VrepLocked", "vrep", {"C:\\SRC\\X.TXT", "/N"}, 0, {"C:\\SRC\\X.TXT", "/N", "/S"}},
        UnsearchedCase{"VrepUnreadable", "vrep", {"C:\\SRC\\X.TXT", "/N"}, 0311, {"C:\\SRC\\X.TXT", "/N", "/S"}},
        UnsearchedCase{"VglobalLocked", "vglobal", {"true", "/N"}, 0, {"true", "/N"}},
        UnsearchedCase{"VdirrunUnreadableTarget", "vdirrun", {"C:\\A\\LOCKED", "/N"}, 0311, {"/N"}}),
    [](const ::testing::TestParamInfo<UnsearchedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A tree 2,000 levels deep.

// `levels` directories D, each opened from the one above, each holding
// HIT.TXT.
bool MakeNested(const std::string& root, int levels) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < levels && fd >= 0; ++level) {
    if (mkdirat(fd, "d", 0755) != 0) return false;
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    if (fd >= 0) close(openat(fd, "hit.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Removed from the bottom up with one descriptor at a time, whatever the
// test process's descriptor limit.
void RemoveNested(const std::string& root) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  for (int next; fd >= 0 && (next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; ++depth) {
    close(fd);
    fd = next;
  }
  for (; fd >= 0 && depth > 0; --depth) {
    for (const char* name : {"hit.txt", "keep.kep", "source.dat"}) unlinkat(fd, name, 0);
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = parent;
    if (fd >= 0) unlinkat(fd, "d", AT_REMOVEDIR);
  }
  if (fd >= 0) close(fd);
}

// The deepest directory, opened one level at a time.
int OpenDeepest(const std::string& root) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int next; fd >= 0 && (next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0;) {
    close(fd);
    fd = next;
  }
  return fd;
}

std::string DeepestPath(int levels) {
  std::string path = "C:";
  for (int level = 0; level < levels; ++level) path += "\\D";
  return path;
}

struct DeepCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::vector<std::string> totals;  // lines of the output
  const char* inTheRootAndTheDeepest = nullptr;  // a file made in both
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class DeepTree : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepTree, IsWalkedToTheBottom) {
  const DeepCase& c = GetParam();
  vt_test::FixtureTree tree;
  tree.File("hit.txt");
  ASSERT_TRUE(MakeNested(tree.Root(), 2000));
  if (c.inTheRootAndTheDeepest != nullptr) {
    tree.TextFile(c.inTheRootAndTheDeepest, "new");
    int deepest = OpenDeepest(tree.Root());
    ASSERT_GE(deepest, 0);
    close(openat(deepest, c.inTheRootAndTheDeepest, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    close(deepest);
  }
  vt_test::RunOptions options;
  // Under a descriptor limit far below the depth.
  options.arguments = {"-c", "ulimit -n 256 && exec \"$0\" \"$@\"", vt_test::ProgramPath(c.program)};
  options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  options.timeoutSeconds = 100;
  vt_test::RunResult result = vt_test::Run("/bin/sh", options);
  RemoveNested(tree.Root());
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_FALSE(Contains(result.output, "Invalid Directoty"));
  for (const std::string& line : c.totals) EXPECT_TRUE(HasLine(result.output, line)) << line;
  // The deepest directory is named in full (the screen breaks it into rows
  // of 80 columns).
  const std::string deepest = DeepestPath(2000);
  std::string unbroken;
  for (char ch : result.output)
    if (ch != '\n') unbroken += ch;
  EXPECT_TRUE(Contains(unbroken, deepest + "\\")) << result.output.substr(result.output.size() - 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DeepTree,
    ::testing::Values(DeepCase{"Vfind",
                               "vfind",
                               {"HIT.TXT", "/N"},
                               {"Total number of directories searched:      2,001",
                                "Total number of matching files:            2,001"}},
                      DeepCase{"Vdups",
                               "vdups",
                               {"C:\\", "/N"},
                               {"Total number of directories searched:      2,001",
                                "Total number of files counted:             2,001",
                                "Number of filenames duplicated:                1",
                                "Number of duplicate filenames:             2,001"}},
                      // Only the deepest directory holds a file of the source's name.
                      DeepCase{"Vrep",
                               "vrep",
                               {"C:\\SOURCE.DAT", "/N"},
                               {"Total number of directories searched:      2,001",
                                "Total Number of files replaced :               1"},
                               "source.dat"}));

// The deepest directory named in full on the command line (4,002
// characters): VDELBUT deletes there and nowhere else.
TEST(DeepTree, VdelbutWorksInTheDeepestDirectoryByItsFullPath) {
  vt_test::FixtureTree tree;
  ASSERT_TRUE(MakeNested(tree.Root(), 2000));
  int deepest = OpenDeepest(tree.Root());
  ASSERT_GE(deepest, 0);
  close(openat(deepest, "keep.kep", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  vt_test::RunOptions options;
  options.arguments = {"-c", "ulimit -n 256 && exec \"$0\" \"$@\"", vt_test::ProgramPath("vdelbut"),
                       DeepestPath(2000) + "\\*.KEP", "/N"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("/bin/sh", options);
  struct stat st {};
  const bool hitGone = fstatat(deepest, "hit.txt", &st, AT_SYMLINK_NOFOLLOW) != 0;
  const bool keepThere = fstatat(deepest, "keep.kep", &st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool aboveThere = fstatat(deepest, "../hit.txt", &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(deepest);
  RemoveNested(tree.Root());
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(HasLine(result.output, "Total number of files deleted:              1")) << result.output;
  EXPECT_TRUE(hitGone);
  EXPECT_TRUE(keepThere);
  EXPECT_TRUE(aboveThere);
}

// The tests' own trees go whole however deep, under the descriptor limit of
// a normal user's shell (1,024) or lower: none is left behind in /tmp.
TEST(DeepTree, IsRemovedWholeWithTheTestsFixture) {
  std::string root;
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  {
    vt_test::FixtureTree tree;
    root = tree.Root();
    ASSERT_TRUE(MakeNested(tree.Root(), 2000));
    struct rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  struct stat st {};
  EXPECT_NE(lstat(root.c_str(), &st), 0) << root << " is left";
}

// ---------------------------------------------------------------------------
// A directory of 100,000 entries, all long names that begin alike, so that
// every one of them gets an alias; a thousand to keep among them.

constexpr int kEntries = 100000;
constexpr int kKept = 1000;

class HundredThousandEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    // On a tmpfs where one may be mounted: made in a fraction of the time.
    tmpfs_.emplace(tree_.Root(), "size=256m,nr_inodes=200k,mode=0755");
    ASSERT_EQ(mkdir(tree_.HostPath("big").c_str(), 0755), 0);
    int fd = open(tree_.HostPath("big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char name[64];
    for (int i = 0; i < kEntries + kKept; ++i) {
      std::snprintf(name, sizeof name, i < kEntries ? "a long name alike %06d.bat" : "kept %04d.kep", i);
      int file = openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0) << name;
      close(file);
    }
    close(fd);
  }
  void TearDown() override { tmpfs_.reset(); }

  vt_test::RunResult RunIn(const char* program, std::vector<std::string> arguments) {
    vt_test::RunResult result = faults::RunOn(program, "C=" + tree_.Root(), tree_.HostPath("big"), arguments);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(result.error, "");
    return result;
  }

  // The DOS names of the entry lines, which begin with four blanks.
  static std::set<std::string> ListedNames(const std::string& output) {
    std::set<std::string> names;
    for (std::size_t at = 0, end; at < output.size(); at = end + 1) {
      end = output.find('\n', at);
      if (end == std::string::npos) end = output.size();
      if (end - at > 16 && output.compare(at, 4, "    ") == 0) names.insert(output.substr(at + 4, 12));
    }
    return names;
  }

  // A whole line of the output; the output is large, so it is not split.
  static bool HasWholeLine(const std::string& output, const std::string& line) {
    return Contains(output, "\n" + line + "\n");
  }

  vt_test::FixtureTree tree_;
  std::optional<vt_test::Tmpfs> tmpfs_;
};

TEST_F(HundredThousandEntries, VfindListsEveryOneUnderItsOwnName) {
  vt_test::RunResult result = RunIn("vfind", {"*.*", "/N"});
  EXPECT_TRUE(HasWholeLine(result.output, "Total number of matching files:          101,000")) << result.output.substr(0, 500);
  EXPECT_EQ(ListedNames(result.output).size(), static_cast<std::size_t>(kEntries + kKept));
}

TEST_F(HundredThousandEntries, VdirrunListsEveryBatchFile) {
  vt_test::RunResult result = RunIn("vdirrun", {"/N"});
  EXPECT_TRUE(HasWholeLine(result.output, "Total number of matching files:          100,000")) << result.output.substr(0, 500);
  EXPECT_EQ(ListedNames(result.output).size(), static_cast<std::size_t>(kEntries));
}

TEST_F(HundredThousandEntries, VdelbutDeletesAllButTheOnesToKeep) {
  vt_test::RunResult result = RunIn("vdelbut", {"C:\\BIG\\*.KEP", "/N"});
  EXPECT_TRUE(HasWholeLine(result.output, "Total number of files deleted:        100,000")) << result.output.substr(0, 500);
  std::vector<std::string> left = faults::NamesIn(tree_.HostPath("big"));
  ASSERT_EQ(left.size(), static_cast<std::size_t>(kKept));
  for (const std::string& name : left) EXPECT_EQ(name.substr(name.size() - 4), ".kep") << name;
}

}  // namespace
