// The details of a large directory's files fetched ahead of its search by a
// worker: the search shows what its own stat would, and never a fetch that a
// change of ours has made stale.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/details_ahead.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/read_ahead_internal.h"
#include "platform/file_system/tables_internal.h"
#include "platform/file_system/search.h"
#include "tests/platform_fs/drive_fixture.h"

namespace {

using vt_test::DriveTest;

class DetailsAheadTest : public DriveTest {
 protected:
  void TearDown() override {
    unsetenv("VTHREADS");
    dos::StopReadAhead();
    DriveTest::TearDown();
  }
  // `count` files, sizes, dates and attributes varied, with links to files,
  // a link to a directory and subdirectories among them.
  void BuildDirectory(int count) {
    for (int k = 0; k < count; ++k) {
      const std::string name = "dir/file" + std::to_string(k) + (k % 5 == 0 ? ".txt" : ".dat");
      tree.File(name, k * 37 % 1000, k % 7 == 0 ? 0444 : 0644);
      tree.Time(name, 1985 + k % 40, 1 + k % 12, 1 + k % 28, k % 24, k % 60, k % 60);
      if (k % 11 == 0) tree.DosAttributes(name, k % 2 == 0 ? 0x22 : 0x24);
    }
    tree.File("elsewhere/target.txt", 77).Directory("elsewhere/inside").Directory("dir/sub");
    tree.Link("dir/tofile.txt", tree.HostPath("elsewhere/target.txt")).Link("dir/todir", tree.HostPath("elsewhere/inside"));
    tree.File("dir/Readme.txt", 5).File("dir/README.TXT", 6).File("dir/.hidden", 9);
  }
  // The directory's table as a search would read it, with its descriptor.
  std::shared_ptr<const dos::NameTable> ReadDirectory(int& fd) {
    fd = open(tree.HostPath("dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return nullptr;
    return dos::ReadTableFrom(fd, st, false);
  }
};

struct Shown {
  std::string name;
  std::uint8_t attributes;
  std::int64_t size;
  dos::DateTime time;
};

std::vector<Shown> ListDetails(bool ahead) {
  std::vector<Shown> shown;
  dos::DirectorySearch search;
  int result = search.FindFirst("*.*", dos::kAttributeAll);
  if (ahead) search.FetchDetailsAhead();
  for (; result == dos::kErrorNone; result = search.FindNext())
    shown.push_back(Shown{search.Name(), search.Attributes(), search.Size(), search.ModificationTime()});
  return shown;
}

TEST_F(DetailsAheadTest, TheSearchShowsWhatItsOwnStatWouldShow) {
  BuildDirectory(600);
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("DIR"), dos::kErrorNone);
  const std::vector<Shown> alone = ListDetails(false);
  const std::vector<Shown> ahead = ListDetails(true);
  ASSERT_EQ(ahead.size(), alone.size());
  ASSERT_GT(alone.size(), 600u);
  for (std::size_t k = 0; k < alone.size(); ++k) {
    SCOPED_TRACE(alone[k].name);
    EXPECT_EQ(ahead[k].name, alone[k].name);
    EXPECT_EQ(ahead[k].attributes, alone[k].attributes);
    EXPECT_EQ(ahead[k].size, alone[k].size);
    EXPECT_EQ(ahead[k].time.year, alone[k].time.year);
    EXPECT_EQ(ahead[k].time.month, alone[k].time.month);
    EXPECT_EQ(ahead[k].time.day, alone[k].time.day);
    EXPECT_EQ(ahead[k].time.hour, alone[k].time.hour);
    EXPECT_EQ(ahead[k].time.minute, alone[k].time.minute);
    EXPECT_EQ(ahead[k].time.second, alone[k].time.second);
  }
}

// A worker costs more than the stats of a few files: only from 256 files on
// (directories not counted), and never with VTHREADS=1.
TEST_F(DetailsAheadTest, AWorkerOnlyForEnoughFilesAndWhereWorkersMayRun) {
  struct Row {
    int files;
    const char* threads;
    bool worker;
  };
  for (const Row& row : {Row{255, "4", false}, Row{256, "4", true}, Row{256, "1", false}, Row{600, "1", false}}) {
    SCOPED_TRACE(std::to_string(row.files) + " files, VTHREADS=" + row.threads);
    vt_test::FixtureTree own;
    for (int k = 0; k < row.files; ++k) own.File("dir/f" + std::to_string(k));
    own.Directory("dir/sub1").Directory("dir/sub2");
    setenv("VTHREADS", row.threads, 1);
    dos::StopReadAhead();
    const int fd = open(own.HostPath("dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    std::shared_ptr<const dos::NameTable> table = dos::ReadTableFrom(fd, st, false);
    ASSERT_TRUE(table);
    EXPECT_EQ(dos::DetailsAhead::Start(fd, table, 0) != nullptr, row.worker);
    // Counted from where the search is.
    if (row.worker) {
      EXPECT_EQ(dos::DetailsAhead::Start(fd, table, 1), nullptr);
    }
    close(fd);
  }
}

// What the worker fetched before a change of ours (a file written, a
// directory changed) is not taken: the search asks for itself.
TEST_F(DetailsAheadTest, AFetchFromBeforeAChangeOfOursIsNotTaken) {
  BuildDirectory(300);
  setenv("VTHREADS", "4", 1);
  dos::StopReadAhead();
  for (void (*change)() : {&dos::EntriesChanged, &dos::DirectoriesChanged}) {
    int fd = -1;
    std::shared_ptr<const dos::NameTable> table = ReadDirectory(fd);
    ASSERT_TRUE(table);
    std::unique_ptr<dos::DetailsAhead> ahead = dos::DetailsAhead::Start(fd, table, 0);
    ASSERT_TRUE(ahead);
    std::size_t file = 0;
    while (table->entries[file].isDirectory) ++file;
    ahead->Reached(file);
    dos::FetchedDetails fetched;
    // The worker gets there; then the change.
    while (!ahead->Take(file, fetched)) std::this_thread::yield();
    struct stat st;
    ASSERT_EQ(fstatat(fd, table->entries[file].hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(fetched.st.st_size, st.st_size);
    EXPECT_EQ(fetched.st.st_ino, st.st_ino);
    change();
    EXPECT_FALSE(ahead->Take(file, fetched));
    ahead.reset();
    close(fd);
  }
}

// The hidden, system and archive bits a deleted file's line shows, as the
// worker read them: they stand after our deletion of another name, which
// changes no file's stored bits, and after nothing else of ours (the stat
// stands after no change of ours at all).
TEST_F(DetailsAheadTest, StoredBitsStandAfterADeletionOfAnotherNameAlone) {
  struct Row {
    const char* change;
    void (*make)();
    bool bitsStand;
  };
  BuildDirectory(300);
  setenv("VTHREADS", "4", 1);
  dos::StopReadAhead();
  for (const Row& row : {Row{"a name deleted", &dos::NameDeleted, true},
                         Row{"an entry changed", &dos::EntriesChanged, false},
                         Row{"a directory changed", &dos::DirectoriesChanged, false}}) {
    SCOPED_TRACE(row.change);
    int fd = -1;
    std::shared_ptr<const dos::NameTable> table = ReadDirectory(fd);
    ASSERT_TRUE(table);
    std::unique_ptr<dos::DetailsAhead> ahead = dos::DetailsAhead::Start(fd, table, 0);
    ASSERT_TRUE(ahead);
    // file0.txt: hidden and archive stored, read-only by its mode.
    std::size_t file = 0;
    while (table->entries[file].hostName != "file0.txt") ++file;
    ahead->Reached(file);
    dos::FetchedDetails fetched;
    while (!ahead->Take(file, fetched)) std::this_thread::yield();
    EXPECT_EQ(fetched.attributes, dos::kAttributeHidden | dos::kAttributeArchive | dos::kAttributeReadOnly);
    std::uint8_t bits = 0;
    ASSERT_TRUE(ahead->TakeStoredBits(file, bits));
    // Read-only is no stored bit: the deletion's look gives it.
    EXPECT_EQ(bits, dos::kAttributeHidden | dos::kAttributeArchive);
    row.make();
    EXPECT_FALSE(ahead->Take(file, fetched));
    bits = 0;
    EXPECT_EQ(ahead->TakeStoredBits(file, bits), row.bitsStand);
    if (row.bitsStand) {
      EXPECT_EQ(bits, dos::kAttributeHidden | dos::kAttributeArchive);
    }
    ahead.reset();
    close(fd);
  }
}

// The search passes the worker by (it fetched those entries itself): the
// worker goes on from where the search is, and what it fetches there is
// taken.
TEST_F(DetailsAheadTest, TheWorkerGoesOnFromWhereTheSearchIs) {
  BuildDirectory(2000);
  setenv("VTHREADS", "4", 1);
  dos::StopReadAhead();
  int fd = -1;
  std::shared_ptr<const dos::NameTable> table = ReadDirectory(fd);
  ASSERT_TRUE(table);
  std::unique_ptr<dos::DetailsAhead> ahead = dos::DetailsAhead::Start(fd, table, 0);
  ASSERT_TRUE(ahead);
  std::size_t last = table->entries.size() - 1;
  while (table->entries[last].isDirectory) --last;
  ahead->Reached(last);
  dos::FetchedDetails fetched;
  while (!ahead->Take(last, fetched)) std::this_thread::yield();
  // The last file is the link to a file: what it leads to, as the
  // search's own stat shows it.
  ASSERT_TRUE(table->entries[last].isLink);
  struct stat st;
  ASSERT_EQ(fstatat(fd, table->entries[last].hostName.c_str(), &st, 0), 0);
  EXPECT_EQ(fetched.st.st_ino, st.st_ino);
  EXPECT_EQ(fetched.st.st_size, 77);
  ahead.reset();
  close(fd);
}

}  // namespace
