#pragma once
// DOS paths resolved to an open parent directory and an entry of its table.

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/tables_internal.h"

namespace dos {

// What no new file's name may hold: the wildcards, and a character that code
// page 437 lacks (typed, it is kUnknownTypedCharacter): a file is never
// created under a name other than the one typed. The NUL is one of them, so
// the set has its length: a NUL would end a plain C string.
inline constexpr char kNotInNewNameCharacters[] = {'*', '?', kUnknownTypedCharacter, '\0'};
inline constexpr std::string_view kNotInNewNames(kNotInNewNameCharacters, sizeof kNotInNewNameCharacters);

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

// Makes directory `entry` of `listing`, the table of the last directory of
// `parentPath` (a path of `drive`, as a search of it holds), the current
// directory of the drive and the drive current; never through a link.
// Errors as OpenChildHandle's. A directory born after `madeBy` (the birth of
// the directory opened, not of whatever holds the name later) is not
// entered: `madeLater` is set, nothing changes, kErrorNone.
int EnterListedDirectory(int drive, const HandlePath& parentPath, const NameTable& listing,
                         const TableEntry& entry, std::int64_t madeBy, bool& madeLater);

}  // namespace dos
