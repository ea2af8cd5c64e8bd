// A small directory tree in a temporary directory, for the tests.
#include "tests/support/fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vt_test {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("fixture: " + what + " " + path + ": " + std::strerror(errno));
}

// Makes each directory above the last slash, but not the last component: /tmp/x/a/b gives /tmp,
// /tmp/x and /tmp/x/a. The search starts at 1 because the leading slash would yield an empty name.
// EEXIST is the normal case for the upper levels.
void MakeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir", dir);
  }
}

// Gives the owner full access again so that the tree can be removed.
int RestorePermission(const char* path, const struct stat* st, int type, struct FTW*) {
  // FTW_PHYS reports links as FTW_SL, so they are passed over here; chmod would follow them and
  // change the target. FTW_DNR is a directory that could not be read.
  if (type == FTW_D || type == FTW_DNR || (type == FTW_F && !S_ISLNK(st->st_mode))) chmod(path, 0700);
  return 0;
}

// Removes entry `name` of the directory `fd` and all below it, each
// directory opened from the one above, so that a tree deeper than PATH_MAX
// goes too, and a link is removed, never followed. `fd` is given up for a
// descriptor of the same directory, reopened as ".." of the entry where it
// had to be entered: one descriptor at a time, however deep the tree and
// whatever the descriptor limit.
int RemoveEntry(int fd, const std::string& name) {
  struct stat st;
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fd;
  if (!S_ISDIR(st.st_mode)) {
    unlinkat(fd, name.c_str(), 0);
    return fd;
  }
  fchmodat(fd, name.c_str(), 0700, 0);
  int entered = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (entered < 0) {
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    return fd;
  }
  close(fd);
  std::vector<std::string> names;
  if (DIR* directory = fdopendir(dup(entered))) {
    while (const dirent* entry = readdir(directory)) {
      std::string entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    closedir(directory);
  }
  for (const std::string& entryName : names) {
    entered = RemoveEntry(entered, entryName);
    if (entered < 0) return -1;
  }
  const int parent = openat(entered, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(entered);
  if (parent >= 0) unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  return parent;
}

}  // namespace

FixtureTree::FixtureTree() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp writes the final name over the
  // X's, so it needs a writable, null-terminated copy.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vt-fixture-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Fail("mkdtemp", pattern);
  // The real path, so that the drive mapping and the working directory agree.
  char* real = realpath(buffer.data(), nullptr);
  // realpath allocates its result, which is copied before it is freed. If it fails, the name from
  // mkdtemp serves.
  root_ = real != nullptr ? real : buffer.data();
  std::free(real);
}

FixtureTree::~FixtureTree() {
  // Directories without permission are walked top-down first to open them.
  for (int pass = 0; pass < 3; ++pass) nftw(root_.c_str(), RestorePermission, 32, FTW_PHYS);
  chmod(root_.c_str(), 0700);
  const std::size_t slash = root_.rfind('/');
  const int parent = open(slash == 0 ? "/" : root_.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent >= 0) {
    if (const int left = RemoveEntry(parent, root_.substr(slash + 1)); left >= 0) close(left);
  }
}

const std::string& FixtureTree::Root() const { return root_; }

std::string FixtureTree::HostPath(std::string_view relative) const {
  if (relative.empty()) return root_;
  return root_ + "/" + std::string(relative);
}

// An existing directory is accepted and takes the new mode. A mode without write or search
// permission should be given after the contents are made, since an ordinary user can add nothing
// below it afterwards.
FixtureTree& FixtureTree::Directory(std::string_view relative, unsigned mode) {
  std::string path = HostPath(relative);
  MakeParents(path);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir", path);
  // The mode passed to mkdir is cut by the umask; chmod sets the exact bits.
  if (chmod(path.c_str(), mode) != 0) Fail("chmod", path);
  return *this;
}

FixtureTree& FixtureTree::File(std::string_view relative, std::int64_t size, unsigned mode) {
  std::string path = HostPath(relative);
  MakeParents(path);
  // An existing file is emptied first, so the ftruncate below leaves only zero bytes, whatever the
  // file held before.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("create", path);
  // Sparse, so large sizes cost nothing.
  if (ftruncate(fd, size) != 0) {
    close(fd);
    Fail("truncate", path);
  }
  close(fd);
  if (chmod(path.c_str(), mode) != 0) Fail("chmod", path);
  return *this;
}

FixtureTree& FixtureTree::TextFile(std::string_view relative, std::string_view content, unsigned mode) {
  std::string path = HostPath(relative);
  MakeParents(path);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("create", path);
  std::size_t done = 0;
  // write may take only part of the data, so the loop goes on from what is done. Empty content
  // skips it and leaves an empty file.
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) {
      close(fd);
      Fail("write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  if (chmod(path.c_str(), mode) != 0) Fail("chmod", path);
  return *this;
}

// Call this after the entry's contents are complete: writing to a file, or adding an entry to a
// directory, sets a new modification time.
FixtureTree& FixtureTree::Time(std::string_view relative, int year, int month, int day, int hour, int minute,
                               int second) {
  std::string path = HostPath(relative);
  struct tm local {};
  // struct tm counts years from 1900 and months from 0, so March 1995 is stored as 95 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // With -1 mktime works out for itself whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  time_t when = mktime(&local);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  // Access and modification time both get this value, and a link is stamped itself, not its
  // target.
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat", path);
  return *this;
}

FixtureTree& FixtureTree::DosAttributes(std::string_view relative, std::uint8_t bits) {
  std::string path = HostPath(relative);
  char value[8];
  // The mask keeps 0x02, 0x04 and 0x20: bits of 0x21 are written as "0x20", and 0 is written as
  // "0x0".
  std::snprintf(value, sizeof value, "0x%x", static_cast<unsigned>(bits & 0x26));
  if (lsetxattr(path.c_str(), "user.DOSATTRIB", value, std::strlen(value), 0) != 0) {
    // A read-only file takes user attributes only with write permission.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) Fail("lstat", path);
    chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
    // The result is kept until the old mode is back, so the permission is restored even when the
    // second try fails too.
    int result = lsetxattr(path.c_str(), "user.DOSATTRIB", value, std::strlen(value), 0);
    chmod(path.c_str(), st.st_mode & 07777);
    if (result != 0) Fail("setxattr", path);
  }
  return *this;
}

// The target is stored as given and need not exist; a relative one is resolved from the link's own
// directory. An entry already at this path makes the call throw.
FixtureTree& FixtureTree::Link(std::string_view relative, std::string_view target) {
  std::string path = HostPath(relative);
  MakeParents(path);
  if (symlink(std::string(target).c_str(), path.c_str()) != 0) Fail("symlink", path);
  return *this;
}

FixtureTree& FixtureTree::Mode(std::string_view relative, unsigned mode) {
  std::string path = HostPath(relative);
  if (chmod(path.c_str(), mode) != 0) Fail("chmod", path);
  return *this;
}

// lstat looks at the entry itself, so a link whose target is missing still exists.
bool FixtureTree::Exists(std::string_view relative) const {
  struct stat st;
  return lstat(HostPath(relative).c_str(), &st) == 0;
}

// A file that cannot be opened gives an empty string, just as an empty file does; use Exists to
// tell them apart.
std::string FixtureTree::Read(std::string_view relative) const {
  std::ifstream in(HostPath(relative), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace vt_test
