// Replacing a file by a copy of another, through a new file beside it.
//
// The new file is made with O_TMPFILE where the file system has it: it has no
// name until the copy is complete, so a failure or a signal leaves nothing
// behind. Elsewhere (vfat, some network file systems) it gets a reserved name
// at once, which the DOS view does not list and which every way out of the
// program removes (the platform's one slot for a pending new file). Either way the name is given only for the moment
// of the rename, with those signals held back.
#include "platform/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/attributes.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs_internal.h"
#include "platform/search.h"
#include "platform/text_replacement.h"

namespace dos {

namespace {

constexpr char kTemporaryPrefix[] = ".vrep~";
constexpr const char* kAccessControlListName = "system.posix_acl_access";
// One free-space check per block: large enough that the checks cost nothing
// against the copy, small enough that a nearly full disk is seen in time.
constexpr std::size_t kBlockSize = 1 << 20;
// Whether the new content is on the disk before the rename makes it the
// target's; see docs/platform.md for what it costs. The benchmark builds
// the other choice too.
#ifdef VT_REPLACE_FDATASYNC
constexpr bool kSyncBeforeRename = true;
#else
constexpr bool kSyncBeforeRename = false;
#endif


// A reserved name not yet taken in the directory.
void NextTemporaryName(char (&name)[64]) {
  static unsigned counter = 0;
  static const long process = static_cast<long>(getpid());
  std::snprintf(name, sizeof name, "%s%ld-%u", kTemporaryPrefix, process, counter++);
}

bool IsDiskFull(int errnoValue) { return errnoValue == ENOSPC || errnoValue == EDQUOT; }

ReplaceResult FailureOf(int errnoValue) {
  return IsDiskFull(errnoValue) ? ReplaceResult::kDiskFull : ReplaceResult::kCopyFailed;
}

// The rename needs only write access to the directory, so a target is
// replaced only when it could have been written in place: read-only ones
// only when asked for, and then the user's own (whose owner could make it
// writable); others when the user may write them. Root may write any. The
// new file must keep the target's owner, and only root can give a file away.
bool MayReplace(int targetFd, const struct stat& target, bool overrideReadOnly) {
  const bool readOnly = (target.st_mode & 0222) == 0;
  if (readOnly && !overrideReadOnly) return false;
  static const uid_t user = geteuid();
  if (user != 0 && target.st_uid != user) return false;
  if (faccessat(targetFd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
  return readOnly && target.st_uid == user;
}

// Where the target's extended attributes are read: by its name in its open
// directory (getxattrat, Linux 6.13), or through its descriptor's path. A
// name that came to hold another file meanwhile is caught when the new file
// takes the target's place.
struct TargetLocation {
  int fd;
  int directoryFd;
  const std::string& name;
  const std::string& hostPath;
};

// An extended attribute of the target as stored, or empty.
std::string TargetAttribute(const TargetLocation& target, const char* attribute) {
  char buffer[4096];
  long at = GetAttributeAt(target.directoryFd, target.name, false, attribute, buffer, sizeof buffer);
  if (at > 0) return std::string(buffer, static_cast<std::size_t>(at));
  if (at == 0 || (at == -1 && (errno == ENODATA || errno == ENOTSUP))) return {};
  ssize_t n = getxattr(DescriptorPath(target.fd).c_str(), attribute, buffer, sizeof buffer);
  if (n < 0 && errno != ENODATA && errno != ENOTSUP) {
    n = lgetxattr(target.hostPath.c_str(), attribute, buffer, sizeof buffer);
  }
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The new file of one replacement and what it takes to remove it.
class NewFile {
 public:
  NewFile(int directoryFd) : directoryFd_(directoryFd) {}
  ~NewFile() { Discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int Create() {
    fd_ = openat(directoryFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    // No unnamed files here: a reserved name, which every way out of the
    // program removes until it takes the target's place.
    for (int attempt = 0; attempt < 100; ++attempt) {
      internal::EndingSignalsHeld held;
      NextTemporaryName(name_);
      fd_ = openat(directoryFd_, name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        named_ = true;
        internal::HoldPendingNewFile(directoryFd_, name_);
        return 0;
      }
      if (errno != EEXIST) break;
    }
    return errno;
  }

  int Fd() const { return fd_; }

  // Gives the complete file its name, closes it and puts it in the target's
  // place, as long as the target's name still holds the file that was
  // checked. Returns 0 or the errno of the step that failed.
  int RenameOver(const std::string& targetName, const struct stat& target) {
    internal::EndingSignalsHeld held;
    if (!named_) {
      int error = LinkIn();
      if (error != 0) return error;
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) return errno;
    // An exchange gives the target's name the new file in one step and the
    // old file the reserved name, where it can be checked to be the file that
    // was checked before it is removed. A rename over the old file would do
    // the same without the check, and on ext4 it would also write the new
    // data out at once, which then holds up the removal of the old data: the
    // exchange lets the new data be written back as any other.
    if (renameat2(directoryFd_, name_, directoryFd_, targetName.c_str(), RENAME_EXCHANGE) == 0) {
      struct stat old;
      if (fstatat(directoryFd_, name_, &old, AT_SYMLINK_NOFOLLOW) == 0 && old.st_dev == target.st_dev &&
          old.st_ino == target.st_ino) {
        unlinkat(directoryFd_, name_, 0);
        named_ = false;
        internal::ReleasePendingNewFile();
        return 0;
      }
      // Another file was put under the target's name meanwhile: it gets its
      // name back, and the new file is removed.
      if (renameat2(directoryFd_, name_, directoryFd_, targetName.c_str(), RENAME_EXCHANGE) != 0) {
        // Then that file keeps the reserved name rather than be removed.
        named_ = false;
      }
      return EBUSY;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // No exchange on this file system (vfat): a rename, after the check.
    struct stat now;
    if (fstatat(directoryFd_, targetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (now.st_dev != target.st_dev || now.st_ino != target.st_ino) return EBUSY;
    if (renameat(directoryFd_, name_, directoryFd_, targetName.c_str()) != 0) return errno;
    named_ = false;
    internal::ReleasePendingNewFile();
    return 0;
  }

 private:
  int LinkIn() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      NextTemporaryName(name_);
      // AT_EMPTY_PATH needs a privilege (root has it); linking by the
      // descriptor's path needs /proc.
      static const bool privileged = geteuid() == 0;
      int result = privileged ? linkat(fd_, "", directoryFd_, name_, AT_EMPTY_PATH) : -1;
      if (result != 0 && (!privileged || errno == ENOENT)) {
        result = linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), directoryFd_, name_, AT_SYMLINK_FOLLOW);
      }
      if (result == 0) {
        named_ = true;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  void Discard() {
    if (fd_ < 0 && !named_) return;
    internal::EndingSignalsHeld held;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (named_) unlinkat(directoryFd_, name_, 0);
    named_ = false;
    internal::ReleasePendingNewFile();
  }

  int directoryFd_;
  int fd_ = -1;
  bool named_ = false;
  char name_[64] = {};
};

// Opens the source for reading only: a regular file, never waited on; 0 or a
// DOS error.
int OpenSource(std::string_view sourceDosPath, int& fd) {
  std::string host = HostPathOf(sourceDosPath);
  if (host.empty()) return kErrorFileNotFound;
  return OpenHostForRead(host, fd);
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int& Fd() { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Copies the whole source in blocks, asking before each block, the one that
// finds the end included, whether the target's file system still has the
// minimum free. copy_file_range keeps the data in the kernel; where it cannot
// be used, large blocks go through a buffer.
ReplaceResult CopyContent(int sourceFd, std::int64_t sourceSize, int newFd, std::int64_t minimumFreeSpace) {
  static std::vector<char> buffer;
  bool inKernel = true;
  std::int64_t copied = 0;
  for (;;) {
    if (minimumFreeSpace > 0) {
      struct statvfs vfs;
      if (fstatvfs(newFd, &vfs) == 0 &&
          static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize) < minimumFreeSpace) {
        return ReplaceResult::kDiskFull;
      }
    }
    // The size the source had at its open is its end: the check before the
    // read that would find the end is made, the read itself spared.
    if (copied == sourceSize && copied > 0) return ReplaceResult::kReplaced;
    ssize_t n;
    if (inKernel) {
      n = copy_file_range(sourceFd, nullptr, newFd, nullptr, kBlockSize, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
        inKernel = false;
        continue;
      }
      if (n == 0 && copied == 0) {
        // Some file systems answer 0 for a copy they do not make: only a read
        // tells the end of the file.
        inKernel = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(kBlockSize);
      n = read(sourceFd, buffer.data(), buffer.size());
      if (n > 0) {
        for (ssize_t written = 0; written < n;) {
          ssize_t m = write(newFd, buffer.data() + written, static_cast<std::size_t>(n - written));
          if (m < 0 && errno == EINTR) continue;
          if (m < 0) return FailureOf(errno);
          // A write that moves nothing is the disk being full.
          if (m == 0) return ReplaceResult::kDiskFull;
          written += m;
        }
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailureOf(errno);
    }
    if (n == 0) return ReplaceResult::kReplaced;
    copied += n;
  }
}

// The target's permission bits and DOS attributes on the new file: its own,
// or those asked for. Attributes the file system cannot keep are left.
bool GiveAttributes(int newFd, const TargetLocation& location, const struct stat& target,
                    const ReplaceOptions& options) {
  mode_t mode = target.st_mode & 07777;
  if (options.attributes) {
    std::string value = EncodeDosAttrib(*options.attributes);
    fsetxattr(newFd, kXattrName, value.data(), value.size(), 0);
    mode = ModeWithReadOnly(mode, (*options.attributes & kAttributeReadOnly) != 0);
  } else if (std::string stored = TargetAttribute(location, kXattrName); !stored.empty()) {
    fsetxattr(newFd, kXattrName, stored.data(), stored.size(), 0);
  }
  // An access control list stays too: without it the group bits, which
  // stand for its mask, could give the file's group more than it had.
  if (std::string acl = TargetAttribute(location, kAccessControlListName); !acl.empty()) {
    if (fsetxattr(newFd, kAccessControlListName, acl.data(), acl.size(), 0) != 0) return false;
  }
  // Last, since a change of owner clears the set-user-ID bits and a
  // read-only mode would refuse the attribute; a list's entries follow the
  // mode.
  return fchmod(newFd, mode) == 0;
}

}  // namespace

bool IsReplaceTemporaryName(const char* hostName) {
  return std::strncmp(hostName, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0;
}

ReplaceResult ReplaceWithCopy(std::string_view sourceDosPath, std::string_view targetDosPath,
                              const ReplaceOptions& options) {
  ResolvedPath resolved;
  if (ResolveEntryToChange(targetDosPath, resolved) != kErrorNone) return ReplaceResult::kCopyFailed;
  const TableEntry& entry = resolved.Entry();
  if (options.hostName && entry.hostName != *options.hostName) return ReplaceResult::kCopyFailed;
  if (entry.isLink || entry.isDirectory) return ReplaceResult::kRefused;
  const DirHandle& directory = *resolved.parent.back();
  const int directoryFd = directory.Fd();
  if (directoryFd < 0) return ReplaceResult::kCopyFailed;
  const std::string targetName = entry.hostName;
  // The stats the tables kept no longer tell the target's size and date.
  const EntriesChanging changing;

  // The target as it is now, reached without following a link, and the
  // regular file the listing showed.
  Descriptor targetFd;
  struct stat target;
  if (int error = OpenEntryNoFollow(resolved, O_PATH, targetFd.Fd(), target); error != kErrorNone) {
    return error == kErrorAccessDenied ? ReplaceResult::kRefused : ReplaceResult::kCopyFailed;
  }

  Descriptor sourceFd;
  struct stat source;
  const bool sourceOpen = OpenSource(sourceDosPath, sourceFd.Fd()) == kErrorNone && fstat(sourceFd.Fd(), &source) == 0;
  if (sourceOpen && source.st_dev == target.st_dev && source.st_ino == target.st_ino) return ReplaceResult::kSource;
  if (!MayReplace(targetFd.Fd(), target, options.overrideReadOnly)) return ReplaceResult::kRefused;
  if (!sourceOpen) return ReplaceResult::kCopyFailed;

  NewFile newFile(directoryFd);
  if (int error = newFile.Create(); error != 0) return FailureOf(error);
  struct stat created;
  if (fstat(newFile.Fd(), &created) != 0) return ReplaceResult::kCopyFailed;
  if (created.st_uid != target.st_uid || created.st_gid != target.st_gid) {
    // A group the user is not in cannot be kept.
    if (fchown(newFile.Fd(), target.st_uid, target.st_gid) != 0) {
      return errno == EPERM ? ReplaceResult::kRefused : ReplaceResult::kCopyFailed;
    }
  }

  ReplaceResult copied = CopyContent(sourceFd.Fd(), source.st_size, newFile.Fd(), options.minimumFreeSpace);
  if (copied != ReplaceResult::kReplaced) return copied;
  const std::string targetHostPath = JoinHost(directory.hostPath, targetName);
  if (!GiveAttributes(newFile.Fd(), TargetLocation{targetFd.Fd(), directoryFd, targetName, targetHostPath}, target,
                      options)) {
    return ReplaceResult::kCopyFailed;
  }
  // Closed first, so that the old file goes as soon as its name does
  // (an open file would be kept as an orphan until its close).
  targetFd.Close();
  if (kSyncBeforeRename && fdatasync(newFile.Fd()) != 0) return FailureOf(errno);
  if (int error = newFile.RenameOver(targetName, target); error != 0) return FailureOf(error);
  return ReplaceResult::kReplaced;
}

}  // namespace dos
