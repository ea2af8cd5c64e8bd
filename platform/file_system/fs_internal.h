#pragma once
// What drives.cpp shares with the search, the attributes and the files: open
// directories of the current paths and the name tables of directories.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system/files.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/path_text.h"

namespace dos {

// What no new file's name may hold: the wildcards, and a character that code
// page 437 lacks (typed, it is kUnknownTypedCharacter): a file is never
// created under a name other than the one typed.
inline constexpr char kNotInNewNames[] = {'*', '?', kUnknownTypedCharacter, '\0'};

// One entry of a host directory as the DOS view shows it.
struct TableEntry {
  std::string dosName;   // 8.3, upper case, code page 437
  std::string hostName;  // bytes as on the host
  bool isDirectory = false;        // a directory or a link to one
  bool isLink = false;             // a symbolic link (to a file or a directory)
  bool isLinkToDirectory = false;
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
  // The last time a search found it fresh, and the change count then: the
  // walk's search for subdirectories right after the visit's may take that
  // check as its own.
  mutable struct timespec checkedAt {};
  mutable std::uint64_t checkedEntryChanges = 0;

  // Whether the table still holds what the directory does: the same
  // directory, unchanged since a read that came after its last change.
  bool StillFresh(const struct stat& directory) const;

  // Whether the stats kept in the entries may stand for a stat taken now:
  // no change of ours since, no wait for the user, and taken moments ago.
  bool StatsCurrent() const;

  // The own 8.3 names of the entries that have one (hasTwinPlainName), by index:
  // few, only the case twins that lost their name to another entry.
  std::vector<TwinPlainName> twinPlainNames;
  const std::string& TwinPlainNameOf(std::size_t index) const;
  // Whether entry `index` matches `mask`, by its DOS name or its plain name.
  bool EntryMatchesMask(std::size_t index, std::string_view mask) const;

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

// The name table of an open directory; null with `error` set (3) when it
// cannot be read.
std::shared_ptr<const NameTable> TableOf(const DirHandle& dir, int* error = nullptr,
                                         Freshness freshness = Freshness::kCheckNow);

// Our own changes to directories (creating, deleting) make every cached
// table stale.
void DirectoriesChanged();
// Our own changes to entries (a file written, attributes set) make the stats
// kept in every table stale, but not the names. Both counts may be read on
// any thread.
void EntriesChanged();
// EntriesChanged at the start of a change and again at its end: a table
// read on another thread while the change is under way has an older count
// than the end gives, so its stats are never taken for ones made after it.
class EntriesChanging {
 public:
  EntriesChanging() { EntriesChanged(); }
  ~EntriesChanging() { EntriesChanged(); }
  EntriesChanging(const EntriesChanging&) = delete;
  EntriesChanging& operator=(const EntriesChanging&) = delete;
};

// The table of an open directory read from `dirFd` (from its start when
// `rewind`), `dirStat` its stat from before the read; null with errno set
// when it cannot be read. Safe on any thread while the drives are not set up
// again.
std::shared_ptr<NameTable> ReadTableFrom(int dirFd, const struct stat& dirStat, bool rewind);
// Drops every table and the read-ahead, and reads the pseudo file systems'
// mount points again: when the drives are set up.
void ResetTables();
// The count of our changes to directories now (a table read before one of
// them has an older one).
std::uint64_t CurrentGeneration();
// The count of our changes to entries now (a stat taken before one of them
// has an older one).
std::uint64_t CurrentEntryChanges();

// Read-ahead of the directories a tree walk enters next (read_ahead.cpp).
// What was read ahead of directory `entry` of `parent`: its descriptor
// (opened as the walk would open it), its stat taken now, and its table
// when that is still fresh by the rule of a cached one. Waits for one being
// read. False when there is none: the caller opens it itself.
struct ReadAheadDirectory {
  int fd = -1;
  struct stat st {};
  std::shared_ptr<NameTable> table;  // null when stale or unreadable
};
bool TakeReadAhead(const DirHandle& parent, const TableEntry& entry, ReadAheadDirectory& taken);
// Ends the workers and drops what they read (before the drives are set up
// again, and at exit).
void StopReadAhead();
// Whether worker threads may help (not with VTHREADS=1, nor with few
// descriptors): the read-ahead's rule, for the other workers too.
bool WorkersAllowed();
// A directory descriptor, and a table, that the walk's thread is done with:
// closed and freed by the workers while they run, else at once. Only a
// table that nothing else holds goes to them.
void RetireDescriptor(int fd);
void RetireTable(std::shared_ptr<const NameTable> table);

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
// stat of what it shows (a link followed only when `followLink`, where the
// listing showed a link).
std::uint8_t AttributesOf(const DirHandle& directory, const std::string& hostName, const struct stat& st,
                          bool followLink = true);
// The same for a directory descriptor (any thread).
std::uint8_t AttributesAt(int directoryFd, const std::string& hostName, const struct stat& st,
                          bool followLink = true);

// Opens the entry of a resolution relative to its parent's descriptor with
// O_NOFOLLOW (O_CLOEXEC added; O_NONBLOCK during the open unless `flags` has
// it) and checks with fstat that it is what the listing showed: a directory
// where one was listed, else a regular file. A link, a FIFO, socket or device,
// or a kind that changed since the listing, is refused (5), never opened.
// `flags` may hold O_PATH (for a change made through DescriptorPath).
int OpenEntryNoFollow(const ResolvedPath& resolved, int flags, int& fd, struct stat& st);

// Unlinks a listed entry relative to its directory when it is still what the
// listing showed: never a directory, a link only as the link it was, a
// read-only file only when asked. `taken` is a stat of the entry without
// following a link, taken since the listing (null: taken here).
int DeleteListedEntry(int directoryFd, const TableEntry& entry, const struct stat* taken, ReadOnlyFile readOnly);

// "/proc/self/fd/N": names exactly the file that descriptor holds, for the
// calls that take a path only (chmod, setxattr on an O_PATH descriptor).
std::string DescriptorPath(int fd);

namespace internal {
// Holds back the signals that end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) for its lifetime: a named new file is made and held, or renamed
// into place, between two of them, never in the middle; a signal that came
// meanwhile ends the program right after.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace internal

// Opens a file named by a host path for reading (the configuration file on
// no drive, VREP's source): only a regular file, never waited on; 0 or a
// DOS error.
int OpenHostForRead(const std::string& hostPath, int& fd);

// The files this run created or emptied for its output (report files),
// known by device and inode: a listing that meets one of them under any
// name, through any drive, knows it for the run's own. Forgotten when the
// drives are set up for a run.
bool IsFileOfThisRun(const struct stat& st);
bool AnyFileOfThisRun();
void ForgetFilesOfThisRun();

// Where hidden, system and archive live, as Wine and Samba keep them.
inline constexpr const char* kXattrName = "user.DOSATTRIB";

// The extended attribute `attribute` of entry `name` of an open directory,
// read with getxattrat where the kernel has it, so that no host path is
// resolved again: the length read, or -1 with errno set. kAskByPath when the
// kernel lacks the call or a filter forbids it: the caller asks by path.
inline constexpr long kAskByPath = -2;
long GetAttributeAt(int directoryFd, const std::string& name, bool followLink, const char* attribute, char* buffer,
                    std::size_t size);

// The permission bits of a file made read-only or writable, as the
// read-only attribute sets them: no write bit at all, or write permission
// where there is read permission as the umask allows (at least the owner's).
// Bits change only when read-only really changes.
mode_t ModeWithReadOnly(mode_t mode, bool readOnly);

// Opens the directory of a listed entry below `parent` as a handle of a path
// (a link only when the listing showed one): 5 for a link where a directory
// was listed or no search permission, 4 when descriptors ran out, else 3.
int OpenChildHandle(const std::shared_ptr<DirHandle>& parent, const TableEntry& entry,
                    std::shared_ptr<DirHandle>& child);
// The same for the walk's entry into directory `entry` of the listing
// `listing` of `parent`: what was read ahead of it, where that is there and
// the parent has not changed since the listing (so that the name still
// leads to what the workers opened).
int OpenWalkedChildHandle(const std::shared_ptr<DirHandle>& parent, const NameTable& listing,
                          const TableEntry& entry, std::shared_ptr<DirHandle>& child);

// Makes directory `entry` of `listing`, the table of the last directory of
// `parentPath` (a path of `drive`, as a search of it holds), the current
// directory of the drive and the drive current; never through a link.
// Errors as OpenChildHandle's.
int EnterListedDirectory(int drive, const HandlePath& parentPath, const NameTable& listing,
                         const TableEntry& entry);

// Opens directory `name` of directory `parentFd`: through a link only when
// `followLink` (the listing showed a link to a directory), else O_NOFOLLOW;
// `st` is its fstat. Errors: 5 (a link where a directory was listed, no
// permission), 4 (descriptors used up), 3.
int OpenDirectoryAt(int parentFd, const char* name, bool followLink, int& fd, struct stat& st);
// The same open on any thread, the descriptor budget left alone: 0 or the
// errno value (ELOOP for a link that is not to be followed). A directory that
// may be entered but not read comes as an O_PATH descriptor.
int OpenDirectoryErrno(int parentFd, const char* name, bool followLink, int& fd, struct stat& st);

// The number of directory descriptors the current paths may hold open, from
// the descriptor limit; called when the drives are set up.
void SetDescriptorBudget();

}  // namespace dos
