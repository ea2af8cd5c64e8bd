// Directories and entries found by a listing, opened as the listing showed
// them: relative to the parent's descriptor, never through a link the listing
// did not show, and checked with fstat before they are used.
//
// The directories of the current paths keep their descriptors within a
// budget taken from the descriptor limit. The ones used least recently are
// closed when it is exceeded and opened again from their nearest open
// ancestor when they are needed (as the same device and inode, or not at
// all), so that no depth of tree runs out of descriptors.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/path_text.h"
#include "platform/file_system/read_ahead_internal.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/tables_internal.h"

namespace dos {

namespace {

// Never destroyed: the drives' handles, destroyed at exit after it would
// be, still take themselves out of it.
std::list<const DirHandle*>& OpenHandles() {
  static auto* handles = new std::list<const DirHandle*>;  // used last first
  return *handles;
}

std::size_t g_budget = 256;

// Closed at once: the budget closes to free descriptors now.
void CloseHandle(const DirHandle& handle) {
  close(handle.fd);
  handle.fd = -1;
  handle.everRead = false;
  OpenHandles().erase(handle.place);
  handle.counted = false;
}

// Closes the descriptors used least recently down to `keep`, never the one
// used last (a caller may be about to open below it).
bool CloseLeastUsed(std::size_t keep) {
  std::list<const DirHandle*>& handles = OpenHandles();
  bool closed = false;
  while (handles.size() > std::max<std::size_t>(keep, 1)) {
    CloseHandle(*handles.back());
    closed = true;
  }
  return closed;
}

void Touch(const DirHandle& handle) {
  if (handle.counted) OpenHandles().splice(OpenHandles().begin(), OpenHandles(), handle.place);
}

void Count(const DirHandle& handle) {
  OpenHandles().push_front(&handle);
  handle.place = OpenHandles().begin();
  handle.counted = true;
  CloseLeastUsed(g_budget);
}

}  // namespace

namespace {

// The stat of an open descriptor and its birth time, from one statx.
int StatWithBirth(int fd, struct stat& st, std::int64_t& born) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return -1;
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_atim = {static_cast<time_t>(sx.stx_atime.tv_sec), static_cast<long>(sx.stx_atime.tv_nsec)};
  st.st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  st.st_ctim = {static_cast<time_t>(sx.stx_ctime.tv_sec), static_cast<long>(sx.stx_ctime.tv_nsec)};
  born = (sx.stx_mask & STATX_BTIME) != 0
             ? static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec
             : kBirthUnknown;
  return 0;
}

}  // namespace

int OpenDirectoryErrno(int parentFd, const char* name, bool followLink, int& fd, struct stat& st,
                       std::int64_t* born) {
  const int noFollow = followLink ? 0 : O_NOFOLLOW;
  fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
  // A directory that may be entered but not read is still a directory.
  if (fd < 0 && errno == EACCES) fd = openat(parentFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | noFollow);
  if (fd < 0) {
    int e = errno;
    // O_DIRECTORY may tell a link as ENOTDIR. What is there by now may have
    // changed again (a directory swapped for a link and back): only a
    // non-directory that is no link is "not a directory".
    struct stat now;
    if (!followLink && e == ENOTDIR &&
        (fstatat(parentFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(now.st_mode) || S_ISDIR(now.st_mode)))
      e = ELOOP;
    return e;
  }
  const int statted = born != nullptr ? StatWithBirth(fd, st, *born) : fstat(fd, &st);
  if (int e = statted != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR; e != 0) {
    close(fd);
    fd = -1;
    return e;
  }
  if ((st.st_mode & 0111) != 0111) {
    // Entering needs search permission, which the mode alone does not tell
    // for every user.
    int probe = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (probe < 0) {
      close(fd);
      fd = -1;
      return EACCES;
    }
    close(probe);
  }
  return 0;
}

namespace {

// The same, closing descriptors of the budget once when the process has run
// out of them.
int OpenDirectoryShedding(int parentFd, const char* name, bool followLink, int& fd, struct stat& st,
                          std::int64_t* born = nullptr) {
  int e = OpenDirectoryErrno(parentFd, name, followLink, fd, st, born);
  if ((e == EMFILE || e == ENFILE) && CloseLeastUsed(0))
    e = OpenDirectoryErrno(parentFd, name, followLink, fd, st, born);
  return e;
}

int DosErrorOfDirectoryOpen(int e) {
  if (e == 0) return kErrorNone;
  // A link where a directory was listed is refused, like a directory that
  // may not be entered.
  if (e == ELOOP || e == EACCES) return kErrorAccessDenied;
  return DosErrorFromErrno(e, false, true);
}

bool KindAsListed(const struct stat& st, const TableEntry& entry) {
  return entry.isDirectory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The handle of directory `entry` of `parent`, opened as `fd`.
HandlePtr MakeChildHandle(const HandlePtr& parent, const TableEntry& entry, int fd, const struct stat& st,
                          std::int64_t born) {
  auto child = std::make_shared<DirHandle>();
  child->fd = fd;
  child->opened = st;
  child->born = born;
  child->hostPath = JoinHost(parent->hostPath, entry.hostName);
  child->hostName = entry.hostName;
  child->dosName = entry.dosName;
  child->parent = parent;
  child->isLink = entry.isLink;
  Count(*child);
  return child;
}

}  // namespace

DirHandle::~DirHandle() {
  if (counted) OpenHandles().erase(place);
  if (fd >= 0) RetireDescriptor(fd);
}

int DirHandle::Fd() const {
  if (fd >= 0) {
    Touch(*this);
    return fd;
  }
  std::vector<const DirHandle*> closed;
  const DirHandle* open = this;
  for (; open->fd < 0; open = open->parent.get()) {
    if (!open->parent) {
      errno = EBADF;
      return -1;
    }
    closed.push_back(open);
  }
  Touch(*open);
  int base = open->fd;
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
    const DirHandle& handle = **it;
    int reopened = -1;
    struct stat st;
    if (int e = OpenDirectoryShedding(base, handle.hostName.c_str(), handle.isLink, reopened, st); e != 0) {
      errno = e;
      return -1;
    }
    // Only the directory that was entered: one renamed or swapped in its
    // place since is not it.
    if (st.st_dev != handle.opened.st_dev || st.st_ino != handle.opened.st_ino) {
      close(reopened);
      errno = ENOENT;
      return -1;
    }
    handle.fd = reopened;
    Count(handle);
    base = reopened;
  }
  return fd;
}

int OpenDirectoryAt(int parentFd, const char* name, bool followLink, int& fd, struct stat& st,
                    std::int64_t& born) {
  return DosErrorOfDirectoryOpen(OpenDirectoryShedding(parentFd, name, followLink, fd, st, &born));
}

int OpenChildHandle(const HandlePtr& parent, const TableEntry& entry, HandlePtr& child) {
  int parentFd = parent->Fd();
  if (parentFd < 0) return DosErrorFromErrno(errno, false, true);
  int fd = -1;
  struct stat st;
  std::int64_t born = kBirthUnknown;
  int error = OpenDirectoryAt(parentFd, entry.hostName.c_str(), entry.isLink, fd, st, born);
  if (error != kErrorNone) return error;
  child = MakeChildHandle(parent, entry, fd, st, born);
  return kErrorNone;
}

int OpenWalkedChildHandle(const HandlePtr& parent, const NameTable& listing, const TableEntry& entry,
                          HandlePtr& child) {
  ReadAheadDirectory taken;
  if (TakeReadAhead(*parent, entry, taken)) {
    // The workers' descriptor, opened by this name relative to their own
    // descriptor of the parent and never through a link, as OpenDirectoryAt
    // opens it; it is the directory the name leads to now while nothing was
    // renamed, removed or made in the parent since the listing. That look
    // is the walk's own, at the moment it enters, for a walk whose visits
    // may change the tree: a directory one of them removed or moved away is
    // met as the walk that reads alone meets it. A walk whose visits change
    // nothing takes a directory read moments ago as it was read (asRead)
    // when it is the listed inode on the parent's device (a mount point's
    // differs): the very directory the listing showed under the name, as
    // if anything another process did to it came just after. That costs no
    // round trip to a drive far away. The descriptor's own stat is the
    // worker's (TakeReadAhead).
    const bool listedOne =
        taken.asRead && taken.st.st_dev == parent->opened.st_dev && taken.st.st_ino == entry.inode;
    struct stat parentNow;
    int parentFd = -1;
    if (listedOne ||
        ((parentFd = parent->Fd()) >= 0 && fstat(parentFd, &parentNow) == 0 && listing.StillFresh(parentNow))) {
      child = MakeChildHandle(parent, entry, taken.fd, taken.st, taken.born);
      child->everRead = true;
      child->readAhead = std::move(taken.table);
      return kErrorNone;
    }
    close(taken.fd);
  }
  return OpenChildHandle(parent, entry, child);
}

void SetDescriptorBudget() {
  // A quarter of the limit leaves the rest to files, pipes and other
  // programs' needs; more than a thousand open directories gain nothing.
  struct rlimit limit {};
  rlim_t soft = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  if (soft == RLIM_INFINITY) soft = 4096;
  g_budget = std::clamp<std::size_t>(static_cast<std::size_t>(soft / 4), 8, 1024);
  CloseLeastUsed(g_budget);
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int OpenEntryNoFollow(const ResolvedPath& resolved, int flags, int& fd, struct stat& st) {
  fd = -1;
  if (resolved.name.empty()) return kErrorAccessDenied;
  if (resolved.index < 0) return kErrorFileNotFound;
  int parentFd = resolved.parent.back()->Fd();
  if (parentFd < 0) return DosErrorFromErrno(errno, false, true);
  return OpenListedEntryNoFollow(parentFd, resolved.Entry(), flags, fd, st);
}

int OpenListedEntryNoFollow(int parentFd, const TableEntry& entry, int flags, int& fd, struct stat& st) {
  fd = -1;
  if (entry.isLink) return kErrorAccessDenied;
  const char* name = entry.hostName.c_str();
  // What is there now, looked at without opening it: a device is never
  // opened, a FIFO never waited on.
  struct stat before;
  if (fstatat(parentFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorFromErrno(errno);
  if (!KindAsListed(before, entry)) return kErrorAccessDenied;
  const bool addNonBlocking = (flags & (O_PATH | O_NONBLOCK)) == 0;
  fd = openat(parentFd, name, flags | O_NOFOLLOW | O_CLOEXEC | (addNonBlocking ? O_NONBLOCK : 0));
  if (fd < 0) {
    int e = errno;
    if (e == ELOOP || e == ENXIO) return kErrorAccessDenied;
    return DosErrorFromErrno(e, (flags & O_ACCMODE) != O_RDONLY);
  }
  // And what was opened is what was looked at.
  if (fstat(fd, &st) != 0 || !KindAsListed(st, entry) || st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
    close(fd);
    fd = -1;
    return kErrorAccessDenied;
  }
  if (addNonBlocking) {
    int now = fcntl(fd, F_GETFL);
    if (now >= 0) fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  }
  return kErrorNone;
}

}  // namespace dos
