// VREP run as a user runs it, on fixture trees mapped as drives.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/clean_environment.h"
#include "tests/support/fixture.h"
#include "tests/support/mounts.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"

namespace {

using vt_test::HasLine;
using vt_test::Lines;
using vt_test::Total;

// The lines that name a file: a drive, a colon and a backslash first.
std::vector<std::string> FileLines(const std::string& output) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(output)) {
    if (line.size() > 3 && line[1] == ':' && line[2] == '\\') found.push_back(line);
  }
  return found;
}

const std::string kDirectoriesLabel = "Total number of directories searched: ";
const std::string kReplacedLabel = "Total Number of files replaced :      ";

vt_test::RunResult RunVrep(const std::string& drives, const std::string& workingDirectory,
                           std::vector<std::string> arguments) {
  return vt_test::RunOnDrives("vrep", drives, workingDirectory, std::move(arguments));
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// user.DOSATTRIB as stored, or "" when the file has none.
std::string StoredAttributes(const std::string& path) {
  char buffer[64];
  ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

std::set<std::string> DirectoryNames(const std::string& path) {
  std::set<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

TEST(VrepTest, ReplacesEveryCopyInTheTreeButTheSourceAndADirectoryOfThatName) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new content").TextFile("x.txt", "old").TextFile("a/x.txt", "old a");
  tree.TextFile("a/b/X.TXT", "old b").Directory("c/x.txt").TextFile("d/y.txt", "other");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"src\\x.txt"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  const std::vector<std::string> expected = {"C:\\X.TXT", "C:\\A\\X.TXT", "C:\\A\\B\\X.TXT"};
  EXPECT_EQ(FileLines(result.output), expected) << result.output;
  for (const char* path : {"x.txt", "a/x.txt", "a/b/X.TXT"}) EXPECT_EQ(tree.Read(path), "new content") << path;
  EXPECT_EQ(tree.Read("src/x.txt"), "new content");
  EXPECT_EQ(tree.Read("d/y.txt"), "other");
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), 7) << result.output;
  EXPECT_EQ(Total(result.output, kReplacedLabel), 3) << result.output;
  EXPECT_TRUE(HasLine(result.output, std::string(63, '-'))) << result.output;
  EXPECT_EQ(DirectoryNames(tree.Root()), (std::set<std::string>{"a", "c", "d", "src", "x.txt"}));
}

TEST(VrepTest, WithSubDirectoriesOffOnlyTheCurrentDirectoryIsSearched) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("x.txt", "old").TextFile("a/x.txt", "old");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT", "/S"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "old");
  EXPECT_EQ(Total(result.output, kDirectoriesLabel), 1) << result.output;
  EXPECT_EQ(Total(result.output, kReplacedLabel), 1) << result.output;
}

// The source's own directory reached through another drive, and the source
// under a second hard link, are the source itself: passed over without a
// line.
TEST(VrepTest, TheSourceReachedByAnotherPathIsPassedOver) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("x.txt", "old").Directory("twin");
  ASSERT_EQ(link(tree.HostPath("src/x.txt").c_str(), tree.HostPath("twin/x.txt").c_str()), 0);
  vt_test::RunResult result =
      RunVrep("C=" + tree.Root() + ";D=" + tree.HostPath("src"), tree.Root(), {"D:\\X.TXT"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("x.txt"), "new");
  EXPECT_EQ(Total(result.output, kReplacedLabel), 1);
}

struct AttributeCase {
  const char* name;
  unsigned targetMode;
  std::uint8_t targetBits;  // hidden, system, archive as stored
  unsigned sourceMode;
  std::uint8_t sourceBits;
  std::vector<std::string> switches;
  bool replaced;
  unsigned modeAfter;  // 0: read-only cleared, write permission where there is read permission, less the umask
  std::string storedAfter;
};

void PrintTo(const AttributeCase& row, std::ostream* out) { *out << row.name; }

class VrepAttributeTest : public ::testing::TestWithParam<AttributeCase> {};

// Run as root too: a read-only target is refused without Override whoever
// runs the program.
TEST_P(VrepAttributeTest, TargetAttributesAfterTheReplacement) {
  const AttributeCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").DosAttributes("src/x.txt", row.sourceBits).Mode("src/x.txt", row.sourceMode);
  tree.TextFile("x.txt", "old").DosAttributes("x.txt", row.targetBits).Mode("x.txt", row.targetMode);
  const std::string sourceStored = StoredAttributes(tree.HostPath("src/x.txt"));
  std::vector<std::string> arguments = {"SRC\\X.TXT", "/S"};
  arguments.insert(arguments.end(), row.switches.begin(), row.switches.end());
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), arguments);
  EXPECT_EQ(result.exitCode, row.replaced ? 0 : 1) << result.output << result.error;
  if (row.replaced) {
    EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\X.TXT"}) << result.output;
    EXPECT_EQ(tree.Read("x.txt"), "new");
  } else {
    EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\X.TXT  File not replaced."}) << result.output;
    EXPECT_EQ(tree.Read("x.txt"), "old");
  }
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(ModeOf(tree.HostPath("x.txt")), row.modeAfter != 0 ? row.modeAfter : (0444 | (0222 & ~mask)));
  EXPECT_EQ(StoredAttributes(tree.HostPath("x.txt")), row.storedAfter);
  // The source is only read: its attributes stay as they were.
  EXPECT_EQ(ModeOf(tree.HostPath("src/x.txt")), row.sourceMode);
  EXPECT_EQ(StoredAttributes(tree.HostPath("src/x.txt")), sourceStored);
  EXPECT_EQ(Total(result.output, kReplacedLabel), row.replaced ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VrepAttributeTest,
    ::testing::Values(
        AttributeCase{"HiddenSystemTargetKeepsItsBits", 0640, 0x06, 0644, 0x20, {}, true, 0640, "0x6"},
        AttributeCase{"ReadOnlyTargetRefusedWithoutOverride", 0444, 0x20, 0644, 0x20, {}, false, 0444, "0x20"},
        AttributeCase{"ReadOnlyTargetReplacedWithOverrideStaysReadOnly", 0444, 0x22, 0644, 0x20, {"/O"}, true,
                      0444, "0x22"},
        AttributeCase{"ReadOnlyTargetWithOverrideAndTransferGetsTheSourceBits", 0444, 0x22, 0644, 0x04,
                      {"/O", "/T"}, true, 0, "0x4"},
        AttributeCase{"TransferFromAReadOnlyHiddenSource", 0644, 0x20, 0444, 0x02, {"/T"}, true, 0444, "0x2"},
        AttributeCase{"ReadOnlySourceCopiedAndStillReadOnly", 0600, 0x20, 0444, 0x26, {}, true, 0600, "0x20"}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

TEST(VrepTest, AnEmptySourceGivesAnEmptyTarget) {
  vt_test::FixtureTree tree;
  tree.File("src/x.txt", 0).TextFile("a/x.txt", "old");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "");
}

// A report named like the source, written into the tree being searched, is
// this run's own file and not a copy: swapping the source's copy in over it
// would leave the run writing into a file no longer in any directory.
TEST(VrepTest, TheRunsOwnReportInTheTreeIsNotReplaced) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").Directory("b");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT", "/R=C:\\B\\X.TXT"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
  const std::string report = tree.Read("b/x.txt");
  EXPECT_EQ(report.rfind("C:\\A\\X.TXT\n", 0), 0u) << report;
  EXPECT_NE(report.find("Total number of files replaced:                1"), std::string::npos) << report;
}

TEST(VrepTest, TheReportHoldsOnlyTheReplacedNamesAndItsOwnTotals) {
  vt_test::FixtureTree tree, out;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").TextFile("b/x.txt", "old").Mode("b/x.txt", 0444);
  tree.TextFile("c/x.txt", "old").Link("d/x.txt", tree.HostPath("c/x.txt"));
  vt_test::RunResult result =
      RunVrep("C=" + tree.Root() + ";D=" + out.Root(), tree.Root(), {"SRC\\X.TXT", "/R=D:\\REPORT.TXT"});
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  const std::vector<std::string> screen = {"C:\\A\\X.TXT", "C:\\B\\X.TXT  File not replaced.", "C:\\C\\X.TXT",
                                           "C:\\D\\X.TXT  File not replaced."};
  EXPECT_EQ(FileLines(result.output), screen) << result.output;
  EXPECT_TRUE(HasLine(result.output, kReplacedLabel + "         2")) << result.output;
  const std::string expected = "C:\\A\\X.TXT\nC:\\C\\X.TXT\n\n" + std::string(65, '-') + "\n" + kDirectoriesLabel +
                               "         6" + "\nTotal number of files replaced:       " +
                               "         2" + "\n\n";
  EXPECT_EQ(out.Read("report.txt"), expected);
  // The link itself was passed over, and its target replaced only as C:\C.
  struct stat st {};
  ASSERT_EQ(lstat(tree.HostPath("d/x.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(tree.Read("b/x.txt"), "old");
}

TEST(VrepTest, AHardLinkedTargetIsReplacedAndItsOtherNameKeepsTheOldContent) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").Directory("snapshot");
  ASSERT_EQ(link(tree.HostPath("a/x.txt").c_str(), tree.HostPath("snapshot/x.bak").c_str()), 0);
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
  EXPECT_EQ(tree.Read("snapshot/x.bak"), "old");
}

// An alias such as LONGNA~1.TXT is made per directory: in another directory
// it may stand for another file, which is not a copy of the source.
TEST(VrepTest, AnAliasStandsOnlyForTheSourcesOwnName) {
  vt_test::FixtureTree tree;
  tree.TextFile("a/longname_one.txt", "new").TextFile("b/longname_two.txt", "other");
  tree.TextFile("c/longname_one.txt", "old");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"A\\LONGNA~1.TXT"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\C\\LONGNA~1.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("b/longname_two.txt"), "other");
  EXPECT_EQ(tree.Read("c/longname_one.txt"), "new");
}

// A source typed by its long name is the file it names, and its copies are
// the files of its own name in every directory, whatever their aliases
// there: "Read me first.txt" is README~2.TXT in A (where "Read me aaa.txt"
// took ~1), and C holds it twice, in two cases. D's README~1.TXT, the
// source's alias, is another file.
struct LongSourceCase {
  const char* name;
  std::string argument;
};

void PrintTo(const LongSourceCase& row, std::ostream* out) { *out << row.name; }

class VrepLongSourceTest : public ::testing::TestWithParam<LongSourceCase> {};

TEST_P(VrepLongSourceTest, ReplacesEveryFileOfTheSourcesOwnNameWhateverItsAlias) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/Read me first.txt", "new");
  tree.TextFile("a/Read me aaa.txt", "a other").TextFile("a/Read me first.txt", "a old");
  tree.TextFile("b/Read me first.txt", "b old").TextFile("b/Read me zzz.txt", "b other");
  tree.TextFile("c/READ ME FIRST.TXT", "c old").TextFile("c/read me first.txt", "c old twin");
  tree.TextFile("d/Read me zzz.txt", "d other");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {GetParam().argument});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  const std::vector<std::string> expected = {"C:\\A\\README~2.TXT", "C:\\B\\README~1.TXT", "C:\\C\\README~1.TXT",
                                             "C:\\C\\README~2.TXT"};
  EXPECT_EQ(FileLines(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, kReplacedLabel), 4) << result.output;
  for (const char* copy :
       {"a/Read me first.txt", "b/Read me first.txt", "c/READ ME FIRST.TXT", "c/read me first.txt"}) {
    EXPECT_EQ(tree.Read(copy), "new") << copy;
  }
  EXPECT_EQ(tree.Read("a/Read me aaa.txt"), "a other");
  EXPECT_EQ(tree.Read("b/Read me zzz.txt"), "b other");
  EXPECT_EQ(tree.Read("d/Read me zzz.txt"), "d other");
  EXPECT_EQ(tree.Read("src/Read me first.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(Sources, VrepLongSourceTest,
                         ::testing::Values(LongSourceCase{"LongName", "C:\\SRC\\Read me first.txt"},
                                           LongSourceCase{"LongNameInAnotherCase", "src\\READ ME FIRST.TXT"},
                                           LongSourceCase{"Alias", "C:\\SRC\\README~1.TXT"}),
                         [](const ::testing::TestParamInfo<LongSourceCase>& info) {
                           return std::string(info.param.name);
                         });

// README.TXT beside its case twin readme.txt (README~1.TXT there): both are
// files of the source's name.
TEST(VrepTest, ACaseTwinIsACopyToo) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/readme.txt", "new").TextFile("a/README.TXT", "old").TextFile("a/readme.txt", "old twin");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\README.TXT"});
  EXPECT_EQ(FileLines(result.output), (std::vector<std::string>{"C:\\A\\README.TXT", "C:\\A\\README~1.TXT"}))
      << result.output;
  EXPECT_EQ(tree.Read("a/README.TXT"), "new");
  EXPECT_EQ(tree.Read("a/readme.txt"), "new");
}

struct StartErrorCase {
  const char* name;
  std::string argument;
  std::vector<std::string> lines;
};

void PrintTo(const StartErrorCase& row, std::ostream* out) { *out << row.name; }

class VrepStartErrorTest : public ::testing::TestWithParam<StartErrorCase> {};

TEST_P(VrepStartErrorTest, NothingIsReplaced) {
  const StartErrorCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("x.txt", "old").TextFile("a/x.txt", "old");
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {row.argument});
  EXPECT_NE(result.exitCode, 0) << result.output;
  std::vector<std::string> lines = Lines(result.output);
  auto first = std::find(lines.begin(), lines.end(), row.lines[0]);
  ASSERT_NE(first, lines.end()) << result.output;
  ASSERT_GE(static_cast<std::size_t>(lines.end() - first), row.lines.size()) << result.output;
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(row.lines.size())), row.lines);
  EXPECT_EQ(Total(result.output, kReplacedLabel), -1);
  EXPECT_EQ(tree.Read("a/x.txt"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, VrepStartErrorTest,
    ::testing::Values(
        StartErrorCase{"MissingSource", "NOPE\\X.TXT", {"ERROR: Source file does NOT exist", "       C:\\NOPE\\X.TXT"}},
        StartErrorCase{"ADirectoryIsNoSource", "A", {"ERROR: Source file does NOT exist", "       C:\\A"}},
        StartErrorCase{"SwitchFirst", "/O", {"ERROR: Invalid character '/' in path or file name.", "      /O"}},
        StartErrorCase{"SwitchAfterTheName",
                       "x.txt/S",
                       {"ERROR: Invalid character '/' in path or file name.", "      x.txt/S"}}),
    [](const ::testing::TestParamInfo<StartErrorCase>& info) { return std::string(info.param.name); });

TEST(VrepTest, WithoutAParameterTheProgramSaysSo) {
  vt_test::FixtureTree tree;
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {});
  EXPECT_TRUE(HasLine(result.output, "ERROR: No Paramaters Given.")) << result.output;
}

// A replacement must not get around a protection that writing in place would
// have met. Runs as an ordinary user: root may write anything.
class AsOrdinaryUser {
 public:
  static constexpr unsigned kUser = 65534;
  AsOrdinaryUser() {
    if (geteuid() != 0) return;
    prefix_ = {"--reuid=65534", "--regid=65534", "--clear-groups", vt_test::ProgramPath("vrep")};
  }
  vt_test::RunResult Run(const std::string& root, const std::vector<std::string>& arguments) const {
    vt_test::RunOptions options;
    options.arguments = prefix_;
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {{"VDRIVES", "C=" + root}};
    options.workingDirectory = root;
    return vt_test::Run(prefix_.empty() ? "vrep" : "/usr/bin/setpriv", options);
  }
  std::string Unavailable(const std::string& root) const {
    if (prefix_.empty()) return "needs root to make files of two users";
    if (access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is missing";
    if (chmod(root.c_str(), 0755) != 0) return "cannot open the fixture to other users";
    return "";
  }

 private:
  std::vector<std::string> prefix_;
};

TEST(VrepTest, TargetsTheUserCouldNotWriteInPlaceAreRefused) {
  vt_test::FixtureTree tree;
  AsOrdinaryUser user;
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  const unsigned nobody = AsOrdinaryUser::kUser;
  // Every directory is writable by the user, so each rename itself would
  // be allowed.
  tree.TextFile("src/x.txt", "new").Mode("src/x.txt", 0644);
  tree.TextFile("a/x.txt", "root's, read by all").Mode("a/x.txt", 0644);
  tree.TextFile("b/x.txt", "root's, written by all").Mode("b/x.txt", 0666);
  tree.TextFile("c/x.txt", "the user's, read-only").Mode("c/x.txt", 0444);
  tree.TextFile("d/x.txt", "the user's").Mode("d/x.txt", 0640);
  // The user's own file in a directory the user may not write: no new file
  // can be made beside it, and the line says so.
  tree.TextFile("e/x.txt", "the user's, in root's directory").Mode("e/x.txt", 0644);
  for (const char* directory : {"a", "b", "c", "d"}) {
    tree.Mode(directory, 0777);
  }
  ASSERT_EQ(lchown(tree.HostPath("c/x.txt").c_str(), nobody, nobody), 0);
  ASSERT_EQ(lchown(tree.HostPath("d/x.txt").c_str(), nobody, 0), 0);
  ASSERT_EQ(lchown(tree.HostPath("e/x.txt").c_str(), nobody, nobody), 0);
  vt_test::RunResult result = user.Run(tree.Root(), {"SRC\\X.TXT", "/O"});
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  const std::vector<std::string> expected = {"C:\\A\\X.TXT  File not replaced.", "C:\\B\\X.TXT  File not replaced.",
                                             "C:\\C\\X.TXT", "C:\\D\\X.TXT  File not replaced.",
                                             "C:\\E\\X.TXT  File not replaced: directory not writable."};
  // D's group (root) is not one the user is in: the copy could not keep it.
  EXPECT_EQ(FileLines(result.output), expected) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "root's, read by all");
  EXPECT_EQ(tree.Read("b/x.txt"), "root's, written by all");
  EXPECT_EQ(tree.Read("c/x.txt"), "new");
  EXPECT_EQ(tree.Read("d/x.txt"), "the user's");
  EXPECT_EQ(tree.Read("e/x.txt"), "the user's, in root's directory");
  EXPECT_EQ(Total(result.output, kReplacedLabel), 1);
  struct stat st {};
  ASSERT_EQ(lstat(tree.HostPath("b/x.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  ASSERT_EQ(lstat(tree.HostPath("c/x.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Root replaces another user's file and gives the copy back to its owner
// and group.
TEST(VrepTest, TheReplacedFileKeepsItsOwnerGroupAndPermissionBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").Mode("a/x.txt", 0604);
  ASSERT_EQ(lchown(tree.HostPath("a/x.txt").c_str(), 65534, 65534), 0);
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  struct stat st {};
  ASSERT_EQ(lstat(tree.HostPath("a/x.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
}

std::string AccessControlList(const std::string& path) {
  char buffer[4096];
  ssize_t n = lgetxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// Without its list the group bits (the list's mask, rw) would give the
// file's group write permission it did not have.
TEST(VrepTest, TheReplacedFileKeepsItsAccessControlList) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").Mode("a/x.txt", 0640);
  const std::string target = tree.HostPath("a/x.txt");
  const std::string command = "setfacl -m u:65534:rw-,g::r-- '" + target + "' 2>/dev/null";
  if (access("/usr/bin/setfacl", X_OK) != 0) GTEST_SKIP() << "setfacl is missing (make deps installs acl)";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no access control lists on this file system";
  const std::string before = AccessControlList(target);
  ASSERT_FALSE(before.empty());
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
  EXPECT_EQ(AccessControlList(target), before);
  EXPECT_EQ(ModeOf(target), 0660u);
}

// Fills a file system up to its last byte.
void Fill(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string block(4096, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

struct DiskFullCase {
  const char* name;
  long long sourceSize;
  bool fillFirst;  // fill the disk so that less than 8,192 bytes are free at the start
};

void PrintTo(const DiskFullCase& row, std::ostream* out) { *out << row.name; }

class VrepDiskFullTest : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(VrepDiskFullTest, StopsTheRunAndLeavesTheTargetAsItWas) {
  const DiskFullCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("src/x.txt", row.sourceSize).TextFile("a/x.txt", "old a").Directory("disk").TextFile("z/x.txt", "old z");
  // A small file system mounted inside the tree; the test is skipped where
  // mounting is not allowed.
  vt_test::Tmpfs disk(tree.HostPath("disk"), "size=256k");
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  tree.TextFile("disk/x.txt", "old on the small disk");
  if (row.fillFirst) Fill(tree.HostPath("disk/filler"));
  const std::set<std::string> before = DirectoryNames(tree.HostPath("disk"));

  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_TRUE(HasLine(result.output, "ERROR: Disk Full. FILE COPY NOT COMPLETE!")) << result.output;
  // The message has a line end of its own after it.
  EXPECT_TRUE(result.output.ends_with("\nERROR: Disk Full. FILE COPY NOT COMPLETE!\n\n")) << result.output;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(Total(result.output, kReplacedLabel), -1);
  EXPECT_EQ(tree.Read("disk/x.txt"), "old on the small disk");
  EXPECT_EQ(DirectoryNames(tree.HostPath("disk")), before);
  // The rest of the tree is not processed.
  EXPECT_EQ(tree.Read("z/x.txt"), "old z");
}

INSTANTIATE_TEST_SUITE_P(Cases, VrepDiskFullTest,
                         ::testing::Values(DiskFullCase{"SourceLargerThanTheDisk", 1 << 20, false},
                                           DiskFullCase{"LessThanTheThresholdFreeBeforeTheFirstBlock", 10, true}),
                         [](const ::testing::TestParamInfo<DiskFullCase>& info) { return std::string(info.param.name); });

// The program's new file in `directory`, as a path to stat: an unnamed file
// through its descriptor (it shows as "DIR/#N (deleted)"), a named one under
// its reserved name. Empty while there is none.
// Where the new file of a running copy is: a path to stat it by, and the
// name it has in the directory (an unnamed file's link reads "#N (deleted)").
struct NewFile {
  std::string path;
  std::string name;
};

NewFile FindNewFile(pid_t pid, const std::string& directory, const std::string& target) {
  for (const std::string& name : DirectoryNames(directory)) {
    if (name.rfind(".vrep~", 0) == 0) return {directory + "/" + name, name};
  }
  // Its descriptor: the named file may have been made since the listing,
  // so the name is read from the link, not taken from where it was found.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : DirectoryNames(fds)) {
    char link[4096];
    ssize_t n = readlink((fds + "/" + fd).c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    std::string path(link, static_cast<std::size_t>(n));
    if (path.rfind(directory + "/", 0) == 0 && path != target) return {fds + "/" + fd, path.substr(directory.size() + 1)};
  }
  return {};
}

// Environment entries that make the copy take a named new file.
std::vector<std::pair<std::string, std::string>> WithoutUnnamedFiles() {
  // The sanitizer's runtime would otherwise insist on being loaded first.
  return {{"LD_PRELOAD", VT_NO_UNNAMED_FILES}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

struct SignalCase {
  const char* name;
  bool unnamedFiles;
  int signalNumber;
};

void PrintTo(const SignalCase& row, std::ostream* out) { *out << row.name; }

class VrepSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(VrepSignalTest, ASignalInTheMiddleOfACopyLeavesTheTargetAsItWas) {
  const SignalCase& row = GetParam();
  vt_test::FixtureTree tree;
  const long long size = 1LL << 30;
  tree.File("src/big.img", size).TextFile("a/big.img", "old");
  const std::string directory = tree.HostPath("a");
  std::vector<std::pair<std::string, std::string>> extra = {{"VDRIVES", "C=" + tree.Root()}};
  if (!row.unnamedFiles) {
    for (const auto& entry : WithoutUnnamedFiles()) extra.push_back(entry);
  }
  std::vector<std::string> environment = vt_test::CleanEnvironment(extra, false);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = vt_test::ProgramPath("vrep");
  std::string argument = "SRC\\BIG.IMG";
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
    if (chdir(tree.Root().c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Stopped as soon as its new file has data but not all of it.
  bool caught = false;
  bool named = false;
  for (long long start = vt_test::NowMilliseconds(); vt_test::NowMilliseconds() - start < 20000;) {
    NewFile newFile = FindNewFile(pid, directory, tree.HostPath("a/big.img"));
    struct stat st {};
    if (!newFile.path.empty() && stat(newFile.path.c_str(), &st) == 0 && st.st_size > 0) {
      kill(pid, SIGSTOP);
      if (stat(newFile.path.c_str(), &st) == 0 && st.st_size < size) caught = true;
      named = newFile.name.rfind(".vrep~", 0) == 0;
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  kill(pid, row.signalNumber);
  kill(pid, SIGCONT);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!caught) GTEST_SKIP() << "the copy ended before it could be stopped";
  EXPECT_EQ(named, !row.unnamedFiles);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), row.signalNumber);
  EXPECT_EQ(tree.Read("a/big.img"), "old");
  EXPECT_EQ(DirectoryNames(directory), std::set<std::string>{"big.img"});
}

INSTANTIATE_TEST_SUITE_P(Cases, VrepSignalTest,
                         ::testing::Values(SignalCase{"UnnamedNewFileTerminated", true, SIGTERM},
                                           SignalCase{"NamedNewFileTerminated", false, SIGTERM},
                                           SignalCase{"NamedNewFileInterrupted", false, SIGINT},
                                           SignalCase{"NamedNewFileHungUp", false, SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Where the file system has no unnamed files the new file has a reserved
// name until it takes the target's place; the DOS view never lists it.
TEST(VrepTest, ANamedNewFileReplacesTheTargetAndLeavesNothingBehind) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").DosAttributes("a/x.txt", 0x02);
  vt_test::RunOptions options;
  options.arguments = {"SRC\\X.TXT"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  for (const auto& entry : WithoutUnnamedFiles()) options.environment.push_back(entry);
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("vrep", options);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
  EXPECT_EQ(StoredAttributes(tree.HostPath("a/x.txt")), "0x2");
  EXPECT_EQ(DirectoryNames(tree.HostPath("a")), std::set<std::string>{"x.txt"});
}

// Only a name of the pending files' exact form (prefix, process number, a
// dash, 16 lower-case hexadecimal digits) is kept out of the DOS view; any
// other name that begins alike is a file or directory like any other:
// listed, entered, deleted.
struct PendingFormCase {
  const char* name;
  const char* hostName;
  bool hidden;
};

void PrintTo(const PendingFormCase& row, std::ostream* out) { *out << row.name; }

class VrepPendingFormTest : public ::testing::TestWithParam<PendingFormCase> {};

TEST_P(VrepPendingFormTest, OnlyTheExactFormIsHidden) {
  const PendingFormCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("f/keep.txt", "kept").TextFile(std::string("f/") + row.hostName, "the user's");
  tree.TextFile(std::string("d/") + row.hostName + "/inside.txt", "inside");
  const std::string drives = "C=" + tree.Root();

  vt_test::RunResult listed = vt_test::RunOnDrives("vfind", drives, tree.HostPath("f"), {"*.*"});
  EXPECT_EQ(Total(listed.output, "Total number of matching files:       "), row.hidden ? 1 : 2) << listed.output;
  vt_test::RunResult entered = vt_test::RunOnDrives("vfind", drives, tree.Root(), {"INSIDE.TXT"});
  EXPECT_EQ(entered.output.find("INSIDE.TXT") != std::string::npos, !row.hidden) << entered.output;
  vt_test::RunResult deleted = vt_test::RunOnDrives("vdelbut", drives, tree.HostPath("f"), {"KEEP.TXT", "/N"});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.output << deleted.error;
  EXPECT_EQ(tree.Exists(std::string("f/") + row.hostName), row.hidden) << deleted.output;
  EXPECT_TRUE(tree.Exists("f/keep.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, VrepPendingFormTest,
    ::testing::Values(PendingFormCase{"ThePendingForm", ".vrep~4242-0123456789abcdef", true},
                      PendingFormCase{"AWord", ".vrep~notes", false},
                      PendingFormCase{"TheFormerCounterForm", ".vrep~4242-0", false},
                      PendingFormCase{"UpperCaseDigits", ".vrep~4242-0123456789ABCDEF", false},
                      PendingFormCase{"FifteenDigits", ".vrep~4242-0123456789abcde", false},
                      PendingFormCase{"SeventeenDigits", ".vrep~4242-0123456789abcdef0", false},
                      PendingFormCase{"NoProcessNumber", ".vrep~-0123456789abcdef", false},
                      PendingFormCase{"ProcessNumberZero", ".vrep~0-0123456789abcdef", false},
                      PendingFormCase{"AnExtension", ".vrep~4242-0123456789abcdef.txt", false}),
    [](const ::testing::TestParamInfo<PendingFormCase>& info) { return std::string(info.param.name); });

// Another user who takes, in a directory everyone may write, every name the
// pending file of a run could have had under a counter (`.vrep~PID-0` to
// `-99` for the process number the run will get) stops nothing: the pending
// names are drawn at random, with unnamed files or without.
class VrepForeseenNamesTest : public ::testing::TestWithParam<bool> {};

TEST_P(VrepForeseenNamesTest, NamesTakenBeforeTheRunDoNotStopIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  const bool unnamedFiles = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").Mode("a", 01777);
  vt_test::RunOptions options;
  options.arguments = {"SRC\\X.TXT"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  if (!unnamedFiles) {
    options.environment.push_back({"LD_PRELOAD", VT_NO_UNNAMED_FILES});
    options.environment.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
  }
  options.workingDirectory = tree.Root();
  const std::string taken = "i=0; while [ $i -lt 100 ]; do : > \"a/.vrep~$$-$i\"; i=$((i+1)); done; "
                            "chown 65534:65534 a/.vrep~*";
  vt_test::RunResult result = vt_test::RunAfter(taken, "vrep", options);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
  EXPECT_EQ(DirectoryNames(tree.HostPath("a")).size(), 101u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, VrepForeseenNamesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UnnamedFiles" : "NoUnnamedFiles");
                         });

// Another program writes the source while it is copied: the copy may mix its
// old and new content, so the target keeps its own and the line says why.
class VrepSourceChangeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VrepSourceChangeTest, ASourceThatChangedDuringTheCopyIsNotInstalled) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", std::string(20000, 'n')).Time("src/x.txt", 2001, 2, 3, 4, 5, 6);
  tree.TextFile("a/x.txt", "old");
  vt_test::RunOptions options;
  options.arguments = {"SRC\\X.TXT"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()},
                         {"LD_PRELOAD", VT_SOURCE_CHANGES},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                         {"VT_CHANGE_SOURCE", tree.HostPath("src/x.txt")},
                         {"VT_CHANGE_HOW", GetParam()}};
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("vrep", options);
  EXPECT_EQ(FileLines(result.output),
            std::vector<std::string>{"C:\\A\\X.TXT  File not replaced: source changed during copy."})
      << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "old");
  EXPECT_EQ(DirectoryNames(tree.HostPath("a")), std::set<std::string>{"x.txt"});
  EXPECT_EQ(Total(result.output, kReplacedLabel), 0) << result.output;
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
}

INSTANTIATE_TEST_SUITE_P(Changes, VrepSourceChangeTest, ::testing::Values("grow", "rewrite", "rewrite-keeping-time", "swap"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// A target made read-only while the copy runs is not replaced: the decision
// is taken on the target as it is at the swap, not as it was at the start of
// a copy that may take minutes. With /O it is replaced and stays read-only.
TEST(VrepTest, ATargetMadeReadOnlyDuringTheCopyIsNotReplaced) {
  for (const bool override : {false, true}) {
    vt_test::FixtureTree tree;
    tree.TextFile("src/x.txt", std::string(20000, 'n'));
    tree.TextFile("a/x.txt", "old");
    vt_test::RunOptions options;
    options.arguments = {"SRC\\X.TXT"};
    if (override) options.arguments.push_back("/O");
    options.environment = {{"VDRIVES", "C=" + tree.Root()},
                           {"LD_PRELOAD", VT_SOURCE_CHANGES},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                           {"VT_CHANGE_SOURCE", tree.HostPath("a/x.txt")},
                           {"VT_CHANGE_HOW", "read-only"}};
    options.workingDirectory = tree.Root();
    vt_test::RunResult result = vt_test::Run("vrep", options);
    struct stat st;
    ASSERT_EQ(stat(tree.HostPath("a/x.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "override " << override;
    EXPECT_EQ(DirectoryNames(tree.HostPath("a")), std::set<std::string>{"x.txt"});
    if (override) {
      EXPECT_EQ(tree.Read("a/x.txt"), std::string(20000, 'n'));
      EXPECT_EQ(Total(result.output, kReplacedLabel), 1) << result.output;
    } else {
      EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT  File not replaced."})
          << result.output;
      EXPECT_EQ(tree.Read("a/x.txt"), "old");
      EXPECT_EQ(Total(result.output, kReplacedLabel), 0) << result.output;
      EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
    }
  }
}

struct ExitCodeCase {
  const char* name;
  std::vector<std::string> targets;  // "x.txt" files below the root, ready to replace
  const char* readOnlyTarget;        // one more, mode 444, or null
  const char* linkTarget;            // one more, a link to a file, or null
  int exitCode;
};

void PrintTo(const ExitCodeCase& row, std::ostream* out) { *out << row.name; }

class VrepExitCodeTest : public ::testing::TestWithParam<ExitCodeCase> {};

// A failure is not reported as success: 1 as soon as one copy that was
// found was not replaced.
TEST_P(VrepExitCodeTest, OneWhenACopyFoundWasNotReplaced) {
  const ExitCodeCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("other/y.txt", "other");
  for (const std::string& target : row.targets) tree.TextFile(target, "old");
  if (row.readOnlyTarget != nullptr) tree.TextFile(row.readOnlyTarget, "old").Mode(row.readOnlyTarget, 0444);
  if (row.linkTarget != nullptr) tree.Link(row.linkTarget, tree.HostPath("other/y.txt"));
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  EXPECT_EQ(Total(result.output, kReplacedLabel), static_cast<long long>(row.targets.size())) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VrepExitCodeTest,
    ::testing::Values(ExitCodeCase{"NoneFound", {}, nullptr, nullptr, 0},
                      ExitCodeCase{"AllReplaced", {"x.txt", "a/x.txt"}, nullptr, nullptr, 0},
                      ExitCodeCase{"AReadOnlyOneRefused", {"a/x.txt"}, "b/x.txt", nullptr, 1},
                      ExitCodeCase{"OnlyAReadOnlyOne", {}, "b/x.txt", nullptr, 1},
                      ExitCodeCase{"ALinkPassedOver", {"a/x.txt"}, nullptr, "b/x.txt", 1}),
    [](const ::testing::TestParamInfo<ExitCodeCase>& info) { return std::string(info.param.name); });

// Under a file-size limit the write fails (no death by SIGXFSZ): the run
// stops as on a full disk, with its output, and the target stays whole.
TEST(VrepTest, AFileSizeLimitStopsTheRunAsAFullDiskAndKeepsTheTarget) {
  vt_test::FixtureTree tree;
  tree.File("src/x.dat", 1 << 16).TextFile("a/x.dat", "old");
  vt_test::RunOptions options;
  options.arguments = {"-c", "ulimit -f 8 && exec \"$0\" \"$@\"", vt_test::ProgramPath("vrep"), "SRC\\X.DAT"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("/bin/sh", options);
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  EXPECT_TRUE(HasLine(result.output, "ERROR: Disk Full. FILE COPY NOT COMPLETE!")) << result.output;
  EXPECT_EQ(tree.Read("a/x.dat"), "old");
  EXPECT_EQ(DirectoryNames(tree.HostPath("a")), std::set<std::string>{"x.dat"});
}

// An emptied file keeps its extended attributes; so does a replaced one.
TEST(VrepTest, TheReplacedFileKeepsItsExtendedAttributes) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").DosAttributes("a/x.txt", 0x22);
  const std::string target = tree.HostPath("a/x.txt");
  const std::string comment = "the user's own note";
  if (setxattr(target.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0) {
    GTEST_SKIP() << "no user attributes here";
  }
  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(tree.Read("a/x.txt"), "new");
  char buffer[64];
  ssize_t n = lgetxattr(target.c_str(), "user.comment", buffer, sizeof buffer);
  EXPECT_EQ(n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "", comment);
  EXPECT_EQ(StoredAttributes(target), "0x22");
}

// A number no process has: a child that has ended.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// What a SIGKILL in the moment of a swap left under the reserved name goes
// at the next replacement in that directory, and only when it is provably
// this user's leftover; nothing under a reserved name is ever listed.
TEST(VrepTest, OnlyTheUsersOwnLeftoversAreRemovedAndNoneIsListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of another user";
  vt_test::FixtureTree tree;
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(getpid());
  tree.TextFile("src/x.txt", "new").TextFile("a/x.txt", "old").TextFile("a/keep.bin", "kept");
  const std::string own = ".vrep~" + dead + "-00000000000000a0", others = ".vrep~" + dead + "-00000000000000a1",
                    linked = ".vrep~" + dead + "-00000000000000a2", running = ".vrep~" + live + "-00000000000000a0",
                    symbolic = ".vrep~" + dead + "-00000000000000a3";
  for (const std::string& name : {own, others, running}) tree.TextFile("a/" + name, "left");
  ASSERT_EQ(lchown(tree.HostPath("a/" + others).c_str(), 65534, 65534), 0);
  ASSERT_EQ(link(tree.HostPath("a/keep.bin").c_str(), tree.HostPath("a/" + linked).c_str()), 0);
  tree.Link("a/" + symbolic, tree.HostPath("a/keep.bin"));

  vt_test::RunOptions find;
  find.arguments = {"*.*"};
  find.environment = {{"VDRIVES", "C=" + tree.Root()}};
  find.workingDirectory = tree.HostPath("a");
  vt_test::RunResult listed = vt_test::Run("vfind", find);
  EXPECT_EQ(FileLines(listed.output), std::vector<std::string>{"C:\\A\\"}) << listed.output;
  EXPECT_EQ(Total(listed.output, "Total number of matching files:       "), 2) << listed.output;

  vt_test::RunResult result = RunVrep("C=" + tree.Root(), tree.Root(), {"SRC\\X.TXT"});
  EXPECT_EQ(FileLines(result.output), std::vector<std::string>{"C:\\A\\X.TXT"}) << result.output;
  EXPECT_EQ(DirectoryNames(tree.HostPath("a")),
            (std::set<std::string>{"x.txt", "keep.bin", others, linked, running, symbolic}));
  EXPECT_EQ(tree.Read("a/keep.bin"), "kept");
}

// A writable file in a directory the user may not write: a replacement
// writes beside the target, so it cannot be made, and the line says why.
TEST(VrepTest, AWritableFileInADirectoryTheUserMayNotWriteSaysWhy) {
  vt_test::FixtureTree tree;
  AsOrdinaryUser user;
  if (std::string why = user.Unavailable(tree.Root()); !why.empty()) GTEST_SKIP() << why;
  // The user's own file, and root's file that everyone may write; both
  // directories are root's.
  tree.TextFile("src/x.txt", "new").TextFile("e/x.txt", "the user's").TextFile("f/x.txt", "root's");
  tree.Mode("f/x.txt", 0666);
  ASSERT_EQ(lchown(tree.HostPath("e/x.txt").c_str(), AsOrdinaryUser::kUser, AsOrdinaryUser::kUser), 0);
  vt_test::RunResult result = user.Run(tree.Root(), {"SRC\\X.TXT"});
  const std::vector<std::string> expected = {"C:\\E\\X.TXT  File not replaced: directory not writable.",
                                             "C:\\F\\X.TXT  File not replaced: directory not writable."};
  EXPECT_EQ(FileLines(result.output), expected) << result.output;
  EXPECT_EQ(tree.Read("e/x.txt"), "the user's");
  EXPECT_EQ(tree.Read("f/x.txt"), "root's");
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
}

}  // namespace
