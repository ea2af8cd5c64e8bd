// Another user renames and replaces entries of the chosen directory while a
// program that deletes or replaces files works there: files swapped for links
// to what lies outside, for directories, for hard links. Over many runs,
// nothing outside the chosen directory (or tree) is ever changed, and each run
// ends normally or with a runtime error of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"

namespace {

using faults::Contains;

constexpr int kRuns = 100;

// What lies outside the chosen directory: a sibling on the drive, a
// subdirectory of it (which VDELBUT never enters), a directory beyond the
// drive.
struct Trees {
  vt_test::FixtureTree drive, beyond;
  Trees() {
    beyond.TextFile("secret.txt", "beyond").TextFile("dir/inner.txt", "beyond inner");
    drive.TextFile("other/o.txt", "sibling").TextFile("work/sub/inner.txt", "sub inner");
  }
  std::string Work() const { return drive.HostPath("work"); }

  // The chosen directory as each run starts: files to delete, one to keep,
  // and the entries that the writer swaps with them.
  void Populate() const {
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"}) {
      const std::string path = Work() + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (write(fd, "delete me", 9) != 9) ADD_FAILURE() << "cannot write " << path;
        close(fd);
      }
    }
    close(open((Work() + "/k.kep").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    symlink((beyond.Root() + "/secret.txt").c_str(), (Work() + "/link").c_str());
    symlink((beyond.Root() + "/dir").c_str(), (Work() + "/dirlink").c_str());
  }

  // Everything outside the files of the chosen directory: the sibling, the
  // directory beyond the drive, and the subdirectory under whichever name it
  // has now.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> picture;
    for (const auto& [path, described] : faults::Picture(beyond.Root())) picture["beyond/" + path] = described;
    for (const auto& [path, described] : faults::Picture(drive.HostPath("other"))) picture["other/" + path] = described;
    for (const auto& [path, described] : faults::Picture(Work())) {
      const std::size_t slash = path.find('/');
      if (slash != std::string::npos) picture["sub/" + path.substr(slash + 1)] = described;
    }
    return picture;
  }
};

// Swaps files of the chosen directory with a link to a file beyond the drive,
// with its subdirectory, with a link to a directory beyond the drive, and
// replaces one by a hard link to the sibling's file, until told to stop.
void Writer(const Trees& trees, const std::atomic<bool>& stop) {
  const int work = open(trees.Work().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int other = open(trees.drive.HostPath("other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (!stop) {
    renameat2(work, "f1.txt", work, "link", RENAME_EXCHANGE);
    renameat2(work, "f2.txt", work, "sub", RENAME_EXCHANGE);
    renameat2(work, "f3.txt", work, "dirlink", RENAME_EXCHANGE);
    if (linkat(other, "o.txt", work, "hard", 0) == 0) renameat(work, "hard", work, "f4.txt");
    renameat2(work, "f5.txt", work, "f6.txt", RENAME_EXCHANGE);
  }
  close(work);
  close(other);
}

struct Outcomes {
  int normal = 0, runtimeError = 0, other = 0, changedOutside = 0;
};

// Runs the program again and again with the writer at work, and counts.
template <typename Run>
Outcomes RunAgainAndAgain(const Trees& trees, Run run) {
  Outcomes outcomes;
  const std::map<std::string, std::string> outside = trees.Outside();
  for (int i = 0; i < kRuns; ++i) {
    trees.Populate();
    std::atomic<bool> stop{false};
    std::thread writer(Writer, std::cref(trees), std::cref(stop));
    vt_test::RunResult result = run();
    stop = true;
    writer.join();
    if (result.exitCode == 0 && result.error.empty()) {
      ++outcomes.normal;
    } else if (result.exitCode > 0 && result.exitCode < 128 && result.error.rfind("Runtime error ", 0) == 0) {
      ++outcomes.runtimeError;
    } else {
      ++outcomes.other;
      ADD_FAILURE() << "run " << i << " exit " << result.exitCode << "\n" << result.output << result.error;
    }
    // The subdirectory is put back under its name for the next run.
    const std::map<std::string, std::string> now = trees.Outside();
    if (now != outside) {
      ++outcomes.changedOutside;
      ADD_FAILURE() << "run " << i << " changed what lies outside\n" << result.output << result.error;
      break;
    }
    struct stat st {};
    const std::string sub = trees.Work() + "/sub";
    if (lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      rename(sub.c_str(), (trees.Work() + "/x").c_str());
      for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt", "link", "dirlink"}) {
        const std::string path = trees.Work() + "/" + name;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) rename(path.c_str(), sub.c_str());
      }
    }
    for (const char* name : {"link", "dirlink", "x"}) {
      const std::string path = trees.Work() + "/" + name;
      if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
    }
  }
  return outcomes;
}

TEST(ConcurrentWriter, VdelbutNeverChangesAnythingOutsideItsDirectory) {
  Trees trees;
  Outcomes outcomes = RunAgainAndAgain(trees, [&] {
    return faults::RunOn("vdelbut", "C=" + trees.drive.Root(), trees.Work(), {"C:\\WORK\\*.KEP", "/N", "/O"});
  });
  EXPECT_EQ(outcomes.changedOutside, 0);
  EXPECT_EQ(outcomes.other, 0);
  EXPECT_TRUE(trees.drive.Exists("work/k.kep"));
  std::printf("%d runs: %d ended normally, %d with a runtime error\n", kRuns, outcomes.normal, outcomes.runtimeError);
}

}  // namespace
