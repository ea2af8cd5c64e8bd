// The DOS view in a tree that others can write to: links put in a file's or a
// directory's place, even while a call runs, FIFOs, sockets and devices where
// a file is written, and paths longer than the host's PATH_MAX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system/attributes.h"
#include "platform/file_system/drives.h"
#include "platform/errors.h"
#include "platform/file_system/files.h"
#include "platform/processes/printer.h"
#include "platform/file_system/search.h"
#include "tests/platform_fs/drive_fixture.h"
#include "tests/support/descriptors.h"

namespace {

using vt_test::DriveTest;

class Hostile : public DriveTest {
 protected:
  // A tree outside the drive that a link in the drive leads to.
  vt_test::FixtureTree outside;

  mode_t ModeOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(lstat(hostPath.c_str(), &st), 0) << hostPath;
    return st.st_mode & 07777;
  }
};

// Exchanges two names of one directory as fast as it can, as another user
// would while a program of the suite runs as root.
class Swapper {
 public:
  Swapper(const std::string& directory, const char* first, const char* second)
      : directory_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    thread_ = std::thread([this, first, second] {
      while (!stop_) renameat2(directory_, first, directory_, second, RENAME_EXCHANGE);
    });
  }
  ~Swapper() {
    stop_ = true;
    thread_.join();
    close(directory_);
  }

 private:
  int directory_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(Hostile, ADirectorySwappedForALinkNeverLeadsAWalkOutOfTheDrive) {
  // SUB is a directory, SWAP a link to a directory outside; a thread
  // exchanges them while a walk, as the walker's, enters each directory its
  // search lists and changes, writes and deletes files there.
  outside.TextFile("f.txt", "outside\n", 0644).TextFile("g.txt", "outside\n", 0644);
  tree.TextFile("sub/f.txt", "inside\n").TextFile("sub/g.txt", "inside\n").Link("swap", outside.Root());
  StartInTree();
  const int inside = open(tree.HostPath("sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(inside, 0);
  int entered = 0;
  {
    Swapper swapper(tree.Root(), "sub", "swap");
    for (int i = 0; i < 3000; ++i) {
      dos::DirectorySearch search;
      for (int result = search.FindFirst("*.*"); result == dos::kErrorNone; result = search.FindNext()) {
        if (!search.IsDirectory() || search.IsLinkToDirectory()) continue;
        if (dos::ChangeIntoFoundDirectory(search) != dos::kErrorNone) continue;
        ++entered;
        dos::SetAttributes("F.TXT", i % 2 == 0 ? dos::kAttributeReadOnly | dos::kAttributeHidden : 0);
        dos::TextWriter writer;
        if (writer.Create("G.TXT") == dos::kErrorNone) {
          writer.WriteLine("written");
          writer.Close();
        }
        if (dos::DeleteFile("G.TXT") == dos::kErrorNone) {
          // Put back for the next round, in the directory itself.
          int fd = openat(inside, "g.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
          if (fd >= 0) close(fd);
        }
        ASSERT_EQ(dos::TryChangeDirectory(".."), dos::kErrorNone);
      }
    }
  }
  close(inside);
  EXPECT_GT(entered, 0);
  EXPECT_EQ(ModeOf(outside.HostPath("f.txt")), 0644u);
  char value[64];
  EXPECT_LT(getxattr(outside.HostPath("f.txt").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
  EXPECT_EQ(outside.Read("f.txt"), "outside\n");
  ASSERT_TRUE(outside.Exists("g.txt"));
  EXPECT_EQ(outside.Read("g.txt"), "outside\n");
}

TEST_F(Hostile, AFileSwappedForALinkNeverHasItsTargetChanged) {
  outside.TextFile("target.txt", "outside\n", 0644);
  tree.TextFile("f.txt", "inside\n").Link("swap", outside.HostPath("target.txt"));
  StartInTree();
  {
    Swapper swapper(tree.Root(), "f.txt", "swap");
    for (int i = 0; i < 3000; ++i) {
      dos::SetAttributes("C:\\F.TXT", i % 2 == 0 ? dos::kAttributeReadOnly | dos::kAttributeSystem : 0);
      dos::BinaryFile file;
      if (file.OpenForWriting("C:\\F.TXT") == dos::kErrorNone) {
        std::size_t moved = 0;
        file.Write("x", 1, moved);
        file.Close();
      }
    }
  }
  EXPECT_EQ(ModeOf(outside.HostPath("target.txt")), 0644u);
  char value[64];
  EXPECT_LT(getxattr(outside.HostPath("target.txt").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
  EXPECT_EQ(outside.Read("target.txt"), "outside\n");
}

// What a report (TextWriter) or a copy (BinaryFile) meets in its file's place.
struct PlaceCase {
  const char* name;
  const char* dosPath;
};

void PrintTo(const PlaceCase& row, std::ostream* out) { *out << row.name; }

class HostileCreate : public Hostile, public ::testing::WithParamInterface<PlaceCase> {
 protected:
  void SetUp() override {
    Hostile::SetUp();
    outside.TextFile("secret.txt", "secret\n", 0644);
    // A link to a file outside, a dangling link to a file outside that does
    // not exist yet (the listing does not show it), a FIFO without a reader,
    // a socket, a directory.
    tree.Link("out.txt", outside.HostPath("secret.txt")).Link("new.txt", outside.HostPath("new.txt"));
    tree.Directory("dir");
    ASSERT_EQ(mkfifo(tree.HostPath("fifo").c_str(), 0666), 0);
    socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = tree.HostPath("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A device (the null device) where root may make one.
    haveDevice_ = mknod(tree.HostPath("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    StartInTree();
  }
  void TearDown() override {
    close(socket_);
    Hostile::TearDown();
  }

  // The call, given ten seconds: an open that waits for a FIFO's reader is
  // released by opening the FIFO for reading, and fails the test.
  template <typename Call>
  int WithinTime(Call call) {
    auto pending = std::async(std::launch::async, call);
    if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return pending.get();
    int reader = open(tree.HostPath("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pending.wait();
    if (reader >= 0) close(reader);
    ADD_FAILURE() << "waited for a reader";
    return -1;
  }

  bool haveDevice_ = false;
  int socket_ = -1;
};

TEST_P(HostileCreate, IsRefusedWithAccessDeniedAndNothingOutsideChanges) {
  const std::string path = GetParam().dosPath;
  if (path == "C:\\DEVICE" && !haveDevice_) GTEST_SKIP() << "cannot make a device here";
  EXPECT_EQ(WithinTime([&] {
              dos::TextWriter writer;
              int error = writer.Create(path);
              if (error == dos::kErrorNone) writer.WriteLine("report");
              writer.Close();
              return error;
            }),
            dos::kErrorAccessDenied);
  EXPECT_EQ(WithinTime([&] {
              dos::BinaryFile file;
              int error = file.Create(path);
              file.Close();
              return error;
            }),
            dos::kErrorAccessDenied);
  // Reading refuses what is not a regular file too, and never waits.
  if (path != "C:\\OUT.TXT" && path != "C:\\NEW.TXT") {
    dos::TextReader reader;
    EXPECT_EQ(WithinTime([&] { return reader.Open(path); }), dos::kErrorAccessDenied);
  }
  EXPECT_EQ(outside.Read("secret.txt"), "secret\n");
  EXPECT_FALSE(outside.Exists("new.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, HostileCreate,
    ::testing::Values(PlaceCase{"LinkToAFile", "C:\\OUT.TXT"}, PlaceCase{"DanglingLink", "C:\\NEW.TXT"},
                      PlaceCase{"Fifo", "C:\\FIFO"}, PlaceCase{"Socket", "C:\\SOCKET"},
                      PlaceCase{"Device", "C:\\DEVICE"}, PlaceCase{"Directory", "C:\\DIR"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(Hostile, ALinkIsReadAsTheListingShowsIt) {
  // Reading through a link that the listing shows is reading what the user
  // chose; only writing never goes through one.
  outside.TextFile("config.cfg", "MONO=YES\n");
  tree.Link("link.cfg", outside.HostPath("config.cfg"));
  StartInTree();
  dos::TextReader reader;
  ASSERT_EQ(reader.Open("C:\\LINK.CFG"), dos::kErrorNone);
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), dos::kErrorNone);
  EXPECT_EQ(line, "MONO=YES");
}

TEST_F(Hostile, ThePrinterFileIsNeverALink) {
  outside.TextFile("secret.txt", "secret\n");
  tree.Link("lpt1", outside.HostPath("secret.txt")).Link("lpt2", outside.HostPath("new.txt"));
  for (const char* name : {"lpt1", "lpt2"}) {
    setenv("VPRINTER", tree.HostPath(name).c_str(), 1);
    EXPECT_EQ(dos::PrinterWriteLine("page"), dos::kErrorAccessDenied) << name;
    EXPECT_EQ(dos::PrinterClose(), dos::kErrorNone);
  }
  EXPECT_EQ(outside.Read("secret.txt"), "secret\n");
  EXPECT_FALSE(outside.Exists("new.txt"));
  // A plain file and a device are printers.
  for (const std::string& printer : {tree.HostPath("printed.txt"), std::string("/dev/null")}) {
    setenv("VPRINTER", printer.c_str(), 1);
    EXPECT_EQ(dos::PrinterWriteLine("page"), dos::kErrorNone) << printer;
    EXPECT_EQ(dos::PrinterClose(), dos::kErrorNone);
  }
  unsetenv("VPRINTER");
  EXPECT_EQ(tree.Read("printed.txt"), "page\r\n");
}

TEST_F(Hostile, AFileIsCreatedAndReadInADirectoryLongerThanPathMax) {
  // Forty-five levels of 100-byte names: over 4,500 bytes of host path, each
  // level made relative to the one above.
  const std::string name(100, 'a');
  std::string dosPath = "C:";
  int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < 45; ++level) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    dosPath += "\\AAAAAA~1";
  }
  StartInTree();
  const std::string report = dosPath + "\\REPORT.TXT";
  {
    dos::TextWriter writer;
    ASSERT_EQ(writer.Create(report), dos::kErrorNone);
    EXPECT_EQ(writer.WriteLine("found"), dos::kErrorNone);
    EXPECT_EQ(writer.Close(), dos::kErrorNone);
  }
  struct stat st {};
  EXPECT_EQ(fstatat(fd, "report.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(st.st_size, 6);
  dos::TextReader reader;
  ASSERT_EQ(reader.Open(report), dos::kErrorNone);
  std::string line;
  EXPECT_EQ(reader.ReadLine(line), dos::kErrorNone);
  EXPECT_EQ(line, "found");
  reader.Close();
  EXPECT_EQ(dos::SetAttributes(report, dos::kAttributeHidden), dos::kErrorNone);
  std::uint8_t attributes = 0;
  EXPECT_EQ(dos::GetAttributes(report, attributes), dos::kErrorNone);
  EXPECT_EQ(attributes, dos::kAttributeHidden);
  EXPECT_EQ(dos::DeleteFile(report), dos::kErrorNone);
  EXPECT_NE(fstatat(fd, "report.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
  close(fd);
}

TEST_F(Hostile, AnOwnerWhoMayNotReadAFileStillSetsItsAttributes) {
  // The entry is then held by an O_PATH descriptor and changed through it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  tree.File("f.txt", 0, 0200);
  ASSERT_EQ(chown(tree.HostPath("f.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  StartInTree();
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    bool done = dos::SetAttributes("C:\\F.TXT", dos::kAttributeHidden) == dos::kErrorNone &&
                dos::SetAttributes("C:\\F.TXT", dos::kAttributeReadOnly | dos::kAttributeHidden) == dos::kErrorNone;
    _exit(done ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ModeOf(tree.HostPath("f.txt")), 0u);
  char value[64] = {};
  EXPECT_EQ(getxattr(tree.HostPath("f.txt").c_str(), "user.DOSATTRIB", value, sizeof value - 1), 3);
  EXPECT_STREQ(value, "0x2");
}

TEST_F(Hostile, DirectoriesNoLongerNeededOpenAreClosedWhenDescriptorsRunOut) {
  tree.Directory("d/d/d/d");
  StartInTree();
  // The same calls once with descriptors to spare: the sanitizer build's
  // type checks then know every type and need no descriptor of their own.
  for (const char* change : {"D", "D", "D", "D", "C:\\D"}) EXPECT_EQ(dos::TryChangeDirectory(change), dos::kErrorNone);
  {
    dos::DirectorySearch warm;
    EXPECT_EQ(warm.FindFirst("D", dos::kAttributeDirectory), dos::kErrorNone);
  }
  ASSERT_EQ(dos::TryChangeDirectory("C:\\"), dos::kErrorNone);
  vt_test::UsedUpDescriptors used(1);
  if (!used.Unavailable().empty()) GTEST_SKIP() << used.Unavailable();
  // One descriptor left: C:\D takes it, and C:\D\D has none, as its parent
  // is the only directory held open and is needed to open it.
  EXPECT_EQ(dos::TryChangeDirectory("D"), dos::kErrorNone);
  EXPECT_EQ(dos::TryChangeDirectory("D"), dos::kErrorTooManyOpenFiles);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\D");
  // With one more, the walk goes down any depth: C:\D is closed to open
  // C:\D\D\D, and opened again when the walk comes back to it.
  used.Free();
  EXPECT_EQ(dos::TryChangeDirectory("D"), dos::kErrorNone);
  EXPECT_EQ(dos::TryChangeDirectory("D"), dos::kErrorNone);
  EXPECT_EQ(dos::TryChangeDirectory("D"), dos::kErrorNone);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\D\\D\\D\\D");
  EXPECT_EQ(dos::TryChangeDirectory("C:\\D"), dos::kErrorNone);
  dos::DirectorySearch search;
  EXPECT_EQ(search.FindFirst("D", dos::kAttributeDirectory), dos::kErrorNone);
  EXPECT_EQ(search.Name(), "D");
}

}  // namespace
