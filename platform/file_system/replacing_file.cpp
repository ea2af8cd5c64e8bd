// The new file beside a target that takes its place once complete.
#include "platform/file_system/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system/attributes.h"
#include "platform/file_system/attributes_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/replace.h"
#include "platform/file_system/search.h"
#include "platform/processes/process.h"

namespace dos {

namespace {

// Every replacement's new file, whoever makes it, has a name of one exact
// form while it has one: this prefix, the number of the process that made
// it, a dash and 16 lower-case hexadecimal digits drawn at random. The DOS
// view lists no name of that form, and only such names: `.vrep~notes` is a
// file like any other. The random part is what no other user can foresee,
// so none can take the names a run will use before it does.
constexpr char kReservedPrefix[] = ".vrep~";
constexpr std::size_t kRandomDigits = 16;
// A name taken meanwhile is another draw; a user who cannot foresee the names
// takes one by chance once in 2^64 draws, so a few more settle it.
constexpr int kNameAttempts = 16;

// Whether the new content is on the disk before it takes the target's name:
// not. The swap gives the old content or the new, never a mix, against every
// failure but a power loss, which is what writing in place (what DOS did,
// and what cp does) gives; a sync before it cost VREP 1.7 to 1.8 times the
// time of cp for 1 GiB and 2.4 to 4.6 times the floor for 2,000 small files
// (docs/platform.md), and SETUP's small file gains nothing that VREP's large
// ones do not. The benchmark builds the other choice to measure it again.
#ifdef VT_REPLACE_FDATASYNC
constexpr bool kSyncBeforeSwap = true;
#else
constexpr bool kSyncBeforeSwap = false;
#endif

// The new file of the one replacement in progress, for the ways out that run
// no destructors (a signal, exit): its directory and its name.
volatile sig_atomic_t pendingDirectory = -1;
char pendingName[NAME_MAX + 1];

// A new reserved name, or false when the system gave no random bytes.
bool NextReservedName(char (&name)[64]) {
  std::uint64_t random = 0;
  for (std::size_t got = 0; got < sizeof random;) {
    ssize_t n = getrandom(reinterpret_cast<char*>(&random) + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  std::snprintf(name, sizeof name, "%s%ld-%016llx", kReservedPrefix, static_cast<long>(getpid()),
                static_cast<unsigned long long>(random));
  return true;
}

// The process number a reserved name carries, 0 when the name is not of the
// reserved form (prefix, 1 to 10 digits, a dash, 16 lower-case hexadecimal
// digits, nothing more).
long ProcessOfReservedName(const char* name) {
  if (std::strncmp(name, kReservedPrefix, sizeof kReservedPrefix - 1) != 0) return 0;
  const char* at = name + sizeof kReservedPrefix - 1;
  long process = 0;
  const char* digits = at;
  while (*at >= '0' && *at <= '9' && at - digits < 10) process = process * 10 + (*at++ - '0');
  if (at == digits || *at != '-') return 0;
  const char* random = ++at;
  while ((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f')) ++at;
  if (static_cast<std::size_t>(at - random) != kRandomDigits || *at != '\0') return 0;
  return process;
}

// What the kernel itself drops when a file is written (a file's
// capabilities), and what stands for content that is no longer there
// (integrity measurements): never carried to new content.
bool IsKeptForNewContent(std::string_view name) {
  return name != "security.capability" && name != "security.ima" && name != "security.evm";
}

// The target's extended attributes, read through its descriptor's path
// (which names exactly that file, /proc needed) or, without /proc, through
// its host path without following a link.
class TargetAttributes {
 public:
  TargetAttributes(int fd, const std::string& hostPath) : path_(DescriptorPath(fd)) {
    if (access(path_.c_str(), F_OK) != 0 && errno == ENOENT) {
      path_ = hostPath;
      follow_ = false;
    }
  }

  // The names, or false when they cannot be read.
  bool Names(std::vector<std::string>& names) const {
    std::vector<char> list;
    for (int attempt = 0; attempt < 8; ++attempt) {
      ssize_t size = follow_ ? listxattr(path_.c_str(), nullptr, 0) : llistxattr(path_.c_str(), nullptr, 0);
      if (size < 0) return errno == ENOTSUP;
      list.resize(static_cast<std::size_t>(size) + 1);
      ssize_t n = follow_ ? listxattr(path_.c_str(), list.data(), list.size())
                          : llistxattr(path_.c_str(), list.data(), list.size());
      if (n < 0 && errno == ERANGE) continue;
      if (n < 0) return errno == ENOTSUP;
      for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(std::move(name));
      }
      return true;
    }
    return false;
  }

  // The value as stored; false when it has gone meanwhile or cannot be read.
  bool Value(const std::string& name, std::string& value) const {
    for (int attempt = 0; attempt < 8; ++attempt) {
      ssize_t size = follow_ ? getxattr(path_.c_str(), name.c_str(), nullptr, 0)
                             : lgetxattr(path_.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) return false;
      value.resize(static_cast<std::size_t>(size));
      ssize_t n = follow_ ? getxattr(path_.c_str(), name.c_str(), value.data(), value.size())
                          : lgetxattr(path_.c_str(), name.c_str(), value.data(), value.size());
      if (n < 0 && errno == ERANGE) continue;
      if (n < 0) return false;
      value.resize(static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

 private:
  std::string path_;
  bool follow_ = true;
};

}  // namespace

bool IsReplaceTemporaryName(const char* hostName) { return ProcessOfReservedName(hostName) > 0; }

namespace internal {

// A named new file is made and held, or renamed into place, with the
// ending signals held (EndingSignalsHeld): between two of them, never in the
// middle.

bool MayReplace(int targetFd, const struct stat& target, bool overrideReadOnly) {
  const bool readOnly = (target.st_mode & 0222) == 0;
  if (readOnly && !overrideReadOnly) return false;
  static const uid_t user = geteuid();
  if (user != 0 && target.st_uid != user) return false;
  if (faccessat(targetFd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
  return readOnly && target.st_uid == user;
}

ReplacingFile::~ReplacingFile() { Discard(); }

int ReplacingFile::Create(int directoryFd, mode_t mode) {
  Discard();
  directoryFd_ = directoryFd;
  fd_ = openat(directoryFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ >= 0) return 0;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  // No unnamed files here: a reserved name, which every way out of the
  // program removes until it takes the target's place.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    EndingSignalsHeld held;
    if (!NextReservedName(name_)) return errno != 0 ? errno : EAGAIN;
    fd_ = openat(directoryFd_, name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      named_ = true;
      HoldPendingNewFile(directoryFd_, name_);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  return errno;
}

int ReplacingFile::TakeOwner(const struct stat& target) {
  struct stat created;
  if (fstat(fd_, &created) != 0) return errno;
  if (created.st_uid == target.st_uid && created.st_gid == target.st_gid) return 0;
  return fchown(fd_, target.st_uid, target.st_gid) == 0 ? 0 : errno;
}

int ReplacingFile::KeepMetadata(int targetFd, const std::string& hostPath, const struct stat& target,
                                std::optional<std::uint8_t> attributes) {
  const TargetAttributes source(targetFd, hostPath);
  std::vector<std::string> names;
  if (!source.Names(names)) return errno != 0 ? errno : EIO;
  std::string value;
  for (const std::string& name : names) {
    if (!IsKeptForNewContent(name) || (attributes && name == kXattrName)) continue;
    if (!source.Value(name, value)) continue;  // gone since the listing
    if (fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    // A security label that the user may not set is left to the system's
    // default for a new file; everything else (an access control list above
    // all: without it the group bits, which stand for its mask, could give
    // the group more than it had) must be kept, or the file is not replaced.
    if (name.rfind("security.", 0) == 0) continue;
    return errno;
  }
  mode_t mode = target.st_mode & 07777;
  if (attributes) {
    // What the file system cannot keep of hidden, system and archive is left.
    std::string stored = EncodeDosAttrib(*attributes);
    fsetxattr(fd_, kXattrName, stored.data(), stored.size(), 0);
    mode = ModeWithReadOnly(mode, (*attributes & kAttributeReadOnly) != 0);
  }
  // Last, since a change of owner clears the set-user-ID bits and a
  // read-only mode would refuse the attributes; a list's entries follow the
  // mode.
  return fchmod(fd_, mode) == 0 ? 0 : errno;
}

int ReplacingFile::LinkUnderReservedName() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!NextReservedName(name_)) return errno != 0 ? errno : EAGAIN;
    // AT_EMPTY_PATH needs a privilege (root has it); linking by the
    // descriptor's path needs /proc.
    static const bool privileged = geteuid() == 0;
    int result = privileged ? linkat(fd_, "", directoryFd_, name_, AT_EMPTY_PATH) : -1;
    if (result != 0 && (!privileged || errno == ENOENT)) {
      result = linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), directoryFd_, name_, AT_SYMLINK_FOLLOW);
    }
    if (result == 0) {
      named_ = true;
      HoldPendingNewFile(directoryFd_, name_);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int ReplacingFile::PutInPlace(const std::string& targetName, const struct stat* expected) {
  if (fd_ < 0) return EBADF;
  if (kSyncBeforeSwap && fdatasync(fd_) != 0) return errno;
  EndingSignalsHeld held;
  if (!named_) {
    if (int error = LinkUnderReservedName(); error != 0) return error;
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) return errno;
  auto done = [this] {
    named_ = false;
    ReleasePendingNewFile();
    return 0;
  };
  if (expected == nullptr) {
    // A name that is to be new: taken by nobody meanwhile.
    if (renameat2(directoryFd_, name_, directoryFd_, targetName.c_str(), RENAME_NOREPLACE) == 0) return done();
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (linkat(directoryFd_, name_, directoryFd_, targetName.c_str(), 0) != 0) return errno;
    unlinkat(directoryFd_, name_, 0);
    return done();
  }
  // An exchange gives the target's name the new file in one step and the
  // old file the reserved name, where it can be checked to be the file that
  // was checked before it is removed. A rename over the old file would do
  // the same without the check, and on ext4 it would also write the new
  // data out at once, which then holds up the removal of the old data: the
  // exchange lets the new data be written back as any other.
  if (renameat2(directoryFd_, name_, directoryFd_, targetName.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat old;
    if (fstatat(directoryFd_, name_, &old, AT_SYMLINK_NOFOLLOW) == 0 && old.st_dev == expected->st_dev &&
        old.st_ino == expected->st_ino) {
      unlinkat(directoryFd_, name_, 0);
      return done();
    }
    // Another entry was put under the target's name meanwhile: it gets its
    // name back, and the new file is removed.
    if (renameat2(directoryFd_, name_, directoryFd_, targetName.c_str(), RENAME_EXCHANGE) != 0) {
      // Then that entry keeps the reserved name rather than be removed.
      named_ = false;
      ReleasePendingNewFile();
    }
    return EBUSY;
  }
  if (errno == ENOENT) return EBUSY;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // No exchange on this file system (vfat): a rename, after the check.
  struct stat now;
  if (fstatat(directoryFd_, targetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return EBUSY;
  if (now.st_dev != expected->st_dev || now.st_ino != expected->st_ino) return EBUSY;
  if (renameat(directoryFd_, name_, directoryFd_, targetName.c_str()) != 0) return errno;
  return done();
}

void ReplacingFile::Discard() {
  if (fd_ < 0 && !named_) return;
  EndingSignalsHeld held;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (named_) {
    unlinkat(directoryFd_, name_, 0);
    ReleasePendingNewFile();
  }
  named_ = false;
}

void RemoveOwnLeftovers(int directoryFd) {
  int fd = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* directory = fdopendir(fd);
  if (directory == nullptr) {
    close(fd);
    return;
  }
  static const uid_t user = geteuid();
  static const long self = static_cast<long>(getpid());
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(directory)) {
    if (!IsReplaceTemporaryName(entry->d_name)) continue;
    const long process = ProcessOfReservedName(entry->d_name);
    // A process that still runs (or that may not be asked, EPERM) may be in
    // the middle of its swap.
    if (process <= 0 || process == self || kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH) continue;
    leftovers.emplace_back(entry->d_name);
  }
  for (const std::string& name : leftovers) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != user) continue;
    unlinkat(fd, name.c_str(), 0);
  }
  closedir(directory);
}

void HoldPendingNewFile(int directoryFd, const char* name) {
  std::strncpy(pendingName, name, NAME_MAX);
  pendingName[NAME_MAX] = '\0';
  pendingDirectory = directoryFd;
}

void ReleasePendingNewFile() { pendingDirectory = -1; }

void RemovePendingReplacement() {
  int directory = pendingDirectory;
  if (directory < 0) return;
  pendingDirectory = -1;
  ::unlinkat(directory, pendingName, 0);
}

}  // namespace internal

}  // namespace dos
