// The walker driven in this process over fixture trees mapped as drives, with
// a VisitDirectory that records where it was called.
#include "walker/walker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "lib/settings.h"
#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"

namespace {

using vt_test::ProgramEnded;

std::vector<std::string> Visits;
std::vector<std::string> CurrentAtVisit;

void RecordVisit(const Text& directory, const Text& mask) {
  EXPECT_EQ(mask, "*.TXT");
  // A walk that follows a link back up the tree would never end.
  if (Visits.size() > 100) throw std::runtime_error("the walk does not end");
  Visits.push_back(directory);
  CurrentAtVisit.push_back(dos::CurrentDirectory());
}

class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = SettingsRecord{};
    // Line mode never pauses, but the tests should not depend on it.
    Settings.Non_Stop = true;
    ExcludeList = ExclusionList{};
    Visits.clear();
    CurrentAtVisit.clear();
    walk_.visitDirectory = RecordVisit;
    walk_.mask = "*.TXT";
    walk_.directories = 0;
  }

  // Maps the drives ("C=/host;D=/other") and starts in a host directory.
  void MapDrives(const std::string& mapping, const std::string& workingDirectory) {
    ASSERT_TRUE(run_.MapDrives(mapping, workingDirectory));
  }

  void WalkFrom(const Text& start) {
    walk_.startPath = start;
    TreeWalk(walk_, start);
  }

  Walk walk_;
  vt_test::InProcessRun run_;
};

// start, A, A1 (inside A), B.
void MakeBasicTree(vt_test::FixtureTree& tree) {
  tree.Directory("a/a1").Directory("b").File("x.txt", 3).File("a/y.txt");
}

TEST_F(WalkerTest, VisitsInPreOrderWithEachDirectoryCurrentAndCountsEveryDirectory) {
  vt_test::FixtureTree tree;
  MakeBasicTree(tree);
  MapDrives("C=" + tree.Root(), tree.Root());
  WalkFrom("C:\\");
  const std::vector<std::string> expected = {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"};
  EXPECT_EQ(Visits, expected);
  EXPECT_EQ(CurrentAtVisit, expected);
  EXPECT_EQ(walk_.directories, 4);
}

TEST_F(WalkerTest, StartBelowTheRootComesBackToEachParent) {
  vt_test::FixtureTree tree;
  tree.Directory("w/a/a1/a2").Directory("w/a/b").Directory("w/c");
  MapDrives("C=" + tree.Root(), tree.Root());
  WalkFrom("C:\\W");
  const std::vector<std::string> expected = {"C:\\W", "C:\\W\\A", "C:\\W\\A\\A1", "C:\\W\\A\\A1\\A2",
                                             "C:\\W\\A\\B", "C:\\W\\C"};
  EXPECT_EQ(Visits, expected);
  EXPECT_EQ(CurrentAtVisit, expected);
  EXPECT_EQ(walk_.directories, 6);
}

struct ExclusionCase {
  const char* name;
  std::vector<std::string> exclusions;
  std::vector<std::string> visits;
  std::int64_t directories;
  std::vector<std::string> entriesAfter;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const ExclusionCase& row, std::ostream* out) { *out << row.name; }

class WalkerExclusionTest : public WalkerTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(WalkerExclusionTest, SkipsTheExcludedDirectoryAndEverythingBelowIt) {
  const ExclusionCase& row = GetParam();
  vt_test::FixtureTree tree;
  MakeBasicTree(tree);
  MapDrives("C=" + tree.Root(), tree.Root());
  for (const std::string& entry : row.exclusions) AddExclusion(entry);
  WalkFrom("C:\\");
  EXPECT_EQ(Visits, row.visits);
  EXPECT_EQ(walk_.directories, row.directories);
  std::vector<std::string> entries(ExcludeList.entries.begin(), ExcludeList.entries.begin() + ExcludeList.count);
  EXPECT_EQ(entries, row.entriesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Exclusions, WalkerExclusionTest,
    ::testing::Values(
        // A itself counts, A1 below it does not.
        ExclusionCase{"WithDrive", {"C:\\A"}, {"C:\\", "C:\\B"}, 3, {"C:\\A"}},
        ExclusionCase{"CompletedWithTheWalkedDrive", {"\\A"}, {"C:\\", "C:\\B"}, 3, {"C:\\A"}},
        ExclusionCase{"Nested", {"C:\\A\\A1"}, {"C:\\", "C:\\A", "C:\\B"}, 4, {"C:\\A\\A1"}},
        ExclusionCase{"TrailingBackslashExcludesNothing",
                      {"C:\\A\\"},
                      {"C:\\", "C:\\A", "C:\\A\\A1", "C:\\B"},
                      4,
                      {"C:\\A\\"}},
        ExclusionCase{"TheStartDirectory", {"C:\\"}, {}, 1, {"C:\\"}}),
    [](const ::testing::TestParamInfo<ExclusionCase>& info) { return std::string(info.param.name); });

TEST_F(WalkerTest, WalksHiddenDirectoriesAndHostDotDirectories) {
  vt_test::FixtureTree tree;
  tree.Directory("hid/inner").DosAttributes("hid", dos::kAttributeHidden | dos::kAttributeSystem);
  // A host name beginning with a dot is a hidden directory under its alias;
  // only "." and ".." begin with a dot in the DOS view.
  tree.Directory(".config/sub");
  MapDrives("C=" + tree.Root(), tree.Root());
  WalkFrom("C:\\");
  ASSERT_EQ(Visits.size(), 5u);
  EXPECT_EQ(Visits[0], "C:\\");
  EXPECT_NE(std::find(Visits.begin(), Visits.end(), "C:\\HID\\INNER"), Visits.end());
  for (const std::string& visit : Visits) EXPECT_EQ(visit.find("\\."), std::string::npos) << visit;
  EXPECT_EQ(walk_.directories, 5);
}

TEST_F(WalkerTest, NeverDescendsIntoALinkToADirectory) {
  vt_test::FixtureTree tree;
  tree.Directory("a/a1").Directory("outside/deep");
  // One link leads back up (a loop), one out of the walked tree.
  tree.Link("a/a1/up", "../..").Link("a/away", "../outside");
  MapDrives("C=" + tree.Root(), tree.Root());
  WalkFrom("C:\\A");
  const std::vector<std::string> expected = {"C:\\A", "C:\\A\\A1"};
  EXPECT_EQ(Visits, expected);
  EXPECT_EQ(walk_.directories, 2);
}

TEST_F(WalkerTest, AStartDirectoryThatDoesNotExistEndsTheRunWithNothingVisited) {
  vt_test::FixtureTree tree;
  MakeBasicTree(tree);
  MapDrives("C=" + tree.Root(), tree.Root());
  try {
    WalkFrom("C:\\NOPE");
    FAIL() << "the walk went on";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 1);
  }
  EXPECT_TRUE(Visits.empty());
}

struct DrivesCase {
  const char* name;
  std::string present;  // letters mapped to a directory, in order
  char start;
  std::vector<std::string> visits;
  std::int64_t directories;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const DrivesCase& row, std::ostream* out) { *out << row.name; }

class WalkerAllDrivesTest : public WalkerTest, public ::testing::WithParamInterface<DrivesCase> {};

TEST_P(WalkerAllDrivesTest, WalksFromTheStartDriveUpToTheSecondMissingDrive) {
  const DrivesCase& row = GetParam();
  std::vector<std::unique_ptr<vt_test::FixtureTree>> trees;
  std::string mapping;
  for (char letter : row.present) {
    trees.push_back(std::make_unique<vt_test::FixtureTree>());
    trees.back()->Directory("sub");
    if (!mapping.empty()) mapping += ";";
    mapping += std::string(1, letter) + "=" + trees.back()->Root();
  }
  MapDrives(mapping, trees.front()->Root());
  walk_.startPath = std::string(1, row.start) + ":\\WHATEVER";
  WalkAllDrives(walk_);
  EXPECT_EQ(Visits, row.visits);
  // Only the first root walked is counted as a start directory; every SUB
  // adds one.
  EXPECT_EQ(walk_.directories, row.directories);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, WalkerAllDrivesTest,
    ::testing::Values(
        DrivesCase{"CAndDThenTwoMissing", "CD", 'C', {"C:\\", "C:\\SUB", "D:\\", "D:\\SUB"}, 3},
        DrivesCase{"MissingDriveInBetween", "CE", 'C', {"C:\\", "C:\\SUB", "E:\\", "E:\\SUB"}, 3},
        DrivesCase{"GoesOnAfterOneFailure",
                   "CEF",
                   'C',
                   {"C:\\", "C:\\SUB", "E:\\", "E:\\SUB", "F:\\", "F:\\SUB"},
                   4},
        DrivesCase{"NeverTheDrivesBeforeTheStart", "ACD", 'D', {"D:\\", "D:\\SUB"}, 2}),
    [](const ::testing::TestParamInfo<DrivesCase>& info) { return std::string(info.param.name); });

struct NestedDriveCase {
  const char* name;
  std::string mapping;  // "C=" and "D=" with {outer} and {inner} for the two directories
  char start;
  bool allDrives;
  std::vector<std::string> visits;
  std::int64_t directories;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const NestedDriveCase& row, std::ostream* out) { *out << row.name; }

class WalkerNestedDriveTest : public WalkerTest, public ::testing::WithParamInterface<NestedDriveCase> {};

// One fixture directory inside the other, each mapped as a drive: the
// all-drives loop walks the inner drive as itself only; the walk of one
// tree still enters it.
TEST_P(WalkerNestedDriveTest, WalksADriveMappedInsideAnotherOnce) {
  const NestedDriveCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.Directory("outer/a").Directory("outer/inner/sub").Link("innerlink", "outer/inner");
  std::string mapping = row.mapping;
  for (auto [key, value] : {std::pair<std::string, std::string>{"{outer}", tree.HostPath("outer")},
                            std::pair<std::string, std::string>{"{inner}", tree.HostPath("outer/inner")},
                            std::pair<std::string, std::string>{"{innerlink}", tree.HostPath("innerlink")}}) {
    for (std::size_t at = mapping.find(key); at != std::string::npos; at = mapping.find(key)) mapping.replace(at, key.size(), value);
  }
  // Started where a drive holds the working directory.
  const bool outerMapped = row.mapping.find("{outer}") != std::string::npos;
  MapDrives(mapping, tree.HostPath(outerMapped ? "outer" : "outer/inner"));
  walk_.startPath = std::string(1, row.start) + ":\\";
  if (row.allDrives) {
    WalkAllDrives(walk_);
  } else {
    TreeWalk(walk_, walk_.startPath);
  }
  EXPECT_EQ(Visits, row.visits);
  EXPECT_EQ(walk_.directories, row.directories);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, WalkerNestedDriveTest,
    ::testing::Values(
        // INNER is found and counted on C, and walked as D.
        NestedDriveCase{"InnerDriveAfter", "C={outer};D={inner}", 'C', true,
                        {"C:\\", "C:\\A", "D:\\", "D:\\SUB"}, 4},
        NestedDriveCase{"InnerDriveBefore", "C={inner};D={outer}", 'C', true,
                        {"C:\\", "C:\\SUB", "D:\\", "D:\\A"}, 4},
        // C is not walked by a loop that starts on D: D's walk enters it.
        NestedDriveCase{"InnerDriveBeforeTheStart", "C={inner};D={outer}", 'D', true,
                        {"D:\\", "D:\\A", "D:\\INNER", "D:\\INNER\\SUB"}, 4},
        NestedDriveCase{"OneTree", "C={outer};D={inner}", 'C', false,
                        {"C:\\", "C:\\A", "C:\\INNER", "C:\\INNER\\SUB"}, 4},
        // Drives that lead to one directory are walked as the first of them
        // the loop meets, and once.
        NestedDriveCase{"TwoLettersOneDirectory", "C={inner};D={inner}", 'C', true, {"C:\\", "C:\\SUB"}, 2},
        NestedDriveCase{"ADriveThroughALinkToAnother", "C={inner};D={innerlink}", 'C', true,
                        {"C:\\", "C:\\SUB"}, 2},
        NestedDriveCase{"TheSecondLetterInsideAnother", "C={inner};D={inner};E={outer}", 'D', true,
                        {"D:\\", "D:\\SUB", "E:\\", "E:\\A"}, 4},
        NestedDriveCase{"TheSecondLetterAfterAnother", "C={inner};D={outer};E={inner}", 'C', true,
                        {"C:\\", "C:\\SUB", "D:\\", "D:\\A"}, 4},
        // A drive passed over as another's is there: no failure of the loop.
        NestedDriveCase{"ASecondLetterIsNoMissingDrive", "C={inner};D={inner};F={outer}", 'C', true,
                        {"C:\\", "C:\\SUB", "F:\\", "F:\\A"}, 4}),
    [](const ::testing::TestParamInfo<NestedDriveCase>& info) { return std::string(info.param.name); });

struct WhereCase {
  const char* name;
  std::vector<std::string> directories;  // host directories of drive C
  std::string start;
  std::vector<std::string> exclusions;
  std::string currentAfter;
};

// Test names show the row name, not the bytes of the row.
void PrintTo(const WhereCase& row, std::ostream* out) { *out << row.name; }

class WalkerWhereItEndsTest : public WalkerTest, public ::testing::WithParamInterface<WhereCase> {};

// Below the start directory each subdirectory's walk comes back to its
// parent; in the start directory itself the walk stays where the last
// subdirectory's walk ended. The programs rely on where that is when they
// change back to their saved directories.
TEST_P(WalkerWhereItEndsTest, LeavesTheLastSubdirectoryOfTheStartCurrent) {
  const WhereCase& row = GetParam();
  vt_test::FixtureTree tree;
  for (const std::string& directory : row.directories) tree.Directory(directory);
  MapDrives("C=" + tree.Root(), tree.Root());
  for (const std::string& entry : row.exclusions) AddExclusion(entry);
  WalkFrom(row.start);
  EXPECT_EQ(dos::CurrentDirectory(), row.currentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WalkerWhereItEndsTest,
    ::testing::Values(WhereCase{"RootWithTwoSubdirectories", {"a/a1", "b"}, "C:\\", {}, "C:\\B"},
                      WhereCase{"LastSubdirectoryHasChildren", {"a", "w/a/a1/a2", "w/a/b", "w/c"}, "C:\\", {},
                                "C:\\W"},
                      WhereCase{"StartBelowTheRoot", {"w/a/a1/a2", "w/a/b", "w/c"}, "C:\\W", {}, "C:\\W\\C"},
                      WhereCase{"OnlyChildOfTheStart", {"a/a1"}, "C:\\A", {}, "C:\\A\\A1"},
                      WhereCase{"NoSubdirectory", {"a"}, "C:\\A", {}, "C:\\A"},
                      // An excluded directory is entered before it is tested.
                      WhereCase{"LastSubdirectoryExcluded", {"a/a1", "b/b1"}, "C:\\", {"C:\\B"}, "C:\\B"},
                      WhereCase{"ExcludedBelowTheStart", {"w/a", "w/b"}, "C:\\", {"C:\\W\\B"}, "C:\\W"}),
    [](const ::testing::TestParamInfo<WhereCase>& info) { return std::string(info.param.name); });

TEST_F(WalkerTest, AWalkOnAnotherDriveLeavesTheFirstDrivesDirectory) {
  vt_test::FixtureTree c, d;
  c.Directory("x");
  d.Directory("sub/deep");
  MapDrives("C=" + c.Root() + ";D=" + d.Root(), c.HostPath("x"));
  WalkFrom("D:\\");
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(), "D:\\SUB");
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\X");
}

std::string VanishingDirectory;

// Takes the directory away while the walk is in one of its siblings.
void VisitAndRemoveTheSibling(const Text& directory, const Text& mask) {
  RecordVisit(directory, mask);
  if (directory == "C:\\W\\A") {
    EXPECT_EQ(rmdir(VanishingDirectory.c_str()), 0);
  }
}

TEST_F(WalkerTest, ASubdirectoryThatVanishesDuringTheWalkEndsTheRun) {
  vt_test::FixtureTree tree;
  tree.Directory("w/a").Directory("w/b");
  MapDrives("C=" + tree.Root(), tree.Root());
  VanishingDirectory = tree.HostPath("w/b");
  walk_.visitDirectory = VisitAndRemoveTheSibling;
  try {
    WalkFrom("C:\\");
    FAIL() << "the walk went on";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exitCode, 1);
  }
  const std::vector<std::string> expected = {"C:\\", "C:\\W", "C:\\W\\A"};
  EXPECT_EQ(Visits, expected);
}

TEST_F(WalkerTest, AnExclusionWithoutDriveKeepsTheFirstWalkedDrive) {
  vt_test::FixtureTree c, d;
  c.Directory("a");
  d.Directory("a");
  MapDrives("C=" + c.Root() + ";D=" + d.Root(), c.Root());
  AddExclusion("\\A");
  walk_.startPath = "C:\\";
  WalkAllDrives(walk_);
  const std::vector<std::string> expected = {"C:\\", "D:\\", "D:\\A"};
  EXPECT_EQ(Visits, expected);
  EXPECT_EQ(ExcludeList.entries[0], "C:\\A");
}

}  // namespace
