// Directory changes that report and go on, and the exclusion test.
#include <filesystem>
#include <ostream>
#include <string>

#include "lib/directories.h"
#include "tests/lib/lib_test_support.h"

namespace {

// Runs ChangeDirectory and IsExcluded on the drives of the LibTest fixture, where each test begins
// in C:\WORK. A change is judged by the current directory it leaves and by the screen, where
// RowStartingWith gives 0 if no error row was written. Exclusions enter as "E=" setting lines and
// land in ExcludeList, which IsExcluded both reads and completes, so the drive that is current at
// its first call matters.
TEST_F(LibTest, ChangeDirectoryMakesADirectoryAndItsDriveCurrent) {
  ChangeDirectory("D:\\SUB");
  // Drives count from A as 1, so 4 is D: and 3 is C:, while 0 asks for whichever drive is current.
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(0), "D:\\SUB");
  ChangeDirectory("C:\\DOS\\UTIL");
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\DOS\\UTIL");
  EXPECT_EQ(RowStartingWith("ERROR"), 0);
}

TEST_F(LibTest, ChangeDirectoryToTheCurrentOneDoesNothingEvenWhenItIsGone) {
  ChangeDirectory("C:\\TEMP");
  // The process itself steps out to the root before the directory is deleted, so only the DOS side
  // still holds C:\TEMP as current.
  std::filesystem::current_path(driveC_.Root());
  std::filesystem::remove(driveC_.HostPath("TEMP"));
  ChangeDirectory("C:\\TEMP");
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\TEMP");
  EXPECT_EQ(RowStartingWith("ERROR"), 0);
}

// Going somewhere that exists must not depend on being able to go back to
// where the program was.
TEST_F(LibTest, ChangeDirectoryLeavesADirectoryThatIsGone) {
  ChangeDirectory("C:\\TEMP");
  std::filesystem::current_path(driveC_.Root());
  std::filesystem::remove(driveC_.HostPath("TEMP"));
  ChangeDirectory("C:\\DOS\\UTIL");
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\DOS\\UTIL");
  EXPECT_EQ(RowStartingWith("ERROR"), 0);
}

// A relative path on another drive is taken from that drive's current
// directory once.
TEST_F(LibTest, ChangeDirectoryTakesARelativePathOnAnotherDriveOnce) {
  ChangeDirectory("D:SUB");
  EXPECT_EQ(dos::CurrentDirectory(0), "D:\\SUB");
  // Drive C: keeps its own current directory while D: is the current drive.
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\WORK");
  EXPECT_EQ(RowStartingWith("ERROR"), 0);
}

TEST_F(LibTest, ChangeDirectoryInLowerCaseIsNotTakenAsEqual) {
  ChangeDirectory("c:\\work");
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\WORK");
  EXPECT_EQ(RowStartingWith("ERROR"), 0);
}

TEST_F(LibTest, ChangeDirectoryToAMissingOneReportsAndStays) {
  ChangeDirectory("C:\\NOPE");
  int row = RowStartingWith("ERROR: Attempt to change to invalid directory.");
  ASSERT_GT(row, 0);
  // The directory stands on the row below the message, spelled as it was asked for.
  EXPECT_EQ(TrimmedRow(row + 1), "       Directory:C:\\NOPE");
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\WORK");
}

TEST_F(LibTest, ExclusionWithoutDriveTakesTheWalkedDriveOnce) {
  ApplySettingLine("E=\\TEMP");
  EXPECT_TRUE(IsExcluded("C:\\TEMP"));
  EXPECT_EQ(ExcludeList.entries[0], "C:\\TEMP");
  ChangeDirectory("D:\\SUB");
  // The first call turned \TEMP into C:\TEMP for good, so the same path on D: no longer matches.
  EXPECT_FALSE(IsExcluded("D:\\TEMP"));
  EXPECT_EQ(ExcludeList.entries[0], "C:\\TEMP");
}

TEST_F(LibTest, ExclusionWithoutDriveWalkedOnDriveDTakesD) {
  ApplySettingLine("E=\\SUB");
  // The setting was read while C: was current, yet the entry becomes D:\SUB: the drive is filled
  // in by IsExcluded, not by ApplySettingLine.
  ChangeDirectory("D:\\");
  EXPECT_TRUE(IsExcluded("D:\\SUB"));
  EXPECT_EQ(ExcludeList.entries[0], "D:\\SUB");
  ChangeDirectory("C:\\");
  EXPECT_FALSE(IsExcluded("C:\\SUB"));
}

TEST_F(LibTest, EveryEntryIsCompletedEvenAfterAMatch) {
  ApplySettingLine("E=\\A");
  ApplySettingLine("E=\\B");
  ApplySettingLine("E=D:\\C");
  EXPECT_TRUE(IsExcluded("C:\\A"));
  // The match on the first entry must not end the loop early, or \B would stay without a drive and
  // could later take another one.
  EXPECT_EQ(ExcludeList.entries[1], "C:\\B");
  EXPECT_EQ(ExcludeList.entries[2], "D:\\C");
}

struct ExclusionCase {
  const char* entry;
  const char* directory;
  bool excluded;
};

void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << '"' << c.entry << "\" vs \"" << c.directory << '"'; }

class ExclusionMatchTest : public LibTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionMatchTest, WholeTextsCompared) {
  ApplySettingLine(std::string("E=") + GetParam().entry);
  EXPECT_EQ(IsExcluded(GetParam().directory), GetParam().excluded);
}

INSTANTIATE_TEST_SUITE_P(Entries, ExclusionMatchTest,
                         ::testing::Values(ExclusionCase{"C:\\TEMP\\", "C:\\TEMP", false},
                                           ExclusionCase{"c:\\temp", "C:\\TEMP", true},
                                           ExclusionCase{"C:\\", "C:\\", true},
                                           ExclusionCase{"C:\\TEMP", "C:\\TEMP\\SUB", false},
                                           ExclusionCase{"TEMP", "C:\\TEMP", false},
                                           ExclusionCase{"C:\\DOS\\..\\TEMP", "C:\\TEMP", true},
                                           ExclusionCase{"\\dos\\.\\util", "C:\\DOS\\UTIL", true},
                                           ExclusionCase{"C:\\DOS\\..\\TEMP\\", "C:\\TEMP", false},
                                           ExclusionCase{"", "C:", true}));

TEST_F(LibTest, EmptyExclusionListExcludesNothing) { EXPECT_FALSE(IsExcluded("C:\\")); }

}  // namespace
