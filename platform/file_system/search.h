#pragma once
// The DOS directory search over the current directory of the current drive.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

inline constexpr std::uint8_t kAttributeReadOnly = 1;
inline constexpr std::uint8_t kAttributeHidden = 2;
inline constexpr std::uint8_t kAttributeSystem = 4;
inline constexpr std::uint8_t kAttributeVolume = 8;
inline constexpr std::uint8_t kAttributeDirectory = 16;
inline constexpr std::uint8_t kAttributeArchive = 32;
inline constexpr std::uint8_t kAttributeAll = 63;

// What a packed DOS date and time hold, without the 1980 to 2107 limit.
struct DateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Whether an 8.3 DOS name matches a DOS mask, as the directory search matches
// one name (an entry with an TwinPlainName is matched by each of its two names):
// name and extension parts matched separately, "?" any character (or the
// padding), "*" the rest of its part. An empty mask, or one with more than one
// dot, matches nothing.
bool MatchesMask(std::string_view dosName, std::string_view mask);

// A name typed in full, as it names the entries of a directory, in every
// program alike: a mask without wildcards (code page 437, as typed text is
// taken in; case ignored) names each entry whose host name it is. It names
// what MatchesMask matches of the DOS names and the case twins' plain names
// too, unless it gives way to a host name that an entry of the directory
// has: then the 8.3 cut, which would make "index.html" the INDEX.HTM of
// another file, does not apply.
//
// Whether the mask is that host name: one that code page 437 holds whole
// (no character it lacks, no control byte, whose glyph stands for another
// name), in either case.
bool IsHostNameTyped(std::string_view mask, std::string_view hostName);
// Whether the mask is a name typed in full that is no 8.3 name: the DOS
// rules would cut it to another, so a host name it is takes it alone.
bool GivesWayToHostName(std::string_view mask);

struct NameTable;
class DirectorySearch;

// The subdirectories of the current directory at one moment. A tree walk
// takes it as it begins a directory's visit, so that of the subdirectories
// its search finds after the visit it walks only those that stood there then:
// what the visit made (a command that makes a directory in each directory it
// runs in) is not walked, what it removed is not found, and one it renamed is
// walked under its new name.
class DirectoryLook {
 public:
  DirectoryLook();
  ~DirectoryLook();
  DirectoryLook(const DirectoryLook&) = delete;
  DirectoryLook& operator=(const DirectoryLook&) = delete;

  // Looks at the current directory of the current drive now. Without a look
  // (never taken, or the directory could not be read) every subdirectory
  // stood there.
  void Take();
  // Whether the directory that the search's current entry is stood in the
  // directory when the look was taken: a directory under the same host name,
  // or the same directory under another.
  bool Showed(const DirectorySearch& search) const;

 private:
  std::shared_ptr<const NameTable> table_;
  // The look's subdirectories, sorted, made when a search first finds the
  // directory changed since.
  mutable bool indexed_ = false;
  mutable std::vector<std::string> hostNames_;
  mutable std::vector<std::uint64_t> inodes_;
};

// One search: FindFirst, then FindNext until it returns kErrorNoMoreFiles (18)
// or kErrorPathNotFound (3, the directory cannot be read). Entries come sorted
// by DOS name, "." and ".." first outside a root. Name and directory bit come
// from the directory read; size, date and attributes are fetched from the host
// only when asked for.
enum class ReadOnlyFile;
struct FoundFileDeletion;
struct AttributeChange;

class DirectorySearch {
 public:
  DirectorySearch();
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  int FindFirst(std::string_view mask, std::uint8_t attributeMask = kAttributeAll);
  // The same for a tree walk's search for subdirectories right after the
  // visit searched the directory: the visit's look at the directory stands
  // when it came moments ago and nothing of ours changed since.
  int FindFirstAsLastSeen(std::string_view mask, std::uint8_t attributeMask = kAttributeAll);
  // The same showing directories alone (the walk's search for
  // subdirectories): the files are passed over, so the ".EXE" rule needs no
  // mode of theirs.
  int FindFirstDirectoryAsLastSeen(std::string_view mask);
  int FindNext();
  // For a program that asks size, date or attributes of file after file of
  // a large directory and changes each (VDELBUT): from the current entry on,
  // a worker thread fetches them a few hundred entries ahead of the search,
  // which takes each one while it is moments old and nothing of ours has
  // changed since, so that the program's own thread waits on its changes
  // alone. Nothing changes for a small directory, or with VTHREADS=1.
  void FetchDetailsAhead();

  const std::string& Name() const;   // 8.3, upper case
  // The entry's own host name as an 8.3 name, upper case, where it is one
  // and Name() is an alias only because another entry of the directory
  // claimed that name first (`readme.txt` beside `README.TXT` is
  // README~1.TXT, its plain name README.TXT); empty otherwise. The search
  // finds an entry whose plain name matches the mask as well as one whose
  // Name() does, so that a case twin is found, changed and kept like the
  // name the user knows it by.
  const std::string& TwinPlainName() const;
  bool IsDirectory() const;
  // A symbolic link to a directory: shown as a directory, never descended
  // into by a tree walk.
  bool IsLinkToDirectory() const;
  // Any symbolic link (to a file or a directory): programs that change files
  // pass over it.
  bool IsLink() const;
  // The drive (1 = A) whose root the current entry is, 0 when it is none: a
  // drive mapped inside another (C=/;D=/media/usb) is also met as a
  // directory of the other. Costs a stat.
  int DriveOfRoot();
  // Whether the current entry is a file this run created or emptied for
  // its output (a report file), known by device and inode, so also when it
  // was named through another drive or name. A link is never one. Costs a
  // stat while the run has such a file.
  bool IsFileOfThisRun();
  std::uint8_t Attributes();         // includes the directory bit
  std::int64_t Size();               // 0 for a directory
  DateTime ModificationTime();       // host modification time, local time
  const std::string& HostName() const;

 private:
  int Begin(std::string_view mask, std::uint8_t attributeMask, bool asLastSeen, bool directoriesOnly);
  friend int ChangeIntoFoundDirectory(const DirectorySearch& search, std::int64_t madeBy, bool& madeLater);
  friend FoundFileDeletion DeleteFoundFile(DirectorySearch& search, ReadOnlyFile readOnly);
  friend int ChangeFoundAttributes(const DirectorySearch& search, const AttributeChange& change,
                                   std::uint8_t& before, std::uint8_t& after);
  friend class DirectoryLook;
  struct State;
  std::unique_ptr<State> state_;
};

// The file system's clock now, in nanoseconds since the epoch (the moment a
// tree walk began), given once whatever is made from then on has a later
// time and whatever was made before has not: a wait of one clock tick at
// most.
std::int64_t MomentNow();

// A tree walk's change into the subdirectory a search of the current
// directory has just found (the search's current entry): the directory the
// listing showed, opened relative to the searched one and never through a
// link, with what was read ahead of it. Errors as TryChangeDirectory's, and
// kErrorAccessDenied for a link put in the directory's place since the
// listing; nothing changes on failure.
int ChangeIntoFoundDirectory(const DirectorySearch& search);
// The same for a walk over the tree as it stood at `madeBy` (nanoseconds
// since the epoch, from MomentNow): a directory made after it is not
// entered (`madeLater` set, kErrorNone, nothing changed). Told by the birth
// time of the directory opened for the change, from the stat its open takes
// anyway (no request more); one whose file system records no birth time is
// entered (its status-change time also moves when an entry is added to a
// directory, so it cannot stand in).
int ChangeIntoFoundDirectory(const DirectorySearch& search, std::int64_t madeBy, bool& madeLater);

// Changes the attributes of the entry a search of the current directory has
// just found (the search's current entry), relative to the searched
// directory: the file itself, opened without following a link and checked to
// be what the listing showed, is read and changed through its descriptor with
// the ending signals held, so that the change is decided on what the file has
// at that moment (never on what the search or a worker fetched) and a signal
// finds it wholly before or wholly after. `before` and `after` are the
// attributes it had and has, read through that descriptor; they are left as
// given when the entry cannot be opened (gone, or no longer what the listing
// showed: the error). A link is passed over, nothing is written through it:
// both are what it shows. Errors as SetAttributes's.
int ChangeFoundAttributes(const DirectorySearch& search, const AttributeChange& change, std::uint8_t& before,
                          std::uint8_t& after);

}  // namespace dos
