// A directory that a worker read ahead and that changed before the walk
// entered it: the walk lists it as it is then, never as the worker read it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/read_ahead_internal.h"
#include "platform/file_system/search.h"
#include "tests/platform_fs/drive_fixture.h"

namespace {

class ReadAheadFreshnessTest : public vt_test::DriveTest {
 protected:
  void TearDown() override {
    if (watch_ >= 0) close(watch_);
    unsetenv("VTHREADS");
    dos::StopReadAhead();
    DriveTest::TearDown();
  }
  // Watches the directory for a read of its entries (getdents reports an
  // access once it has copied them out).
  void WatchReadsOf(const std::string& directory) {
    watch_ = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(inotify_add_watch(watch_, directory.c_str(), IN_ACCESS | IN_ONLYDIR), 0);
  }
  // Waits for the first read of the watched directory itself; false when
  // none came in a minute (no worker read it at all).
  bool WaitForARead() {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      struct pollfd ready = {watch_, POLLIN, 0};
      if (poll(&ready, 1, 60'000) != 1) return false;
      const ssize_t n = read(watch_, buffer, sizeof buffer);
      if (n <= 0) return false;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if ((event->mask & IN_ACCESS) != 0 && event->len == 0) return true;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  }

 private:
  int watch_ = -1;
};

std::vector<std::string> Listed() {
  std::vector<std::string> names;
  dos::DirectorySearch search;
  for (int result = search.FindFirst("*.*"); result == dos::kErrorNone; result = search.FindNext())
    names.push_back(search.Name());
  return names;
}

// Both directories last changed long before they are read, so that the
// worker's table, and the listing that found the directory, are ones the
// walk could use; a file deleted after the worker's read changes it again.
TEST_F(ReadAheadFreshnessTest, ADirectoryChangedAfterAWorkerReadItIsReadAgainWhenEntered) {
  tree.File("sub/gone.txt").File("sub/kept.txt").Time("sub", 2001, 2, 3, 4, 5, 6).Time("", 2001, 2, 3, 4, 5, 6);
  setenv("VTHREADS", "2", 1);
  StartInTree();
  if (!dos::WorkersAllowed()) GTEST_SKIP() << "no worker threads here (descriptor limit)";
  WatchReadsOf(tree.HostPath("sub"));

  dos::ReadAheadSubdirectories([](const std::string&) { return true; }, false);
  ASSERT_TRUE(WaitForARead()) << "no worker read SUB";
  ASSERT_EQ(unlink(tree.HostPath("sub/gone.txt").c_str()), 0);

  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirstDirectoryAsLastSeen("SUB"), dos::kErrorNone);
  ASSERT_EQ(dos::ChangeIntoFoundDirectory(search), dos::kErrorNone);
  EXPECT_EQ(Listed(), (std::vector<std::string>{".", "..", "KEPT.TXT"}));
}

}  // namespace
