// Drives, current directories and the mapping of DOS paths onto the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_system/drives.h"
#include "platform/errors.h"
#include "tests/platform_fs/drive_fixture.h"
#include "tests/support/ordinary_user.h"

namespace {

using vt_test::DriveTest;

// The tree is built here but no drive is mapped: each test calls Start() or StartInTree() itself,
// after adding what it needs, because the mappings differ.
class Drives : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    tree.Directory("work/sub/deep").Directory("Long Directory Name").File("work/file.txt", 10).Directory("other");
  }
};

// Drives are numbered from 1 for A:, so C: is 3 and D: is 4. An unmapped drive has an empty
// current directory rather than an error.
TEST_F(Drives, StartsInTheWorkingDirectory) {
  ASSERT_TRUE(Start("C=" + tree.Root(), tree.HostPath("work/sub")));
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\WORK\\SUB");
  EXPECT_TRUE(dos::DriveMapped(3));
  EXPECT_FALSE(dos::DriveMapped(4));
  EXPECT_EQ(dos::CurrentDirectory(4), "");
}

// The host directory work/sub lies under both roots. D: has the longer one and becomes current at
// \SUB, while C: starts at its own root.
TEST_F(Drives, LongestMappingHoldingTheWorkingDirectoryWins) {
  ASSERT_TRUE(Start("C=" + tree.Root() + ";D=" + tree.HostPath("work"), tree.HostPath("work/sub")));
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(), "D:\\SUB");
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
}

// SetUp() made "other", so the chdir in Start() succeeds and the false comes from
// InitializeDrives().
TEST_F(Drives, RefusesAWorkingDirectoryOutsideEveryDrive) {
  EXPECT_FALSE(Start("D=" + tree.HostPath("work"), tree.HostPath("other")));
}

// Start() would set VDRIVES, so its steps are done by hand here with the variable unset.
TEST_F(Drives, DefaultIsTheWholeHostAsC) {
  unsetenv("VDRIVES");
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  ASSERT_TRUE(dos::InitializeDrives());
  EXPECT_EQ(dos::CurrentDrive(), 3);
  EXPECT_EQ(dos::HostPathOf("C:\\"), "/");
}

// VDRIVES as set, "@" standing for the fixture tree; the setting the messages
// show, and the host directory drive C: then has as its root.
struct SettingCase {
  std::string setting;
  std::string shown;
  std::string rootOfC;
};

class DriveSettingTable : public vt_test::DriveTest, public ::testing::WithParamInterface<SettingCase> {
 protected:
  // The parameters are made before any fixture tree exists, so rows carry "@" and it is filled in
  // here. With a tree at /tmp/t, "C=@" becomes "C=/tmp/t"; a row without "@" comes back as it was.
  std::string InTree(std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
      text.replace(at, 1, tree.Root());
    }
    return text;
  }
};

// One rule for the drives and for the messages that name VDRIVES: a setting
// that names nothing, separators and blanks alone included, is the whole host
// as C:; the separators and blanks that end it are not shown.
TEST_P(DriveSettingTable, DrivesAndMessagesReadOneSetting) {
  const SettingCase& row = GetParam();
  // The variable is set even for the empty row, which is a different case from the unset one in
  // DefaultIsTheWholeHostAsC.
  ASSERT_TRUE(Start(InTree(row.setting), tree.Root()));
  EXPECT_EQ(dos::DriveSetting(), InTree(row.shown));
  EXPECT_EQ(dos::HostPathOf("C:\\"), InTree(row.rootOfC));
}

// Only the end is trimmed: "C=@; \t;" is shown as "C=@", while the last row keeps its leading
// blanks and its doubled separator. That row also shows that a lower-case letter and a blank after
// the path still map C:.
INSTANTIATE_TEST_SUITE_P(Settings, DriveSettingTable,
                         ::testing::Values(SettingCase{"", "C=/", "/"}, SettingCase{" \t", "C=/", "/"},
                                           SettingCase{";", "C=/", "/"}, SettingCase{" ; \t;", "C=/", "/"},
                                           SettingCase{"C=@", "C=@", "@"}, SettingCase{"C=@; \t;", "C=@", "@"},
                                           SettingCase{"  c=@ ;;D=/", "  c=@ ;;D=/", "@"}));

// One bad mapping does not fail the whole setting: C: still works, and E:, number 5, is simply
// absent.
TEST_F(Drives, MappingToAMissingDirectoryIsNoDrive) {
  ASSERT_TRUE(Start("C=" + tree.Root() + ";E=" + tree.HostPath("missing"), tree.Root()));
  EXPECT_FALSE(dos::DriveMapped(5));
  EXPECT_EQ(dos::TryChangeDirectory("E:\\"), dos::kErrorInvalidDrive);
}

// Errors are given as DOS numbers: 0 is success, 3 path not found, 15 invalid drive.
struct ChangeCase {
  std::string start;  // DOS path made current first
  std::string path;
  int error;
  std::string after;  // CurrentDirectory() afterwards
};

class ChangeTable : public DriveTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    tree.Directory("work/sub/deep").Directory("Long Directory Name/inner").File("work/file.txt", 10);
    tree.Directory("d/dir");
    // The root of D: lies inside the tree of C:, but the process starts at the tree's root, which
    // only C: holds, so C: is current before each row.
    ASSERT_TRUE(Start("C=" + tree.Root() + ";D=" + tree.HostPath("d"), tree.Root()));
  }
};

TEST_P(ChangeTable, ResolvesAsDos) {
  const ChangeCase& c = GetParam();
  // This also selects the drive of the starting path, so the change under test begins from a known
  // drive and directory.
  ASSERT_EQ(dos::TryChangeDirectory(c.start), dos::kErrorNone);
  EXPECT_EQ(dos::TryChangeDirectory(c.path), c.error) << c.path;
  EXPECT_EQ(dos::CurrentDirectory(), c.after) << c.path;
}

// Surplus ".." stops at the root. A long name is accepted, but the current directory then shows
// its short form, LONGDI~1. "D:" alone goes to that drive's current directory, here still its
// root. A file used as a directory and an empty path both give 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeTable,
    ::testing::Values(ChangeCase{"C:\\", "WORK", 0, "C:\\WORK"}, ChangeCase{"C:\\", "work\\sub", 0, "C:\\WORK\\SUB"},
                      ChangeCase{"C:\\WORK\\SUB", "..", 0, "C:\\WORK"},
                      ChangeCase{"C:\\WORK\\SUB", "..\\..\\..\\..", 0, "C:\\"},
                      ChangeCase{"C:\\", "..", 0, "C:\\"}, ChangeCase{"C:\\WORK", ".", 0, "C:\\WORK"},
                      ChangeCase{"C:\\WORK", "\\", 0, "C:\\"}, ChangeCase{"C:\\WORK", "SUB\\DEEP\\", 0, "C:\\WORK\\SUB\\DEEP"},
                      ChangeCase{"C:\\WORK", "C:\\WORK\\SUB\\..\\SUB", 0, "C:\\WORK\\SUB"},
                      ChangeCase{"C:\\", "LONGDI~1\\INNER", 0, "C:\\LONGDI~1\\INNER"},
                      ChangeCase{"C:\\", "LONG DIRECTORY NAME", 0, "C:\\LONGDI~1"},
                      ChangeCase{"C:\\", "D:\\DIR", 0, "D:\\DIR"}, ChangeCase{"C:\\WORK", "D:", 0, "D:\\"},
                      // Failures change nothing.
                      ChangeCase{"C:\\WORK", "MISSING", 3, "C:\\WORK"},
                      ChangeCase{"C:\\WORK", "FILE.TXT", 3, "C:\\WORK"},
                      ChangeCase{"C:\\WORK", "SUB\\MISSING\\DEEP", 3, "C:\\WORK"},
                      ChangeCase{"C:\\WORK", "F:\\", 15, "C:\\WORK"}, ChangeCase{"C:\\WORK", "", 3, "C:\\WORK"}));

// Changing to a path on another drive switches drives but leaves the first one's directory in
// place. That is why "D:" returns to D:\DIR, and why C:DEEP resolves under \WORK\SUB while D: is
// current.
TEST_F(Drives, EachDriveKeepsItsCurrentDirectory) {
  tree.Directory("d/dir");
  ASSERT_TRUE(Start("C=" + tree.Root() + ";D=" + tree.HostPath("d"), tree.Root()));
  ASSERT_EQ(dos::TryChangeDirectory("D:\\DIR"), 0);
  ASSERT_EQ(dos::TryChangeDirectory("C:\\WORK\\SUB"), 0);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\DIR");
  ASSERT_EQ(dos::TryChangeDirectory("D:"), 0);
  EXPECT_EQ(dos::CurrentDirectory(), "D:\\DIR");
  // A relative path on another drive starts at that drive's own directory.
  EXPECT_EQ(dos::AbsoluteDosPath("C:DEEP"), "C:\\WORK\\SUB\\DEEP");
  EXPECT_EQ(dos::HostPathOf("C:DEEP"), tree.HostPath("work/sub/deep"));
}

// Root enters every directory: the test runs as an ordinary user.
TEST_F(Drives, DirectoryThatCannotBeEnteredIsAccessDenied) {
  if (vt_test::RanAsOrdinaryUser()) return;
  // With mode 0 the directory is found but cannot be entered, which must be told apart from a path
  // that does not exist.
  tree.Directory("locked", 0);
  StartInTree();
  EXPECT_EQ(dos::TryChangeDirectory("LOCKED"), dos::kErrorAccessDenied);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\");
}

// The current directory is kept by the names used to reach it, so it shows JUMP and not WORK\SUB.
TEST_F(Drives, LinkToADirectoryCanBeEnteredByName) {
  tree.Link("jump", "work/sub");
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("JUMP\\DEEP"), 0);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\JUMP\\DEEP");
  // ".." goes back the way it came, not to the link target's parent.
  ASSERT_EQ(dos::TryChangeDirectory("..\\.."), 0);
  // Going up from the target, work/sub/deep, would have ended in C:\WORK instead.
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\");
}

// A ".." at the root is dropped, so \..\..\WORK means \WORK. Translation to a host path obeys the
// same limit and cannot climb above the mapped directory.
TEST_F(Drives, DotDotNeverLeavesTheDrive) {
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("\\..\\..\\WORK"), 0);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\WORK");
  EXPECT_EQ(dos::HostPathOf("C:\\..\\.."), tree.Root());
}

TEST_F(Drives, HostPaths) {
  StartInTree();
  // Starting from -1 shows that a successful call writes 0 and does not just leave the variable
  // alone.
  int error = -1;
  EXPECT_EQ(dos::HostPathOf("C:\\WORK\\FILE.TXT", &error), tree.HostPath("work/file.txt"));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dos::HostPathOf("C:\\WORK\\NONE.TXT", &error), "");
  EXPECT_EQ(error, dos::kErrorFileNotFound);
  // A missing last name is file not found; a missing directory before it is path not found. Both
  // return an empty path, so the error is what tells them apart.
  EXPECT_EQ(dos::HostPathOf("C:\\NOWHERE\\NONE.TXT", &error), "");
  EXPECT_EQ(error, dos::kErrorPathNotFound);
  EXPECT_EQ(dos::HostPathOf("Q:\\X", &error), "");
  EXPECT_EQ(error, dos::kErrorInvalidDrive);
  // New files are created in lower case; an existing one is found.
  EXPECT_EQ(dos::HostPathForCreate("C:\\WORK\\FOUND.TXT"), tree.HostPath("work/found.txt"));
  EXPECT_EQ(dos::HostPathForCreate("WORK\\FILE.TXT"), tree.HostPath("work/file.txt"));
  EXPECT_EQ(dos::HostPathForCreate("C:\\NOWHERE\\FOUND.TXT", &error), "");
  EXPECT_EQ(error, dos::kErrorPathNotFound);
}

// The host file need not exist: new.cfg is simply put in upper case. An existing long name takes
// its short form, and a host path outside every drive gives an empty string.
TEST_F(Drives, DosPathsOfHostPaths) {
  StartInTree();
  EXPECT_EQ(dos::DosPathOfHost(tree.HostPath("work/file.txt")), "C:\\WORK\\FILE.TXT");
  EXPECT_EQ(dos::DosPathOfHost(tree.HostPath("Long Directory Name")), "C:\\LONGDI~1");
  EXPECT_EQ(dos::DosPathOfHost(tree.HostPath("work/new.cfg")), "C:\\WORK\\NEW.CFG");
  EXPECT_EQ(dos::DosPathOfHost(tree.Root()), "C:\\");
  EXPECT_EQ(dos::DosPathOfHost("/"), "");
}

// Resolution works on the text, so neither the unmapped E: nor a file in the middle of a path is
// an error. From \WORK\SUB, three ".." reach the root and stop there, giving C:\A. Parts that
// exist take their short names, while a part that does not, such as New, is only put in upper
// case.
TEST_F(Drives, AbsolutePathsResolveDotsLexicallyAndTakeTheDosNames) {
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("WORK\\SUB"), 0);
  EXPECT_EQ(dos::AbsoluteDosPath("x.txt"), "C:\\WORK\\SUB\\X.TXT");
  EXPECT_EQ(dos::AbsoluteDosPath("..\\..\\..\\a"), "C:\\A");
  EXPECT_EQ(dos::AbsoluteDosPath("\\"), "C:\\");
  EXPECT_EQ(dos::AbsoluteDosPath("e:\\y\\.\\z"), "E:\\Y\\Z");
  EXPECT_EQ(dos::AbsoluteDosPath("\\long directory name\\..\\Long Directory Name\\New"), "C:\\LONGDI~1\\NEW");
  EXPECT_EQ(dos::AbsoluteDosPath("..\\file.txt\\x"), "C:\\WORK\\FILE.TXT\\X");
  // Resolving a path must not move the current directory.
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\WORK\\SUB");
}

// The host name keeps its dot while DOS shows DATA, so a lookup has to match both spellings, also
// as a directory inside a longer path.
TEST_F(Drives, ANameEndingInADotIsFoundWithoutIt) {
  tree.Directory("data.").File("data./x.txt");
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("C:\\DATA"), 0);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\DATA");
  EXPECT_EQ(dos::HostPathOf("C:\\DATA\\X.TXT"), tree.HostPath("data./x.txt"));
  ASSERT_EQ(dos::TryChangeDirectory("\\data."), 0);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\DATA");
}

// The tree makes the directory without going through the drive code, so the earlier failed lookup
// must not be remembered as the answer.
TEST_F(Drives, SeesChangesMadeOnTheHost) {
  StartInTree();
  EXPECT_EQ(dos::TryChangeDirectory("LATER"), dos::kErrorPathNotFound);
  tree.Directory("later");
  EXPECT_EQ(dos::TryChangeDirectory("LATER"), 0);
}

}  // namespace
