// VREP under faults: a target disk that is full or read-only, SIGINT and
// SIGTERM in the middle of its walk, and another user renaming and replacing
// entries of the tree while it copies. A target is always either the old file
// or the whole copy; no new file is left beside it; nothing outside the tree
// is ever written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"
#include "tests/support/mounts.h"
#include "tests/support/program_run.h"
#include "tests/support/screen.h"

namespace {

using faults::Contains;
using faults::HasLine;

const std::string kOld = "the old copy of the target";
const std::string kDiskFull = "ERROR: Disk Full. FILE COPY NOT COMPLETE!";

// The source on C, and the disk D that holds the targets.
struct Drives {
  vt_test::FixtureTree c, d;
  explicit Drives(std::size_t sourceSize) { c.TextFile("src/file.dat", std::string(sourceSize, 'n')); }
  std::string Mapping() const { return "C=" + c.Root() + ";D=" + d.Root(); }
  vt_test::RunResult Run(std::vector<std::string> arguments) const {
    vt_test::RunResult result = faults::RunOn("vrep", Mapping(), d.Root(), std::move(arguments));
    EXPECT_FALSE(result.timedOut);
    return result;
  }
};

void WriteFile(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
}

// Leaves about `free` bytes free on the disk mounted at `root`.
void FillBut(const std::string& root, std::size_t free) {
  int fd = open((root + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  struct stat st {};
  stat((root + "/.filler").c_str(), &st);
  truncate((root + "/.filler").c_str(), st.st_size > static_cast<off_t>(free) ? st.st_size - static_cast<off_t>(free) : 0);
}

// On a full disk D: room for the old target A\FILE.DAT only.
void RoomForTheOldTargetOnly(const Drives& drives) {
  const std::string filler = drives.d.HostPath(".filler");
  struct stat st {};
  ASSERT_EQ(stat(filler.c_str(), &st), 0);
  ASSERT_EQ(truncate(filler.c_str(), st.st_size - 4096), 0);
  ASSERT_EQ(mkdir(drives.d.HostPath("a").c_str(), 0755), 0);
  WriteFile(drives.d.HostPath("a/file.dat"), kOld);
}

TEST(VrepFaults, AFullDiskStopsTheRunAndLeavesTheTargetAsItWas) {
  Drives drives(100);
  vt_test::FullDisk disk(drives.d.Root());
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  ASSERT_NO_FATAL_FAILURE(RoomForTheOldTargetOnly(drives));
  const auto before = faults::Picture(drives.d.Root());
  vt_test::RunResult result = drives.Run({"C:\\SRC\\FILE.DAT", "/N"});
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  EXPECT_TRUE(HasLine(result.output, kDiskFull)) << result.output;
  EXPECT_EQ(faults::Picture(drives.d.Root()), before);
}

TEST(VrepFaults, ACopyLargerThanTheSpaceLeftStopsTheRunAndLeavesTheTargetAsItWas) {
  // More free space than VREP asks for before it copies, less than the copy.
  Drives drives(200000);
  // Unmounted however the test ends, before the fixture removes its tree.
  vt_test::Tmpfs disk(drives.d.Root(), "size=256k,mode=0755");
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  ASSERT_EQ(mkdir(drives.d.HostPath("a").c_str(), 0755), 0);
  WriteFile(drives.d.HostPath("a/file.dat"), kOld);
  FillBut(drives.d.Root(), 40960);
  const auto before = faults::Picture(drives.d.Root());
  vt_test::RunResult result = drives.Run({"C:\\SRC\\FILE.DAT", "/N"});
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  EXPECT_TRUE(HasLine(result.output, kDiskFull)) << result.output;
  EXPECT_EQ(faults::Picture(drives.d.Root()), before);
}

std::int64_t FreeBytes(const std::string& root) {
  struct statvfs fs {};
  if (statvfs(root.c_str(), &fs) != 0) return -1;
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

// VREP wants 8,192 bytes free before each block of a copy and after its last
// one. A tmpfs counts in pages of 4,096 bytes, so a 10-byte copy with three
// pages free leaves exactly 8,192 (replaced), and with two leaves 4,096 (the
// run stops, the target as it was).
struct FreeSpaceCase {
  const char* name;
  std::int64_t pagesFree;
  bool replaced;
};

void PrintTo(const FreeSpaceCase& row, std::ostream* out) { *out << row.name; }

class VrepFreeSpaceTest : public ::testing::TestWithParam<FreeSpaceCase> {};

TEST_P(VrepFreeSpaceTest, ACopyLeavesEightKilobytesFreeOrStops) {
  const FreeSpaceCase& row = GetParam();
  Drives drives(10);
  vt_test::Tmpfs disk(drives.d.Root(), "size=64k,mode=0755");
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  ASSERT_EQ(mkdir(drives.d.HostPath("a").c_str(), 0755), 0);
  WriteFile(drives.d.HostPath("a/file.dat"), kOld);
  const std::int64_t page = 4096;
  FillBut(drives.d.Root(), static_cast<std::size_t>(row.pagesFree * page));
  ASSERT_EQ(FreeBytes(drives.d.Root()), row.pagesFree * page) << "the tmpfs does not count in pages of 4,096";
  const auto before = faults::Picture(drives.d.Root());
  vt_test::RunResult result = drives.Run({"C:\\SRC\\FILE.DAT", "/N"});
  if (row.replaced) {
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_TRUE(HasLine(result.output, "Total Number of files replaced :               1")) << result.output;
    EXPECT_EQ(drives.d.Read("a/file.dat"), std::string(10, 'n'));
  } else {
    EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
    EXPECT_TRUE(HasLine(result.output, kDiskFull)) << result.output;
    EXPECT_EQ(faults::Picture(drives.d.Root()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, VrepFreeSpaceTest,
                         ::testing::Values(FreeSpaceCase{"ExactlyEightKilobytesLeft", 3, true},
                                           FreeSpaceCase{"FourKilobytesLeft", 2, false},
                                           FreeSpaceCase{"FourKilobytesAtTheStart", 1, false}),
                         [](const ::testing::TestParamInfo<FreeSpaceCase>& info) {
                           return std::string(info.param.name);
                         });

// On a coloured screen the disk-full stop stands out in light red.
TEST(VrepFaults, TheDiskFullStopIsShownInLightRed) {
  Drives drives(100);
  vt_test::FullDisk disk(drives.d.Root());
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  vt_test::FixtureTree config;
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  ASSERT_NO_FATAL_FAILURE(RoomForTheOldTargetOnly(drives));
  vt_test::ScreenSession session(vt_test::ProgramPath("vrep"), {"C:\\SRC\\FILE.DAT", "/N"},
                                 {{"VDRIVES", drives.Mapping() + ";E=" + config.Root()},
                                  {"VTOOLS", config.HostPath("vtools.cfg")}},
                                 drives.d.Root());
  ASSERT_TRUE(session.WaitFor(kDiskFull)) << session.Text();
  const int row = vt_test::RowStartingWith(session, kDiskFull);
  ASSERT_NE(row, 0) << session.Text();
  EXPECT_EQ(session.Cell(1, row).foreground, 9);  // DOS 12, light red
  EXPECT_EQ(session.WaitForExit(), 1);
}

// Each target is refused as one that may not be written, and the walk goes on.
TEST(VrepFaults, AReadOnlyDiskReplacesNothing) {
  Drives drives(100);
  drives.d.TextFile("a/file.dat", kOld).TextFile("b/file.dat", kOld);
  const auto before = faults::Picture(drives.d.Root());
  vt_test::ReadOnlyDisk disk(drives.d.Root());
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  vt_test::RunResult result = drives.Run({"C:\\SRC\\FILE.DAT", "/N"});
  EXPECT_TRUE(HasLine(result.output, "D:\\A\\FILE.DAT  File not replaced.")) << result.output;
  EXPECT_TRUE(HasLine(result.output, "D:\\B\\FILE.DAT  File not replaced.")) << result.output;
  EXPECT_TRUE(HasLine(result.output, "Total Number of files replaced :               0")) << result.output;
  // Copies that were found and not replaced: not a success.
  EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(faults::Picture(drives.d.Root()), before);
}

// Ctrl-C and SIGTERM at the paging prompt in the middle of the walk.
class VrepSignals : public ::testing::TestWithParam<int> {};

TEST_P(VrepSignals, EndTheRunWithEveryTargetWholeAndTheTerminalBack) {
  const int signalNumber = GetParam();
  Drives drives(70000);
  for (int i = 0; i < 40; ++i) drives.d.TextFile("d" + std::to_string(10 + i) + "/file.dat", kOld);
  vt_test::ScreenSession session(vt_test::ProgramPath("vrep"), {"C:\\SRC\\FILE.DAT"}, {{"VDRIVES", drives.Mapping()}},
                                 drives.d.Root());
  ASSERT_TRUE(session.WaitFor("Press 'N' for non-stop, 'Q' to quit or any key to continue.")) << session.Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (signalNumber == SIGINT) {
    session.Type("\x03");
  } else {
    session.Signal(signalNumber);
  }
  EXPECT_EQ(session.WaitForExit(), 128 + signalNumber) << session.Text();
  EXPECT_TRUE(session.TerminalInNormalMode());
  EXPECT_EQ(session.CursorColumn(), 1);
  int replaced = 0, old = 0;
  for (const auto& [path, described] : faults::Picture(drives.d.Root())) {
    if (path.find('/') == std::string::npos) continue;
    EXPECT_EQ(path.substr(path.find('/')), "/file.dat") << "left behind: " << path;
    const std::string content = drives.d.Read(path);
    if (content == kOld) {
      ++old;
    } else {
      EXPECT_EQ(content, std::string(70000, 'n')) << path;
      ++replaced;
    }
  }
  EXPECT_EQ(replaced + old, 40);
  EXPECT_GT(replaced, 0);
  EXPECT_GT(old, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, VrepSignals, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "CtrlC" : "Sigterm");
                         });

// Another user swaps the targets of the tree with links to files beyond it,
// a directory of the tree with a link to a directory beyond it, and a target
// with a hard link to a file beside the tree, while VREP copies.
TEST(VrepFaults, AConcurrentWriterNeverMakesItChangeAnythingOutsideTheTree) {
  vt_test::FixtureTree drive, beyond;
  drive.TextFile("src/file.dat", "source").TextFile("other/file.dat", "sibling");
  beyond.TextFile("file.dat", "beyond").TextFile("dir/file.dat", "beyond inner");
  const std::string tree = drive.HostPath("tree");
  auto outside = [&] {
    std::map<std::string, std::string> picture;
    for (const auto& [path, described] : faults::Picture(beyond.Root())) picture["beyond/" + path] = described;
    for (const auto& [path, described] : faults::Picture(drive.HostPath("other"))) picture["other/" + path] = described;
    for (const auto& [path, described] : faults::Picture(drive.HostPath("src"))) picture["src/" + path] = described;
    return picture;
  };
  const auto before = outside();
  int runs = 0, changed = 0, unexpected = 0;
  for (; runs < 100 && changed == 0 && unexpected == 0; ++runs) {
    for (const char* directory : {"", "/a", "/b", "/c"}) mkdir((tree + directory).c_str(), 0755);
    for (const char* file : {"/file.dat", "/a/file.dat", "/b/file.dat", "/c/file.dat"}) {
      struct stat st {};
      if (lstat((tree + file).c_str(), &st) != 0) WriteFile(tree + file, kOld);
    }
    symlink((beyond.Root() + "/file.dat").c_str(), (tree + "/a/link").c_str());
    symlink((beyond.Root() + "/dir").c_str(), (tree + "/dlink").c_str());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      const int root = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int a = openat(root, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int other = open(drive.HostPath("other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int c = openat(root, "c", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      while (!stop) {
        renameat2(a, "file.dat", a, "link", RENAME_EXCHANGE);
        renameat2(root, "b", root, "dlink", RENAME_EXCHANGE);
        if (linkat(other, "file.dat", c, "hard", 0) == 0) renameat(c, "hard", c, "file.dat");
      }
      for (int fd : {root, a, other, c}) close(fd);
    });
    vt_test::RunResult result = faults::RunOn("vrep", "C=" + drive.Root(), tree, {"C:\\SRC\\FILE.DAT", "/N"});
    stop = true;
    writer.join();
    // 1 when a copy was not replaced (a link swapped in is refused), or a
    // directory was skipped (a link met where the listing showed it).
    const bool notReplaced = Contains(result.output, "File not replaced") || Contains(result.output, "File not copied") ||
                             Contains(result.output, "WARNING: Access denied, directory skipped: ");
    if (result.timedOut || result.exitCode < 0 || result.exitCode >= 128 ||
        (result.exitCode == 1 && !notReplaced) ||
        (result.exitCode > 1 && result.error.rfind("Runtime error ", 0) != 0)) {
      ++unexpected;
      ADD_FAILURE() << "run " << runs << " exit " << result.exitCode << "\n" << result.output << result.error;
    }
    if (outside() != before) {
      ++changed;
      ADD_FAILURE() << "run " << runs << " changed what lies outside\n" << result.output << result.error;
    }
    // Back to the tree's own shape for the next run.
    struct stat st {};
    if (lstat((tree + "/b").c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      renameat2(AT_FDCWD, (tree + "/b").c_str(), AT_FDCWD, (tree + "/dlink").c_str(), RENAME_EXCHANGE);
    }
    for (const char* name : {"/a/link", "/dlink", "/a/file.dat", "/c/file.dat"}) {
      if (lstat((tree + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink((tree + name).c_str());
    }
  }
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(unexpected, 0);
  std::printf("%d runs\n", runs);
}

}  // namespace
