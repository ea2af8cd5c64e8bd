// The directory search: order, "." and "..", links, pseudo file systems and
// the entry's details.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/search.h"
#include "tests/platform_fs/drive_fixture.h"

namespace {

using vt_test::DriveTest;

std::vector<std::string> List(std::string_view mask = "*.*", std::uint8_t attributeMask = dos::kAttributeAll) {
  std::vector<std::string> names;
  dos::DirectorySearch search;
  for (int e = search.FindFirst(mask, attributeMask); e == dos::kErrorNone; e = search.FindNext())
    names.push_back(search.Name());
  return names;
}

bool XattrsWork(const std::string& path) {
  if (setxattr(path.c_str(), "user.vt_probe", "1", 1, 0) != 0) return false;
  removexattr(path.c_str(), "user.vt_probe");
  return true;
}

class Search : public DriveTest {};

TEST_F(Search, SortedByDosNameWithDotsFirstOutsideTheRoot) {
  tree.File("dir/zebra.txt").File("dir/Apple.c").File("dir/mango").Directory("dir/beta").File("dir/long file name.doc");
  StartInTree();
  EXPECT_EQ(List(), (std::vector<std::string>{"DIR"}));
  ASSERT_EQ(dos::ChangeDirectory("DIR"), 0);
  EXPECT_EQ(List(), (std::vector<std::string>{".", "..", "APPLE.C", "BETA", "LONGFI~1.DOC", "MANGO", "ZEBRA.TXT"}));
  EXPECT_EQ(List("*"), (std::vector<std::string>{".", "..", "BETA", "MANGO"}));
  EXPECT_EQ(List("*.TXT"), (std::vector<std::string>{"ZEBRA.TXT"}));
}

TEST_F(Search, DotEntriesAreDirectories) {
  tree.Directory("dir");
  StartInTree();
  ASSERT_EQ(dos::ChangeDirectory("DIR"), 0);
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("*.*"), 0);
  EXPECT_EQ(search.Name(), ".");
  EXPECT_TRUE(search.IsDirectory());
  EXPECT_EQ(search.Attributes(), dos::kAttributeDirectory);
  ASSERT_EQ(search.FindNext(), 0);
  EXPECT_EQ(search.Name(), "..");
  EXPECT_EQ(search.Size(), 0);
  EXPECT_EQ(search.FindNext(), dos::kErrorNoMoreFiles);
  EXPECT_EQ(search.FindNext(), dos::kErrorNoMoreFiles);
}

TEST_F(Search, EmptyRootHasNoEntries) {
  StartInTree();
  dos::DirectorySearch search;
  EXPECT_EQ(search.FindFirst("*.*"), dos::kErrorNoMoreFiles);
}

TEST_F(Search, LinksShowWhatTheyPointAt) {
  tree.Directory("real/inside").File("target.txt", 7).Link("dirlink", "real").Link("filelink", "target.txt");
  tree.Link("dangling", "nowhere").Link("loop", "loop");
  StartInTree();
  dos::DirectorySearch search;
  std::vector<std::string> names;
  for (int e = search.FindFirst("*.*"); e == 0; e = search.FindNext()) {
    names.push_back(search.Name());
    if (search.Name() == "DIRLINK") {
      EXPECT_TRUE(search.IsDirectory());
      EXPECT_TRUE(search.IsLinkToDirectory());
      EXPECT_TRUE(search.IsLink());
      EXPECT_EQ(search.Attributes() & dos::kAttributeDirectory, dos::kAttributeDirectory);
    } else if (search.Name() == "FILELINK") {
      EXPECT_FALSE(search.IsDirectory());
      EXPECT_TRUE(search.IsLink());
      EXPECT_FALSE(search.IsLinkToDirectory());
      EXPECT_EQ(search.Size(), 7);
    } else if (search.Name() == "REAL") {
      EXPECT_FALSE(search.IsLink());
      EXPECT_FALSE(search.IsLinkToDirectory());
    }
  }
  // Dangling and looping links are not shown.
  EXPECT_EQ(names, (std::vector<std::string>{"DIRLINK", "FILELINK", "REAL", "TARGET.TXT"}));
}

TEST_F(Search, PseudoFileSystemsAreNotListed) {
  ASSERT_TRUE(Start("C=/", "/"));
  std::vector<std::string> names = List();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PROC"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SYS"), 0);
  EXPECT_EQ(dos::ChangeDirectory("C:\\PROC"), dos::kErrorPathNotFound);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TMP") + std::count(names.begin(), names.end(), "USR"), 2);
}

TEST_F(Search, StartingInsideAPseudoFileSystemIsRefused) {
  EXPECT_FALSE(Start("C=/", "/proc/self"));
}

TEST_F(Search, ExecutablesWithoutADotGainExe) {
  tree.File("tool", 1, 0755).File("data", 1, 0644).File("run.sh", 1, 0755).Directory("bin", 0755);
  tree.Link("alias", "tool");
  StartInTree();
  EXPECT_EQ(List(), (std::vector<std::string>{"ALIAS.EXE", "BIN", "DATA", "RUN.SH", "TOOL.EXE"}));
  EXPECT_EQ(List("*.EXE"), (std::vector<std::string>{"ALIAS.EXE", "TOOL.EXE"}));
}

TEST_F(Search, SizeTimeAndAttributes) {
  tree.File("big.bin", 5'000'000'000LL).Time("big.bin", 2031, 12, 24, 18, 30, 42);
  tree.File("old.txt", 3, 0444).Time("old.txt", 1975, 6, 1, 8, 0, 0);
  tree.Directory("dir").File(".hidden");
  StartInTree();
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("BIG.BIN"), 0);
  EXPECT_EQ(search.Size(), 5'000'000'000LL);
  dos::DateTime t = search.ModificationTime();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2031, 12, 24, 18, 30, 42}));
  EXPECT_EQ(search.Attributes(), dos::kAttributeArchive);
  ASSERT_EQ(search.FindFirst("OLD.TXT"), 0);
  EXPECT_EQ(search.ModificationTime().year, 1975);
  EXPECT_EQ(search.Attributes(), dos::kAttributeReadOnly | dos::kAttributeArchive);
  ASSERT_EQ(search.FindFirst("DIR"), 0);
  EXPECT_EQ(search.Attributes(), dos::kAttributeDirectory);
  EXPECT_EQ(search.Size(), 0);
  ASSERT_EQ(search.FindFirst("HIDDEN~1"), 0);
  EXPECT_EQ(search.Attributes(), dos::kAttributeHidden | dos::kAttributeArchive);
}

TEST_F(Search, AttributeMaskLeavesOutHiddenSystemAndDirectories) {
  tree.File("plain.txt").File(".secret").Directory("dir");
  StartInTree();
  EXPECT_EQ(List("*.*", 0), (std::vector<std::string>{"PLAIN.TXT"}));
  EXPECT_EQ(List("*.*", dos::kAttributeDirectory), (std::vector<std::string>{"DIR", "PLAIN.TXT"}));
  EXPECT_EQ(List("*.*", dos::kAttributeHidden), (std::vector<std::string>{"PLAIN.TXT", "SECRET~1"}));
  EXPECT_EQ(List("*.*", dos::kAttributeVolume), (std::vector<std::string>{}));
}

TEST_F(Search, HiddenAndSystemComeFromTheExtendedAttribute) {
  tree.File("a.txt").File("b.txt").File("c.txt");
  if (!XattrsWork(tree.HostPath("a.txt"))) GTEST_SKIP() << "no user extended attributes here";
  tree.DosAttributes("a.txt", dos::kAttributeHidden | dos::kAttributeSystem).DosAttributes("b.txt", 0);
  StartInTree();
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("A.TXT"), 0);
  EXPECT_EQ(search.Attributes(), dos::kAttributeHidden | dos::kAttributeSystem);
  ASSERT_EQ(search.FindFirst("B.TXT"), 0);
  EXPECT_EQ(search.Attributes(), 0);
  EXPECT_EQ(List("*.*", 0), (std::vector<std::string>{"B.TXT", "C.TXT"}));
}

TEST_F(Search, UnreadableDirectoryEndsAsPathNotFound) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  tree.File("closed/x.txt").Mode("closed", 0111);
  StartInTree();
  ASSERT_EQ(dos::ChangeDirectory("CLOSED"), 0);
  dos::DirectorySearch search;
  EXPECT_EQ(search.FindFirst("*.*"), dos::kErrorPathNotFound);
}

TEST_F(Search, TheSearchSeesFilesAddedOnTheHost) {
  tree.File("one.txt");
  StartInTree();
  EXPECT_EQ(List(), (std::vector<std::string>{"ONE.TXT"}));
  tree.File("two.txt");
  EXPECT_EQ(List(), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
}

TEST_F(Search, WalkInAndOutKeepsTheSearchOfTheParent) {
  tree.File("a/x/1.txt").File("a/y/2.txt").File("a/z.txt");
  StartInTree();
  ASSERT_EQ(dos::ChangeDirectory("A"), 0);
  dos::DirectorySearch outer;
  std::vector<std::string> seen;
  for (int e = outer.FindFirst("*.*"); e == 0; e = outer.FindNext()) {
    if (!outer.IsDirectory() || outer.Name() == "." || outer.Name() == "..") {
      seen.push_back(outer.Name());
      continue;
    }
    ASSERT_EQ(dos::ChangeDirectory(outer.Name()), 0);
    for (const std::string& n : List("*.TXT")) seen.push_back(outer.Name() + "\\" + n);
    ASSERT_EQ(dos::ChangeDirectory(".."), 0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "X\\1.TXT", "Y\\2.TXT", "Z.TXT"}));
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\A");
}

}  // namespace
