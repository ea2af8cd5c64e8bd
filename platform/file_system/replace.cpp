// Replacing a file by a copy of another, through the platform's new file
// beside it (replacing_file.h), which SETUP's file goes through too.



#include "platform/errors.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/files_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/path_text.h"
#include "platform/file_system/replace.h"
#include "platform/file_system/replacing_file.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/search.h"
#include "platform/file_system/tables_internal.h"
#include "platform/write_all.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace dos {

namespace {

// One free-space check per block: large enough that the checks cost nothing
// against the copy, small enough that a nearly full disk is seen in time.
constexpr std::size_t kBlockSize = 1 << 20;

// A file-size limit (ulimit -f; SIGXFSZ is ignored, so the write fails with
// EFBIG) stops a copy as a full disk does.
bool IsDiskFull(int errnoValue) { return errnoValue == ENOSPC || errnoValue == EDQUOT || errnoValue == EFBIG; }

ReplaceResult FailureOf(int errnoValue) {
  if (errnoValue == EMFILE || errnoValue == ENFILE) return ReplaceResult::kTooManyOpenFiles;
  return IsDiskFull(errnoValue) ? ReplaceResult::kDiskFull : ReplaceResult::kCopyFailed;
}

// The same for a DOS error of a step.
ReplaceResult FailureOfStep(int dosError) {
  return dosError == kErrorTooManyOpenFiles ? ReplaceResult::kTooManyOpenFiles : ReplaceResult::kCopyFailed;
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
        // A write that moves nothing is the disk being full (ENOSPC).
        const int error = internal::WriteAll(newFd, buffer.data(), static_cast<std::size_t>(n));
        if (error != 0) return FailureOf(error);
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

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the source is still the file that was opened, under its name, with
// the size, modification time and change time it had then: a source written
// to during the copy gave a mixture of its old and new content. A writer may
// put the modification time back (touch -d, cp --preserve, rsync -t); the
// change time no writer can set, and every write moves it.
bool SourceUnchanged(int sourceFd, const std::string& sourceHostPath, const struct stat& before) {
  struct stat now, named;
  if (fstat(sourceFd, &now) != 0 || stat(sourceHostPath.c_str(), &named) != 0) return false;
  return now.st_size == before.st_size && SameTime(now.st_mtim, before.st_mtim) &&
         SameTime(now.st_ctim, before.st_ctim) && named.st_dev == before.st_dev && named.st_ino == before.st_ino &&
         SameTime(named.st_ctim, before.st_ctim);
}

// Whether the user may make a file in the directory (false only when
// permission is what stands in the way).
bool DirectoryWritable(int directoryFd) {
  return faccessat(directoryFd, ".", W_OK | X_OK, AT_EACCESS) == 0 || errno != EACCES;
}

}  // namespace

ReplaceResult ReplaceWithCopy(std::string_view sourceDosPath, std::string_view targetDosPath,
                              const ReplaceOptions& options) {
  ResolvedPath resolved;
  if (int error = ResolveEntryToChange(targetDosPath, resolved); error != kErrorNone) return FailureOfStep(error);
  const TableEntry& entry = resolved.Entry();
  if (options.hostName && entry.hostName != *options.hostName) return ReplaceResult::kCopyFailed;
  if (entry.isLink || entry.isDirectory) return ReplaceResult::kRefused;
  const DirHandle& directory = *resolved.parent.back();
  const int directoryFd = directory.Fd();
  if (directoryFd < 0) return FailureOf(errno);
  const std::string targetName = entry.hostName;
  // The stats the tables kept no longer tell the target's size and date.
  const EntriesChanging changing;

  // The target as it is now, reached without following a link, and the
  // regular file the listing showed.
  Descriptor targetFd;
  struct stat target;
  if (int error = OpenEntryNoFollow(resolved, O_PATH, targetFd.Fd(), target); error != kErrorNone) {
    return error == kErrorAccessDenied ? ReplaceResult::kRefused : FailureOfStep(error);
  }

  int sourceError = kErrorNone;
  const std::string sourceHostPath = HostPathOf(sourceDosPath, &sourceError);
  Descriptor sourceFd;
  struct stat source;
  if (sourceError == kErrorNone) sourceError = OpenHostForRead(sourceHostPath, sourceFd.Fd());
  if (sourceError == kErrorTooManyOpenFiles) return ReplaceResult::kTooManyOpenFiles;
  const bool sourceOpen = sourceError == kErrorNone && fstat(sourceFd.Fd(), &source) == 0;
  if (sourceOpen && source.st_dev == target.st_dev && source.st_ino == target.st_ino) return ReplaceResult::kSource;
  if (!internal::MayReplace(targetFd.Fd(), target, options.overrideReadOnly)) {
    // A file the user may write, in a directory the user may not: that is
    // what stands in the way first.
    const bool writable = faccessat(targetFd.Fd(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0;
    if (writable && !DirectoryWritable(directoryFd)) return ReplaceResult::kDirectoryNotWritable;
    return ReplaceResult::kRefused;
  }
  if (!sourceOpen) return ReplaceResult::kCopyFailed;

  // What an earlier run's SIGKILL left here, where the listing saw reserved
  // names.
  if (resolved.table->holdsReservedNames) internal::RemoveOwnLeftovers(directoryFd);
  internal::ReplacingFile newFile;
  if (int error = newFile.Create(directoryFd, 0600); error != 0) {
    // EPERM is also what a directory removed meanwhile gives for an unnamed
    // file: only a directory the user may really not write is said to be so.
    if ((error == EACCES || error == EPERM) && !DirectoryWritable(directoryFd)) {
      return ReplaceResult::kDirectoryNotWritable;
    }
    return FailureOf(error);
  }
  if (int error = newFile.TakeOwner(target); error != 0) {
    // A group the user is not in cannot be kept.
    return error == EPERM ? ReplaceResult::kRefused : ReplaceResult::kCopyFailed;
  }

  ReplaceResult copied = CopyContent(sourceFd.Fd(), source.st_size, newFile.Fd(), options.minimumFreeSpace);
  if (copied != ReplaceResult::kReplaced) return copied;
  if (!SourceUnchanged(sourceFd.Fd(), sourceHostPath, source)) return ReplaceResult::kSourceChanged;
  // The decision to replace, and the owner and mode the new file keeps, are
  // taken again on the target as it is now, after a copy that may have
  // taken minutes: a target made read-only, or given to another user,
  // meanwhile is not replaced by what was decided on before.
  struct stat targetNow;
  if (fstat(targetFd.Fd(), &targetNow) != 0) return FailureOf(errno);
  if (!internal::MayReplace(targetFd.Fd(), targetNow, options.overrideReadOnly)) return ReplaceResult::kRefused;
  // The new file took the owner before the copy; only a change since asks
  // for it again.
  const bool ownerChanged = targetNow.st_uid != target.st_uid || targetNow.st_gid != target.st_gid;
  if (int error = ownerChanged ? newFile.TakeOwner(targetNow) : 0; error != 0) {
    return error == EPERM ? ReplaceResult::kRefused : ReplaceResult::kCopyFailed;
  }
  if (newFile.KeepMetadata(targetFd.Fd(), JoinHost(directory.hostPath, targetName), targetNow, options.attributes) !=
      0) {
    return ReplaceResult::kCopyFailed;
  }
  // Closed first, so that the old file goes as soon as its name does
  // (an open file would be kept as an orphan until its close).
  targetFd.Close();
  if (int error = newFile.PutInPlace(targetName, &targetNow); error != 0) return FailureOf(error);
  return ReplaceResult::kReplaced;
}

}  // namespace dos
