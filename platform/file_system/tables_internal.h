#pragma once
// The name tables of directories: the entries of one directory as the DOS
// view shows them, read once and kept while the directory does not change.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system/names_internal.h"

namespace dos {

struct DirHandle;

// One entry of a host directory as the DOS view shows it.
struct TableEntry {
  std::string dosName;   // 8.3, upper case, code page 437
  std::string hostName;  // bytes as on the host
  bool isDirectory = false;        // a directory or a link to one
  bool isLink = false;             // a symbolic link (to a file or a directory)
  bool isLinkToDirectory = false;
  // A regular file (or a link to one) with an execute bit, where the read
  // asked; a file without a dot gains ".EXE" by it.
  bool isExecutable = false;
  // A regular file without a dot whose mode the read did not ask for: its
  // DOS name is NAME or NAME.EXE by that bit (NameTable::undecided).
  bool executableUndecided = false;
  // A case twin's alias: its plain name, which a mask matches too, is in the
  // table's `twinPlainNames` (NameTable::TwinPlainNameOf).
  bool hasTwinPlainName = false;
  // The inode number the directory read gave for the name (a mount point's
  // is the one beneath it): which directory or file the name held then.
  ino_t inode = 0;
  // What the stat of the read found, where the read made one (the ".EXE"
  // rule's, a link's target): a search of the same moment asks no more.
  bool statKnown = false;
  mode_t mode = 0;
  off_t size = 0;
  struct timespec modified {};
  // The attribute byte, where the read-ahead fetched it with the stat (the
  // matches of a walk whose visit lists them).
  bool attributesKnown = false;
  std::uint8_t attributes = 0;
  // Each kept one stands for one stat: the first search that asks for the
  // entry uses it (the listing of the directory a walk has just entered,
  // or one of the masks of a listing); a later one, which may follow a
  // change on the host, asks for itself.
  mutable bool statUsed = false;
  mutable bool attributesUsed = false;
};

// The entries of one directory sorted by DOS name, read once and kept while
// the directory does not change.
struct NameTable {
  std::vector<TableEntry> entries;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};  // the directory's mtime when it was read
  bool trusted = false;         // the mtime was older than the read
  // Names of replacements' new files were passed over (a leftover, or one
  // in the middle of its swap): the next replacement there looks at them.
  bool holdsReservedNames = false;
  // The change counts when the read began (on whichever thread read it).
  std::uint64_t generation = 0;
  std::uint64_t entryChanges = 0;
  struct timespec readAt {};        // CLOCK_MONOTONIC_COARSE
  // The stats kept in the entries were fetched with the read for a listing
  // that only shows them (read_ahead.cpp): they are as of the read, as the
  // names are, however long the walk took to come to it.
  bool statsAsListed = false;
  // The last time a search found it fresh, and the change count then: the
  // walk's search for subdirectories right after the visit's may take that
  // check as its own.
  mutable struct timespec checkedAt {};
  mutable std::uint64_t checkedEntryChanges = 0;

  // Whether the table still holds what the directory does: the same
  // directory, unchanged since a read that came after its last change.
  bool StillFresh(const struct stat& directory) const;

  // Whether the stats kept in the entries may stand for a stat taken now:
  // no change of ours since, no wait for the user, and taken moments ago
  // (or with the read, statsAsListed).
  bool StatsCurrent() const;

  // The own 8.3 names of the entries that have one (hasTwinPlainName), by index:
  // few, only the case twins that lost their name to another entry.
  std::vector<TwinPlainName> twinPlainNames;
  const std::string& TwinPlainNameOf(std::size_t index) const;
  // Whether entry `index` matches `mask`, by its DOS name or its plain name.
  bool EntryMatchesMask(std::size_t index, std::string_view mask) const;
  // Whether `mask` gives way to a host name (GivesWayToHostName in search.h)
  // that an entry has: then it names the entries of that host name alone.
  // A look at every entry.
  bool HostNameTakesMask(std::string_view mask) const;
  // Whether entry `index` is one that `mask` names, HostNameTakesMask(mask)
  // given: by its host name typed in full, or by the DOS rules.
  bool EntryNamedBy(std::size_t index, std::string_view mask, bool hostNameTakesMask) const;

  // The entries whose execute bit was not asked for (executableUndecided),
  // by index: each named as a file without the bit, and alone in that (the
  // bit changes no other name), so a reader shown neither of its two names
  // sees what it would see with every bit known. TableOf asks for the bits
  // before it gives the table to any other reader.
  std::vector<UndecidedName> undecided;
  bool ShowsUndecided(const struct ShownNames& shown) const;
  // Asks for every bit left undecided (stats relative to `dirFd`, the
  // directory read) and names and sorts the entries again.
  void DecideExecutables(int dirFd);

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

// How fresh a cached table must be to be used.
enum class Freshness {
  // The directory's mtime asked again: every search of a program.
  kCheckNow,
  // The last check taken as its own when it came moments ago with no change
  // of ours and no wait since: the walk's search for subdirectories, right
  // after the visit's search of the same directory.
  kAsLastChecked,
  // Any cached table, even when the directory changed since it was read:
  // for looking up one name that is then checked on the host, so that
  // deleting file after file does not read the directory again each time.
  kAnyCached,
};

// Which names of a table its reader is shown. Only the ".EXE" rule needs
// the mode of a file without a dot (a stat each): a reader shown no such
// file under either of its two names, such as a walk's search for
// subdirectories or a search for "*.H", is served without it.
struct ShownNames {
  enum class Kind {
    kEvery,         // any name: a lookup, a listing of "*.*"
    kMatchingMask,  // the names that match `mask`: a directory search
    kDirectories,   // the directories' alone
  };
  Kind kind = Kind::kEvery;
  std::string_view mask;

  static ShownNames Every() { return {}; }
  static ShownNames Matching(std::string_view mask) { return {Kind::kMatchingMask, mask}; }
  static ShownNames Directories() { return {Kind::kDirectories, {}}; }
  // Whether a regular file of this DOS name is shown.
  bool ShowsFile(std::string_view dosName) const;
  // Whether a file without a dot could be shown at all: a mask whose
  // extension matches none or "EXE" ("*.*", "*", "*.EXE") shows most of
  // them, and then their modes are asked for as the directory is read.
  bool MayShowFilesWithoutADot() const;
};

// The name table of an open directory; null with `error` set (3) when it
// cannot be read. Its names are final for every entry `shown` holds.
std::shared_ptr<const NameTable> TableOf(const DirHandle& dir, int* error = nullptr,
                                         Freshness freshness = Freshness::kCheckNow,
                                         const ShownNames& shown = ShownNames::Every());

// The table of an open directory read from `dirFd` (from its start when
// `rewind`), `dirStat` its stat from before the read, for a reader shown
// `shown`; null with errno set when it cannot be read. Safe on any thread
// while the drives are not set up again.
std::shared_ptr<NameTable> ReadTableFrom(int dirFd, const struct stat& dirStat, bool rewind,
                                         const ShownNames& shown = ShownNames::Every());
// Drops every table and the read-ahead, and reads the pseudo file systems'
// mount points again: when the drives are set up.
void ResetTables();

}  // namespace dos
