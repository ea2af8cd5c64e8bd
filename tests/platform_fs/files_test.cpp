// Text files read and written, binary files, deletion and free space.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/files.h"
#include "platform/file_system/search.h"
#include "platform/file_system/text_replacement.h"
#include "platform/file_system/attributes.h"
#include "tests/platform_fs/drive_fixture.h"
#include "tests/support/mounts.h"

namespace {

using vt_test::DriveTest;

// Exercises file access by DOS path: text and binary reading and writing, deletion, and the free
// space of the current drive. Each test lays out host files in the fixture tree, maps it as the
// current drive, acts through the dos calls, and then compares their error numbers with what the
// host tree holds. Three parts are table driven: the lines a reader yields, the refusal of paths
// with a NUL in them, and the deletion of an entry a search found while something else changes it.
class Files : public DriveTest {
 protected:
  // Writes the content as a host file and reads it back line by line through its DOS name, asking
  // for the end before each line, so that an empty file yields no lines at all.
  std::vector<std::string> ReadAll(const std::string& content, std::size_t limit = 255) {
    tree.TextFile("in.txt", content);
    StartInTree();
    dos::TextReader reader;
    std::vector<std::string> lines;
    EXPECT_EQ(reader.Open("IN.TXT"), 0);
    // The guard makes a reader that never reaches its end fail the comparison instead of hanging
    // the test.
    for (int guard = 0; !reader.AtEnd() && guard < 1000; ++guard) {
      std::string line;
      EXPECT_EQ(reader.ReadLine(line, limit), 0);
      lines.push_back(line);
    }
    return lines;
  }
};

struct ReaderCase {
  std::string content;
  std::vector<std::string> lines;
};

class ReaderTable : public Files, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTable, Lines) { EXPECT_EQ(ReadAll(GetParam().content), GetParam().lines); }

// LF ends a line, and a CR is dropped just before it or at the end of the file but kept inside a
// line. An end of line after the last text adds no empty line, while "\n\n" is two empty lines. In
// the last row the two bytes of the accented letter become the single byte 0x82, and the euro
// sign, which the code page lacks, becomes 0x7F.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderTable,
    ::testing::Values(ReaderCase{"", {}}, ReaderCase{"one\r\ntwo\r\n", {"one", "two"}},
                      ReaderCase{"one\ntwo", {"one", "two"}}, ReaderCase{"\n\n", {"", ""}},
                      ReaderCase{"a\rb\r\n", {"a\rb"}}, ReaderCase{"last\r", {"last"}},
                      // A Ctrl-Z ends the file.
                      ReaderCase{"one\r\n\x1atwo\r\n", {"one"}}, ReaderCase{"one\x1a", {"one"}},
                      ReaderCase{"\x1a", {}},
                      // NUL is a character; a byte that is not UTF-8 is one
                      // that code page 437 lacks.
                      ReaderCase{std::string("a\0b\xff\n", 5), {std::string("a\0b\x7f", 4)}},
                      // The file is UTF-8, the lines code page 437.
                      ReaderCase{"E=C:\\Caf\xc3\xa9\r\nR=\xe2\x82\xac.TXT\n", {"E=C:\\Caf\x82", "R=\x7f.TXT"}}));

TEST_F(Files, LongLinesAreCutAndTheRestSkipped) {
  std::string longLine(100000, 'x');
  // The tail beyond the limit, 99745 characters and the line end, must be skipped in the same
  // call, or it would come back as further lines.
  std::vector<std::string> lines = ReadAll(longLine + "\r\nnext\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

// The limit counts characters, not the bytes of their UTF-8.
TEST_F(Files, TheLimitCountsCharacters) {
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xc3\xa9";
  // With a limit of 4, three hundred two-byte letters give four 0x82. Each of the ten stray lead
  // bytes counts as one character and gives 0x7F. The last of them stands before an LF, which must
  // still end the line rather than be taken as its second byte.
  std::vector<std::string> lines = ReadAll(accented + "\r\n" + std::string(10, '\xc3') + "\n" + "\xc3\xa9\xc3\xa9\r\n", 4);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(4, '\x82'), std::string(4, '\x7f'), "\x82\x82"}));
}

TEST_F(Files, ALineOfExactlyTheLimitKeepsItsEnd) {
  // At 10 characters the limit is reached with the line end still unread; if it were left there,
  // an empty line would appear between the two.
  std::vector<std::string> lines = ReadAll(std::string(10, 'y') + "\r\n" + std::string(11, 'z') + "\r\n", 10);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(10, 'y'), std::string(10, 'z')}));
}

TEST_F(Files, OpeningWhatIsNotAFile) {
  tree.Directory("dir");
  StartInTree();
  dos::TextReader reader;
  EXPECT_EQ(reader.Open("DIR"), dos::kErrorAccessDenied);
  // A missing file in an existing directory and a missing directory give different numbers, as DOS
  // programs expect.
  EXPECT_EQ(reader.Open("NONE.TXT"), dos::kErrorFileNotFound);
  EXPECT_EQ(reader.Open("NOWHERE\\NONE.TXT"), dos::kErrorPathNotFound);
  std::string line;
  // None of the opens above succeeded, so the reader holds no file and reading reports that
  // instead of an empty line.
  EXPECT_EQ(reader.ReadLine(line), dos::kErrorInvalidHandle);
  EXPECT_FALSE(dos::CanOpenForReading("DIR"));
  EXPECT_FALSE(dos::CanOpenForReading("NONE.TXT"));
}

TEST_F(Files, WriterCreatesLowerCaseUtf8WithLf) {
  // Fixes the mode expected below: 0666 less 022 is 0644.
  umask(022);
  StartInTree();
  dos::TextWriter writer;
  ASSERT_EQ(writer.Create("C:\\FOUND.TXT"), 0);
  EXPECT_TRUE(writer.IsOpen());
  // The three code page bytes become three UTF-8 characters of three bytes each. WriteLine ends
  // with LF alone, and Write adds nothing.
  EXPECT_EQ(writer.WriteLine("\xc9\xcd\xbb box"), 0);
  EXPECT_EQ(writer.Write("end"), 0);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(tree.Read("found.txt"), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 box\nend");
  struct stat st;
  ASSERT_EQ(stat(tree.HostPath("found.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The new file is in the next search at once.
  dos::DirectorySearch search;
  EXPECT_EQ(search.FindFirst("FOUND.TXT"), 0);
  // Created again, it is emptied.
  ASSERT_EQ(writer.Create("FOUND.TXT"), 0);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_EQ(tree.Read("found.txt"), "");
}

TEST_F(Files, WriterReportsAFullDisk) {
  tree.Directory("full");
  vt_test::FullDisk disk(tree.HostPath("full"));
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  StartInTree();
  dos::TextWriter writer;
  ASSERT_EQ(writer.Create("C:\\FULL\\OUT.TXT"), 0);
  int error = 0;
  // At most 2000 lines of 101 bytes, 202000 in all, are written, and the loop stops at the first
  // error.
  for (int i = 0; i < 2000 && error == 0; ++i) error = writer.WriteLine(std::string(100, 'x'));
  // Text still held in a buffer may meet the full disk only when it is flushed, so closing can be
  // the first call to fail and its result counts as well.
  if (error == 0) error = writer.Close();
  EXPECT_EQ(error, dos::kErrorDiskFull);
}

TEST_F(Files, WriterRefusesADirectoryAndAMissingPath) {
  tree.Directory("dir");
  StartInTree();
  dos::TextWriter writer;
  EXPECT_EQ(writer.Create("DIR"), dos::kErrorAccessDenied);
  EXPECT_EQ(writer.Create("NOWHERE\\X.TXT"), dos::kErrorPathNotFound);
  // A failed Create leaves the writer closed, so writing reports an invalid handle.
  EXPECT_EQ(writer.Write("x"), dos::kErrorInvalidHandle);
}

TEST_F(Files, DeleteRemovesTheLinkNotItsTarget) {
  tree.File("target.txt", 4).Link("link.txt", "target.txt");
  StartInTree();
  // Deletion takes away the directory entry itself; a second attempt then finds no such file
  // though the target still exists.
  EXPECT_EQ(dos::DeleteFile("LINK.TXT"), 0);
  EXPECT_FALSE(tree.Exists("link.txt"));
  EXPECT_TRUE(tree.Exists("target.txt"));
  EXPECT_EQ(dos::DeleteFile("LINK.TXT"), dos::kErrorFileNotFound);
}

TEST_F(Files, DeleteRefusesReadOnlyFilesAndDirectories) {
  tree.File("keep.txt", 1, 0444).Directory("dir");
  StartInTree();
  // On the host the right to delete comes from the directory, so unlink would remove a file of
  // mode 0444. The refusal has to come from a look at the file's own mode.
  EXPECT_EQ(dos::DeleteFile("KEEP.TXT"), dos::kErrorAccessDenied);
  EXPECT_TRUE(tree.Exists("keep.txt"));
  EXPECT_EQ(dos::DeleteFile("DIR"), dos::kErrorAccessDenied);
  EXPECT_EQ(dos::DeleteFile("NOWHERE\\X"), dos::kErrorPathNotFound);
}

// A NUL ends a path for every system call, so a path that holds one after
// an existing file's name would reach that file: every way in refuses it as
// an invalid character, and the file stays as it was.
struct NulPathCase {
  const char* name;
  // Gets the same file in both forms, as some functions take a DOS path and others a host path; a
  // row uses the one that fits.
  int (*call)(const std::string& dosPath, const std::string& hostPath);
};

// A whole replacement of a text file, as SETUP makes one.
int ReplaceText(const std::string& path) {
  // The first error ends the sequence and is the result, so a path refused by Begin is neither
  // written to nor committed.
  dos::TextReplacement replacement;
  int error = replacement.Begin(path);
  if (error == dos::kErrorNone) error = replacement.WriteLine("R=C:\\X");
  if (error == dos::kErrorNone) error = replacement.Commit();
  return error;
}

// googletest finds this by the argument's type, so it must stay in the same namespace as
// NulPathCase; failures then show the row's name instead of its raw bytes.
void PrintTo(const NulPathCase& row, std::ostream* out) { *out << row.name; }

class NulInPath : public Files, public ::testing::WithParamInterface<NulPathCase> {};

TEST_P(NulInPath, IsRefusedAsAnInvalidCharacter) {
  tree.TextFile("d/keep.txt", "the user's\n");
  StartInTree();
  // The NUL is added as a single character, since a literal holding it would be cut there. Read as
  // a C string, the result names the existing file D\KEEP.TXT.
  const std::string dosPath = std::string("D\\KEEP.TXT") + '\0' + ".LOG";
  const std::string hostPath = tree.HostPath("d/keep.txt") + '\0' + ".log";
  EXPECT_EQ(GetParam().call(dosPath, hostPath), dos::kErrorPathNotFound);
  // The error number alone would not show that a call had already emptied or replaced the file.
  EXPECT_EQ(tree.Read("d/keep.txt"), "the user's\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayIn, NulInPath,
    ::testing::Values(
        NulPathCase{"TextWriterCreate",
                    [](const std::string& dos, const std::string&) { return dos::TextWriter().Create(dos); }},
        NulPathCase{"BinaryFileCreate",
                    [](const std::string& dos, const std::string&) { return dos::BinaryFile().Create(dos); }},
        NulPathCase{"BinaryFileOpenForWriting",
                    [](const std::string& dos, const std::string&) { return dos::BinaryFile().OpenForWriting(dos); }},
        NulPathCase{"TextReaderOpen",
                    [](const std::string& dos, const std::string&) { return dos::TextReader().Open(dos); }},
        NulPathCase{"ConfigurationByHostPath",
                    [](const std::string&, const std::string& host) {
                      return dos::TextReader().OpenConfiguration(host);
                    }},
        NulPathCase{"DeleteFile", [](const std::string& dos, const std::string&) { return dos::DeleteFile(dos); }},
        NulPathCase{"SetAttributes",
                    [](const std::string& dos, const std::string&) {
                      return dos::SetAttributes(dos, dos::kAttributeReadOnly);
                    }},
        NulPathCase{"ChangeDirectory",
                    [](const std::string&, const std::string&) {
                      // Directory D exists, so a path cut at the NUL would change to it and
                      // succeed.
                      return dos::TryChangeDirectory(std::string("D") + '\0' + "X");
                    }},
        NulPathCase{"ReplacementByDosPath",
                    [](const std::string& dos, const std::string&) {
                      return ReplaceText(dos);
                    }},
        NulPathCase{"ReplacementByHostPath",
                    [](const std::string&, const std::string& host) {
                      return ReplaceText(host);
                    }}),
    [](const ::testing::TestParamInfo<NulPathCase>& info) { return std::string(info.param.name); });

// The entry a search found, deleted where the search found it, on a look at
// it taken just before the deletion: a swap or a change made before the
// search's own stat is seen as well as one made between that stat and the
// deletion; a file found read-only then is kept, and shown read-only.
enum class Swap {
  kNone,
  // The link is in place when the search takes its stat, so that stat disagrees with the listing.
  kLinkBeforeTheStat,
  kLinkAfterTheListing,
  kDirectoryAfterTheListing,
  // The same file stays under the name; only its mode differs from what the search's stat saw.
  kMadeReadOnlyAfterTheStat,
  // Another file, read-only from the start, takes over the name.
  kReadOnlyFileRenamedInAfterTheStat,
};
// One row sets what the listing shows, what happens to the entry and when, and what the caller
// wants done with read-only files. The mode has no effect where the entry is listed as a link.
struct FoundDeleteCase {
  const char* name;
  bool listedAsLink;
  mode_t mode;
  dos::ReadOnlyFile readOnly;
  Swap swap;
  // Whether the search has its own stat of the entry before the deletion, or only the listing.
  bool statTaken;
  int expected;
};

class FoundFileDelete : public Files, public ::testing::WithParamInterface<FoundDeleteCase> {};

TEST_P(FoundFileDelete, GoesOnlyAsTheListingShowedIt) {
  const FoundDeleteCase& c = GetParam();
  // The sizes 4 and 2 identify the two possible link targets at the end. The locked file waits in
  // a subdirectory to be renamed over the listed one.
  tree.File("target.txt", 4).File("other.txt", 2).Directory("dir").File("dir/locked.dat", 5, 0444);
  if (c.listedAsLink) tree.Link("a.dat", "target.txt");
  else tree.File("a.dat", 3, c.mode);
  StartInTree();
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("A.DAT"), 0);
  // An ASSERT in here leaves the lambda, not the test: the failure is recorded and the body runs
  // on.
  const auto swapNow = [&] {
    const std::string at = tree.HostPath("a.dat");
    if (c.swap == Swap::kMadeReadOnlyAfterTheStat) {
      ASSERT_EQ(chmod(at.c_str(), 0444), 0);
      return;
    }
    if (c.swap == Swap::kReadOnlyFileRenamedInAfterTheStat) {
      // rename replaces the name in one step, so there is no moment at which the entry is missing.
      ASSERT_EQ(rename(tree.HostPath("dir/locked.dat").c_str(), at.c_str()), 0);
      return;
    }
    ASSERT_EQ(unlink(at.c_str()), 0);
    if (c.swap == Swap::kDirectoryAfterTheListing) ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
    else ASSERT_EQ(symlink("other.txt", at.c_str()), 0);
  };
  if (c.swap == Swap::kLinkBeforeTheStat) swapNow();
  // Called for its effect, not its result: asking for the size makes the search take its stat.
  if (c.statTaken) search.Size();
  // The other swaps come after the stat if there is one, and otherwise just after the listing.
  if (c.swap != Swap::kNone && c.swap != Swap::kLinkBeforeTheStat) swapNow();
  const dos::FoundFileDeletion deletion = dos::DeleteFoundFile(search, c.readOnly);
  EXPECT_EQ(deletion.error, c.expected);
  // A link does not count as read-only, whatever the row's mode. For a file it is the state at the
  // moment of deletion that counts, not the one listed.
  const bool readOnly = !c.listedAsLink && (c.mode == 0444 || c.swap == Swap::kMadeReadOnlyAfterTheStat ||
                                            c.swap == Swap::kReadOnlyFileRenamedInAfterTheStat);
  // This tells two refusals apart that share one error number: a read-only file kept at the
  // caller's wish sets it, while a link or directory found in the file's place does not.
  EXPECT_EQ(deletion.keptReadOnly, readOnly && c.readOnly == dos::ReadOnlyFile::kRefused);
  if (c.expected == 0 || deletion.keptReadOnly) {
    // After a late chmod the search's own stat still said 0644, so read-only can show here only if
    // the deletion passed its newer look on to the search.
    EXPECT_EQ((search.Attributes() & dos::kAttributeReadOnly) != 0, readOnly);
  }
  struct stat st;
  // The entry is gone exactly when success is expected. lstat is needed so that a link counts as
  // present by itself, whatever it points to.
  EXPECT_EQ(lstat(tree.HostPath("a.dat").c_str(), &st) == 0, c.expected != 0);
  EXPECT_EQ(tree.Read("target.txt").size(), 4u);
  EXPECT_EQ(tree.Read("other.txt").size(), 2u);
}

// The rows that put a link or a directory in place allow read-only files to be deleted, so their
// access denied can come only from the changed kind of entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoundFileDelete,
    ::testing::Values(
        FoundDeleteCase{"AFileWithItsStat", false, 0644, dos::ReadOnlyFile::kRefused, Swap::kNone, true, 0},
        FoundDeleteCase{"AFileWithoutAStat", false, 0644, dos::ReadOnlyFile::kRefused, Swap::kNone, false, 0},
        FoundDeleteCase{"ALinkGoesAsALink", true, 0644, dos::ReadOnlyFile::kRefused, Swap::kNone, true, 0},
        FoundDeleteCase{"ALinkPutInPlaceBeforeTheStat", false, 0644, dos::ReadOnlyFile::kDeleted,
                        Swap::kLinkBeforeTheStat, true, dos::kErrorAccessDenied},
        FoundDeleteCase{"ALinkPutInPlaceWithoutAStat", false, 0644, dos::ReadOnlyFile::kDeleted,
                        Swap::kLinkAfterTheListing, false, dos::kErrorAccessDenied},
        FoundDeleteCase{"ADirectoryPutInPlace", false, 0644, dos::ReadOnlyFile::kDeleted,
                        Swap::kDirectoryAfterTheListing, false, dos::kErrorAccessDenied},
        FoundDeleteCase{"AReadOnlyFileRefused", false, 0444, dos::ReadOnlyFile::kRefused, Swap::kNone, true,
                        dos::kErrorAccessDenied},
        FoundDeleteCase{"AReadOnlyFileAskedFor", false, 0444, dos::ReadOnlyFile::kDeleted, Swap::kNone, true, 0},
        FoundDeleteCase{"MadeReadOnlyAfterTheStat", false, 0644, dos::ReadOnlyFile::kRefused,
                        Swap::kMadeReadOnlyAfterTheStat, true, dos::kErrorAccessDenied},
        FoundDeleteCase{"AReadOnlyFileRenamedInAfterTheStat", false, 0644, dos::ReadOnlyFile::kRefused,
                        Swap::kReadOnlyFileRenamedInAfterTheStat, true, dos::kErrorAccessDenied},
        FoundDeleteCase{"MadeReadOnlyAfterTheStatAskedFor", false, 0644, dos::ReadOnlyFile::kDeleted,
                        Swap::kMadeReadOnlyAfterTheStat, true, 0}),
    [](const ::testing::TestParamInfo<FoundDeleteCase>& info) { return std::string(info.param.name); });

TEST_F(Files, DeletedFileLeavesTheSearch) {
  tree.File("a.txt").File("b.txt");
  StartInTree();
  ASSERT_EQ(dos::DeleteFile("A.TXT"), 0);
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("*.*"), 0);
  // The drive's root lists no dot entries, so the remaining file comes first and the search ends
  // right after it.
  EXPECT_EQ(search.Name(), "B.TXT");
  EXPECT_EQ(search.FindNext(), dos::kErrorNoMoreFiles);
}

TEST_F(Files, BinaryCopyInBlocks) {
  tree.TextFile("src.bin", std::string(10000, 'q'));
  StartInTree();
  dos::BinaryFile in, out;
  ASSERT_EQ(in.OpenForReading("SRC.BIN"), 0);
  ASSERT_EQ(out.Create("DST.BIN"), 0);
  char buffer[4096];
  std::size_t moved = 0, total = 0;
  // A block shorter than the buffer marks the end: 10000 bytes move as 4096, 4096 and 1808. A
  // length that is an exact multiple would take one more round that moves 0 bytes.
  do {
    ASSERT_EQ(in.Read(buffer, sizeof buffer, moved), 0);
    std::size_t written = 0;
    ASSERT_EQ(out.Write(buffer, moved, written), 0);
    EXPECT_EQ(written, moved);
    total += moved;
  } while (moved == sizeof buffer);
  EXPECT_EQ(total, 10000u);
  EXPECT_EQ(in.Close(), 0);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(tree.Read("dst.bin"), std::string(10000, 'q'));
}

TEST_F(Files, BinaryWritesNeverGoThroughALink) {
  tree.TextFile("target.bin", "keep").Link("link.bin", "target.bin");
  StartInTree();
  dos::BinaryFile file;
  EXPECT_EQ(file.OpenForWriting("LINK.BIN"), dos::kErrorAccessDenied);
  // Create must refuse as well, since emptying the file through the link would destroy the
  // target's content.
  EXPECT_EQ(file.Create("LINK.BIN"), dos::kErrorAccessDenied);
  EXPECT_EQ(tree.Read("target.bin"), "keep");
  // Opening for writing does not create a missing file; that is left to Create.
  EXPECT_EQ(file.OpenForWriting("NEW.BIN"), dos::kErrorFileNotFound);
}

// The space an ordinary user may still take (statvfs: available blocks of
// the fragment size), read between two readings of statvfs as other
// processes may write meanwhile.
void ExpectFreeSpaceOf(const std::string& hostDirectory) {
  struct statvfs before {}, after {};
  ASSERT_EQ(statvfs(hostDirectory.c_str(), &before), 0);
  const std::int64_t free = dos::FreeSpace();
  ASSERT_EQ(statvfs(hostDirectory.c_str(), &after), 0);
  // f_bavail leaves out the blocks kept back for the superuser, and it counts in units of
  // f_frsize, not f_bsize.
  const std::int64_t first = static_cast<std::int64_t>(before.f_bavail) * static_cast<std::int64_t>(before.f_frsize);
  const std::int64_t second = static_cast<std::int64_t>(after.f_bavail) * static_cast<std::int64_t>(after.f_frsize);
  // 16 << 20 is 16777216 bytes, 16 MiB of room on either side for what other processes write or
  // free between the readings.
  constexpr std::int64_t kSlack = 16 << 20;
  // Free space may grow or shrink between the two readings, so the smaller one sets the lower
  // bound and the larger one the upper.
  EXPECT_GE(free, std::min(first, second) - kSlack) << hostDirectory;
  EXPECT_LE(free, std::max(first, second) + kSlack) << hostDirectory;
}

TEST_F(Files, FreeSpaceOfTheCurrentDrive) {
  StartInTree();
  EXPECT_GT(dos::FreeSpace(), 0);
  ExpectFreeSpaceOf(tree.Root());
  // Drive D on another file system (shared memory) gives that one's.
  struct stat treeDevice {}, memoryDevice {};
  // A writable array, because mkdtemp puts the name it chose in place of the X characters.
  char shared[] = "/dev/shm/vt-free-XXXXXX";
  // mkdtemp comes last, so the directory is made only once the two file systems are known to
  // differ, and the early return leaves nothing to remove.
  if (stat(tree.Root().c_str(), &treeDevice) != 0 || stat("/dev/shm", &memoryDevice) != 0 ||
      treeDevice.st_dev == memoryDevice.st_dev || mkdtemp(shared) == nullptr) {
    return;
  }
  // FreeSpace takes no drive, so D must become the current one before it is asked.
  if (Start("C=" + tree.Root() + ";D=" + shared, tree.Root()) && dos::TryChangeDirectory("D:\\") == 0 &&
      dos::CurrentDirectory() == "D:\\") {
    ExpectFreeSpaceOf(shared);
  } else {
    ADD_FAILURE() << "drive D on " << shared;
  }
  rmdir(shared);
}

}  // namespace
