#pragma once
// What drives.cpp shares with the search, the attributes and the files: open
// directories of the current paths and the name tables of directories.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dos {

// One entry of a host directory as the DOS view shows it.
struct TableEntry {
  std::string dosName;   // 8.3, upper case, code page 437
  std::string hostName;  // bytes as on the host
  bool isDirectory = false;        // a directory or a link to one
  bool isLink = false;             // a symbolic link (to a file or a directory)
  bool isLinkToDirectory = false;
};

// The entries of one directory sorted by DOS name, read once and kept while
// the directory does not change.
struct NameTable {
  std::vector<TableEntry> entries;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};  // the directory's mtime when it was read
  bool trusted = false;         // the mtime was older than the read
  std::uint64_t generation = 0;

  // Index of a DOS name (upper case) or -1; falls back to the host name
  // (exact, then the one case-insensitive match).
  long Find(std::string_view dosName) const;
  long FindHost(const std::string& hostName) const;

 private:
  void BuildHostIndex() const;
  // Host name -> index, and "\x01" + upper-case code page 437 form -> index
  // for the forms that only one entry has.
  mutable std::unordered_map<std::string, std::size_t> byHost_;
};

// A directory held open: an element of a drive's current path.
struct DirHandle {
  int fd = -1;
  std::string hostPath;  // absolute host path
  std::string dosName;   // this directory's DOS name in its parent; "" for a root
  bool isLink = false;   // entered through a symbolic link
  // The stat taken when the directory was opened: its device and inode for
  // as long as it is open, and its mtime for the first read of its table
  // (a stat from before a read may serve it; it is never used to trust a
  // cached table).
  struct stat opened {};
  mutable bool openedStatUnused = true;
  mutable bool everRead = false;  // the descriptor's position is no longer 0
  DirHandle() = default;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();
};
using HandlePtr = std::shared_ptr<DirHandle>;
using HandlePath = std::vector<HandlePtr>;  // [0] is the drive's root

// The name table of an open directory; null with `error` set (3) when it
// cannot be read. `lenient` accepts the cached table even when the directory
// changed since it was read: for looking up one name that is then checked
// on the host, so that deleting file after file does not read the
// directory again each time.
std::shared_ptr<const NameTable> TableOf(const DirHandle& dir, int* error = nullptr, bool lenient = false);

// Our own changes to directories (creating, deleting) make every cached
// table stale.
void DirectoriesChanged();

// The current directory of the current drive, and whether it is a root.
HandlePath CurrentHandlePath();

// The mapped drive whose root is this directory (the lowest letter when two
// map it), 0 when none is.
int DriveWithRoot(dev_t device, ino_t inode);

// A DOS path resolved down to its parent directory and last component.
struct ResolvedPath {
  int drive = 0;
  HandlePath parent;   // the directory holding the entry
  std::string name;    // last component, upper case; empty for a root
  long index = -1;     // index in the parent's table, -1 when absent
  std::shared_ptr<const NameTable> table;

  const TableEntry& Entry() const { return table->entries[static_cast<std::size_t>(index)]; }
};
// Errors: 15 unmapped drive, 3 a directory of the path missing. The entry
// itself may be absent (index -1).
int ResolveEntry(std::string_view dosPath, ResolvedPath& out);
// The same for an entry that must exist and be changed: a root is refused
// (5), a missing entry is 2.
int ResolveEntryToChange(std::string_view dosPath, ResolvedPath& out);

// The attribute byte of entry `hostName` of an open directory: `st` is the
// stat of what it shows (a link followed).
std::uint8_t AttributesOf(const DirHandle& directory, const std::string& hostName, const struct stat& st);

std::string JoinHost(const std::string& directory, const std::string& name);

}  // namespace dos
