#pragma once
// The open directories of the drives' current paths.

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace dos {

struct NameTable;

// A directory of a drive's current path. Its descriptor may be closed to
// keep within the descriptor budget (a walk thousands of levels deep): use
// Fd(), which opens it again from the nearest open ancestor.
struct DirHandle {
  mutable int fd = -1;   // -1 while closed: read it through Fd()
  std::string hostPath;  // absolute host path
  std::string dosName;   // this directory's DOS name in its parent; "" for a root
  std::string hostName;  // its host name in the parent; "" for a root
  std::shared_ptr<DirHandle> parent;  // null for a root
  bool isLink = false;   // entered through a symbolic link
  // The stat taken when the directory was opened: its device and inode for
  // as long as it is open, and its mtime for the first read of its table
  // (a stat from before a read may serve it; it is never used to trust a
  // cached table).
  struct stat opened {};
  // Its birth time (kBirthUnknown where the file system records none), from
  // the same statx: it never changes for an inode, so it is the birth of the
  // directory this handle holds for as long as it is open.
  std::int64_t born = std::numeric_limits<std::int64_t>::min();
  mutable bool openedStatUnused = true;
  mutable bool everRead = false;  // the descriptor's position is no longer 0
  // A table read ahead for it and found fresh against `opened` when the
  // walk entered it: its first read.
  mutable std::shared_ptr<NameTable> readAhead;
  // The open descriptor; a closed one is opened again (never through a link
  // the listing did not show, and only as the same device and inode). -1
  // with errno set when that fails (EMFILE, or ENOENT when it has gone).
  int Fd() const;
  DirHandle() = default;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();
  mutable bool counted = false;  // in the budget's list of open descriptors
  mutable std::list<const DirHandle*>::iterator place;  // there
};
using HandlePtr = std::shared_ptr<DirHandle>;
using HandlePath = std::vector<HandlePtr>;  // [0] is the drive's root

// The current directory of the current drive, and whether it is a root.
HandlePath CurrentHandlePath();

}  // namespace dos
