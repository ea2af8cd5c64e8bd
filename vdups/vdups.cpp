// VDUPS: the file names found in two or more directories of a tree, of a
// whole drive or of every drive from one on, each with all its locations in
// walk order, then five totals.
#include "vdups/vdups.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "lib/switches.h"
#include "platform/dos.h"
#include "walker/walker.h"

namespace {

// ---------------------------------------------------------------------------
// The file name table.
//
// A drive of a million files must fit, so nothing is kept per file that the
// report does not need. A directory's path is stored once and each file
// refers to it by number; directories are numbered in the order they are
// visited, so for one name the numbers are the walk order. Files are grouped
// by their own names (dos::OwnName), never by aliases, which are numbered per
// directory: one name may occur twice in a directory (README.TXT and
// readme.txt). A name is kept once. Size, date and attributes are what costs
// to fetch, and only repeated names are listed: a later occurrence of a name
// already seen is fetched while its directory is searched; the first
// occurrence of a name is fetched only if the name turns out to repeat, by
// searching its directory again after the walk.

constexpr std::size_t kNameBytes = 12;

// A name of up to 12 bytes (every name that needs no alias) is kept in its
// 12 bytes, padded with zero bytes. A longer one is kept in LongNames, and
// the 12 bytes say where: a zero byte (no name begins with one), its length
// and its place.
struct StoredName {
  char bytes[kNameBytes];
};

// Long names, in blocks that never move, so that the store grows without
// copying what it holds.
class LongNameStore {
 public:
  std::uint64_t Add(std::string_view name) {
    if (blocks_.empty() || used_ + name.size() > kBlockBytes) {
      blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
      used_ = 0;
    }
    const std::uint64_t place = (blocks_.size() - 1) * kBlockBytes + used_;
    std::memcpy(blocks_.back().get() + used_, name.data(), name.size());
    used_ += name.size();
    return place;
  }
  std::string_view At(std::uint64_t place, std::size_t length) const {
    return std::string_view(blocks_[place / kBlockBytes].get() + place % kBlockBytes, length);
  }
  void Clear() {
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = 0;
  }

 private:
  // A host name has at most 255 bytes; with "/" and ".EXE" it fits many
  // times.
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
};
// The order of the name lines: byte order of what they show, the shorter
// first on a common prefix. Only a name code page 437 cannot hold shows
// other than it is kept.
bool ShownBefore(std::string_view a, std::string_view b) {
  if (!a.starts_with('/') && !b.starts_with('/')) return a < b;
  const Text shownA = dos::ShownOwnName(a);
  const Text shownB = dos::ShownOwnName(b);
  return shownA != shownB ? shownA < shownB : a < b;
}

// What a location line shows besides the directory, in 16 bytes.
struct Details {
  std::int64_t size = 0;
  std::int16_t year = 1980;
  std::uint8_t month = 1, day = 1, hour = 0, minute = 0;
  std::uint8_t attributes = 0;
};

// One distinct name and the directory of its first occurrence.
struct NameEntry {
  StoredName name;
  std::uint32_t firstDirectory;
};

// Every occurrence after the first, in walk order. `name` is the index in
// Names, or, for a file whose DOS name is not its own name (an alias, a
// case twin's), kAliased and the index in Aliases.
constexpr std::uint32_t kAliased = 0x80000000u;
struct LaterOccurrence {
  std::uint32_t name;
  std::uint32_t directory;
  Details details;
};

// The DOS name of such a file, with its name's index in Names.
struct AliasedOccurrence {
  std::uint32_t name;
  StoredName dosName;
};

// One run's state: a fresh one is a fresh run.
struct VdupsRun {
  Text CurrentSaved;
  Text TargetSaved;
  std::int64_t FilesCounted = 0;
  std::int64_t NamesDuplicated = 0;
  std::int64_t DuplicateFileNames = 0;
  std::int64_t Bytes = 0;
  // Start path, mask and the directories-searched figure, lent to the walker.
  Walk Search;

  // The file name table.
  LongNameStore LongNames;
  // Paths as the location lines show them, ending in a backslash.
  std::vector<Text> Directories;
  std::vector<NameEntry> Names;
  std::vector<LaterOccurrence> Later;
  std::vector<AliasedOccurrence> Aliases;
  // Open addressing over Names: index + 1, 0 for a free slot. A power of two.
  std::vector<std::uint32_t> Slots;

  // The progress indicator. Nothing is written before the first file is
  // counted.
  std::int64_t CountShown = 0;
  std::chrono::steady_clock::time_point CountShownAt;

  // After the walk: indexes into Names of the names that repeat, in name
  // order.
  std::vector<std::uint32_t> Repeated;
  // For each entry of Repeated, its first occurrence's details, and its DOS
  // name where that is not the name line's (empty where it is).
  std::vector<Details> FirstDetails;
  std::vector<StoredName> FirstDosNames;

  int Main(int argc, char** argv);

  StoredName Store(std::string_view name);
  std::string_view ViewOf(const StoredName& stored) const;
  std::uint32_t NameOf(const LaterOccurrence& later) const;
  std::size_t SlotOf(std::string_view name, std::uint64_t hash) const;
  void GrowSlots();
  [[noreturn]] void NotEnoughMemory();

  void ShowFilesCounted();
  void UpdateFilesCounted(bool walkEnded);

  void AddOccurrence(dos::DirectorySearch& search, std::uint32_t directory);
  void VisitDirectory(const Text& path, const Text& mask);

  void OrderRepeatedNames();
  void FetchFirstOccurrences();

  Text LocationLine(std::uint32_t directory, const StoredName& dosName, const Details& details) const;
  StoredName DosNameOf(const LaterOccurrence& later) const;
  void ReportGroup(std::size_t repeated, std::vector<LaterOccurrence>::const_iterator later,
                   std::vector<LaterOccurrence>::const_iterator laterEnd);
  void ReportDuplicates();
  void ShowDuplicateTotals();

  void TakeParameterOne();
  void Run();
};

StoredName VdupsRun::Store(std::string_view name) {
  StoredName stored{};
  if (name.size() <= kNameBytes) {
    std::memcpy(stored.bytes, name.data(), name.size());
    return stored;
  }
  const auto length = static_cast<std::uint16_t>(name.size());
  const std::uint64_t place = LongNames.Add(name);
  std::memcpy(stored.bytes + 2, &length, sizeof length);
  std::memcpy(stored.bytes + 4, &place, sizeof place);
  return stored;
}

std::string_view VdupsRun::ViewOf(const StoredName& stored) const {
  if (stored.bytes[0] != 0) return std::string_view(stored.bytes, strnlen(stored.bytes, kNameBytes));
  std::uint16_t length;
  std::uint64_t place;
  std::memcpy(&length, stored.bytes + 2, sizeof length);
  std::memcpy(&place, stored.bytes + 4, sizeof place);
  return LongNames.At(place, length);
}

std::uint32_t VdupsRun::NameOf(const LaterOccurrence& later) const {
  return (later.name & kAliased) != 0 ? Aliases[later.name & ~kAliased].name : later.name;
}

std::uint64_t HashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The slot holding `name`, or the free slot where it belongs.
std::size_t VdupsRun::SlotOf(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = Slots.size() - 1;
  std::size_t slot = hash & mask;
  while (Slots[slot] != 0 && ViewOf(Names[Slots[slot] - 1].name) != name) slot = (slot + 1) & mask;
  return slot;
}

void VdupsRun::GrowSlots() {
  std::vector<std::uint32_t> old;
  old.swap(Slots);
  Slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (std::uint32_t index : old) {
    if (index == 0) continue;
    const std::string_view name = ViewOf(Names[index - 1].name);
    Slots[SlotOf(name, HashOf(name))] = index;
  }
}

Details DetailsOf(dos::DirectorySearch& search) {
  Details details;
  details.attributes = search.Attributes();
  details.size = search.Size();
  const dos::DateTime time = search.ModificationTime();
  details.year = static_cast<std::int16_t>(time.year);
  details.month = static_cast<std::uint8_t>(time.month);
  details.day = static_cast<std::uint8_t>(time.day);
  details.hour = static_cast<std::uint8_t>(time.hour);
  details.minute = static_cast<std::uint8_t>(time.minute);
  return details;
}

DirectoryEntry EntryOf(const Text& directory, const Details& details) {
  DirectoryEntry entry;
  entry.name = directory;
  entry.attributes = details.attributes;
  entry.size = details.size;
  entry.time = dos::DateTime{details.year, details.month, details.day, details.hour, details.minute, 0};
  return entry;
}

// Every allocation of the table may fail; what has been gathered is given up,
// so that the message itself has memory to be written with.
void VdupsRun::NotEnoughMemory() {
  std::vector<Text>().swap(Directories);
  std::vector<NameEntry>().swap(Names);
  std::vector<LaterOccurrence>().swap(Later);
  std::vector<AliasedOccurrence>().swap(Aliases);
  std::vector<std::uint32_t>().swap(Slots);
  LongNames.Clear();
  ShowHeldWalkWarnings();
  ErrorExitWith("ERROR: Not Enough Memory To Load File Table.", {.before = 3, .after = 2});
}

// ---------------------------------------------------------------------------
// The progress indicator.

constexpr int kCountColumn = 5;
constexpr int kCountRow = 8;
// A terminal draws each change, so the count is sent at most this often; the
// last value is always sent when the walk ends.
constexpr auto kCountInterval = std::chrono::milliseconds(5);

void ShowProgressIndicator() {
  dos::SetCursor(1, 6);
  SetColour(kStatusColour);
  ScreenLine("PROCESSING...");
  ScreenLine("  \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  ScreenLine("  \xBA      \xBA");
  ScreenLine("  \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
}

void VdupsRun::ShowFilesCounted() {
  Text count = std::to_string(FilesCounted);
  if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
  WriteAt(kCountColumn, kCountRow, count);
  CountShown = FilesCounted;
  CountShownAt = std::chrono::steady_clock::now();
}

// In line mode the count would be cleared unseen before it is written out.
// With Question on, the walk stops before each directory: the count must be
// the one of the walk so far.
void VdupsRun::UpdateFilesCounted(bool walkEnded) {
  if (CountShown == FilesCounted) return;
  if (!dos::ScreenIsTerminal()) {
    if (walkEnded) ShowFilesCounted();
    return;
  }
  if (walkEnded || Settings.Question || std::chrono::steady_clock::now() - CountShownAt >= kCountInterval) {
    ShowFilesCounted();
    dos::FlushScreen();
  }
}

// ---------------------------------------------------------------------------
// The walk.

void VdupsRun::AddOccurrence(dos::DirectorySearch& search, std::uint32_t directory) {
  FilesCounted += 1;
  if ((FilesCounted & 255) == 0) UpdateFilesCounted(false);
  const Text own = dos::OwnName(search);
  const std::uint64_t hash = HashOf(own);
  if ((Names.size() + 1) * 10 > Slots.size() * 7) GrowSlots();
  const std::size_t slot = SlotOf(own, hash);
  if (Slots[slot] != 0) {
    std::uint32_t name = Slots[slot] - 1;
    if (search.Name() != own) {
      Aliases.push_back(AliasedOccurrence{name, Store(search.Name())});
      name = static_cast<std::uint32_t>(Aliases.size() - 1) | kAliased;
    }
    Later.push_back(LaterOccurrence{name, directory, DetailsOf(search)});
    return;
  }
  Names.push_back(NameEntry{Store(own), directory});
  Slots[slot] = static_cast<std::uint32_t>(Names.size());
}

void VdupsRun::VisitDirectory(const Text& path, const Text& mask) {
  const Text directory = (!path.empty() && path.back() == '\\') ? path : path + "\\";
  bool numbered = false;
  dos::DirectorySearch search;
  for (int result = search.FindFirst(mask, dos::kAttributeAll); result == dos::kErrorNone;
       result = search.FindNext()) {
    if (search.IsDirectory() || search.Name().starts_with(".")) continue;
    // Only a directory that holds files takes a number and its path.
    if (!numbered) {
      Directories.push_back(directory);
      numbered = true;
    }
    AddOccurrence(search, static_cast<std::uint32_t>(Directories.size() - 1));
  }
  UpdateFilesCounted(false);
}

// ---------------------------------------------------------------------------
// After the walk: the repeated names in order, their first occurrences
// fetched.

// Puts the repeated names in order and the later occurrences in the order of
// their names, each name's in walk order.
void VdupsRun::OrderRepeatedNames() {
  std::vector<std::uint32_t>().swap(Slots);
  // Rank of each name among the repeated ones; 0 for a name seen once.
  std::vector<std::uint32_t> rank(Names.size(), 0);
  for (const LaterOccurrence& later : Later) {
    const std::uint32_t name = NameOf(later);
    if (rank[name] == 0) {
      rank[name] = 1;
      Repeated.push_back(name);
    }
  }
  std::sort(Repeated.begin(), Repeated.end(), [this](std::uint32_t a, std::uint32_t b) {
    return ShownBefore(ViewOf(Names[a].name), ViewOf(Names[b].name));
  });
  for (std::size_t i = 0; i < Repeated.size(); ++i) rank[Repeated[i]] = static_cast<std::uint32_t>(i);
  for (LaterOccurrence& later : Later) {
    if ((later.name & kAliased) != 0) {
      AliasedOccurrence& aliased = Aliases[later.name & ~kAliased];
      aliased.name = rank[aliased.name];
    } else {
      later.name = rank[later.name];
    }
  }
  // Within a directory the walk took a name's files in the order of their
  // DOS names, as the search returns them.
  auto dosNameOf = [this](const LaterOccurrence& later) {
    return (later.name & kAliased) != 0 ? ViewOf(Aliases[later.name & ~kAliased].dosName)
                                        : ViewOf(Names[Repeated[later.name]].name);
  };
  std::sort(Later.begin(), Later.end(), [this, &dosNameOf](const LaterOccurrence& a,
                                                           const LaterOccurrence& b) {
    const std::uint32_t nameA = NameOf(a), nameB = NameOf(b);
    if (nameA != nameB) return nameA < nameB;
    if (a.directory != b.directory) return a.directory < b.directory;
    return dosNameOf(a) < dosNameOf(b);
  });
}

Text WithoutTrailingBackslash(const Text& directory) {
  if (directory.size() <= 3) return directory;
  return directory.substr(0, directory.size() - 1);
}

// The first occurrences of the repeated names, fetched directory by
// directory: the first file of the name in the directory's order, with the
// DOS name it has there now. The current directories of the drives are put
// back afterwards. A file that has gone since the walk keeps empty details.
void VdupsRun::FetchFirstOccurrences() {
  FirstDetails.assign(Repeated.size(), Details{});
  FirstDosNames.assign(Repeated.size(), StoredName{});
  std::vector<bool> found(Repeated.size(), false);
  struct Wanted {
    std::uint32_t directory;
    std::uint32_t repeated;  // index in Repeated
  };
  std::vector<Wanted> wanted;
  wanted.reserve(Repeated.size());
  for (std::size_t i = 0; i < Repeated.size(); ++i) {
    wanted.push_back(Wanted{Names[Repeated[i]].firstDirectory, static_cast<std::uint32_t>(i)});
  }
  // Within a directory, in name order, as Repeated is.
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const Wanted& a, const Wanted& b) { return a.directory < b.directory; });

  // The walk left each drive in some directory, and the totals change back
  // from there: each drive searched again is put back where it was.
  const Text currentAtStart = dos::CurrentDirectory(0);
  std::vector<Text> drivesAtStart;
  for (std::size_t i = 0; i < wanted.size();) {
    std::size_t end = i;
    while (end < wanted.size() && wanted[end].directory == wanted[i].directory) ++end;
    const Text& directory = Directories[wanted[i].directory];
    const Text driveAtStart = dos::CurrentDirectory(directory[0] - 'A' + 1);
    const bool seen = std::any_of(drivesAtStart.begin(), drivesAtStart.end(),
                                  [&](const Text& saved) { return saved[0] == directory[0]; });
    if (!seen && !driveAtStart.empty()) drivesAtStart.push_back(driveAtStart);
    if (dos::TryChangeDirectory(WithoutTrailingBackslash(directory)) == dos::kErrorNone) {
      dos::DirectorySearch search;
      for (int result = search.FindFirst("*.*", dos::kAttributeAll); result == dos::kErrorNone;
           result = search.FindNext()) {
        if (search.IsDirectory()) continue;
        const Text own = dos::OwnName(search);
        auto first = wanted.begin() + static_cast<long>(i);
        auto last = wanted.begin() + static_cast<long>(end);
        auto match = std::lower_bound(first, last, own, [this](const Wanted& w, const Text& name) {
          return ShownBefore(ViewOf(Names[Repeated[w.repeated]].name), name);
        });
        if (match == last || ViewOf(Names[Repeated[match->repeated]].name) != own) continue;
        // A case twin later in the directory is a later occurrence.
        if (found[match->repeated]) continue;
        found[match->repeated] = true;
        FirstDetails[match->repeated] = DetailsOf(search);
        if (search.Name() != own) FirstDosNames[match->repeated] = Store(search.Name());
      }
    }
    i = end;
  }
  // A directory that has gone meanwhile leaves its drive where the search
  // went; the totals report their own saved directories if they cannot be
  // entered.
  for (const Text& drive : drivesAtStart) dos::TryChangeDirectory(drive);
  if (!currentAtStart.empty()) dos::TryChangeDirectory(currentAtStart);
}

// ---------------------------------------------------------------------------
// The report.

// Rows a line takes on the screen: a line of 80 columns fills its row, and
// the line end then takes the next.
int RowsOf(const Text& line) { return static_cast<int>(line.size() / dos::ScreenColumns()) + 1; }

// One group's lines, counted for paging. A group that does not fit the rest
// of the page moves whole to the next one (the prompt comes before its name
// line); only a group longer than a page is counted line by line, so that it
// pauses where the page is full, as often as needed, instead of scrolling
// past unseen. Lines are counted as lines: the rows a wrapped one takes
// beyond its first are the screen's to count.
class GroupPaging {
 public:
  GroupPaging(int lines, int rows) : byLine_(rows > LinesPerScreen()) {
    if (!byLine_) PageControlForBlock(lines, rows);
  }
  void BeforeLine() {
    if (byLine_) PageControl(1);
  }

 private:
  bool byLine_;
};

// A location line names the file's directory; where the file's DOS name
// there is not the name line (an alias, a case twin's), it names the file
// by its DOS path instead, so that it can be found in the DOS view.
Text VdupsRun::LocationLine(std::uint32_t directory, const StoredName& dosName,
                            const Details& details) const {
  const Text& path = Directories[directory];
  if (dosName.bytes[0] == 0) return FileEntryReportText(EntryOf(path, details));
  return FileEntryReportText(EntryOf(path + Text(ViewOf(dosName)), details));
}

StoredName VdupsRun::DosNameOf(const LaterOccurrence& later) const {
  return (later.name & kAliased) != 0 ? Aliases[later.name & ~kAliased].dosName : StoredName{};
}

void VdupsRun::ReportGroup(std::size_t repeated, std::vector<LaterOccurrence>::const_iterator later,
                           std::vector<LaterOccurrence>::const_iterator laterEnd) {
  const NameEntry& entry = Names[Repeated[repeated]];
  const std::int64_t count = 1 + (laterEnd - later);
  NamesDuplicated += 1;
  DuplicateFileNames += count;
  const Text nameLine = dos::ShownOwnName(ViewOf(entry.name));

  // The rows of a group matter only where a page can be full.
  int rows = static_cast<int>(count) + 1;
  if (!Settings.Non_Stop && dos::ScreenIsTerminal()) {
    rows = RowsOf(nameLine) +
           RowsOf(LocationLine(entry.firstDirectory, FirstDosNames[repeated], FirstDetails[repeated]));
    for (auto occurrence = later; occurrence != laterEnd; ++occurrence) {
      rows += RowsOf(LocationLine(occurrence->directory, DosNameOf(*occurrence), occurrence->details));
    }
  }
  ClearCurrentLine();
  GroupPaging paging(static_cast<int>(count) + 1, rows);

  paging.BeforeLine();
  SetColour(kStatusColour);
  ScreenLine(nameLine);
  if (Settings.Print) PrinterLine(nameLine);
  if (Settings.Report) ReportLine(nameLine);
  auto writeLocation = [this, &paging](std::uint32_t directory, const StoredName& dosName,
                                       const Details& details) {
    const Text line = LocationLine(directory, dosName, details);
    paging.BeforeLine();
    SetColour(kResultColour);
    Bytes += details.size;
    ScreenLine(line);
    if (Settings.Report) ReportLine(line);
    if (Settings.Print) PrinterLine(line);
  };
  writeLocation(entry.firstDirectory, FirstDosNames[repeated], FirstDetails[repeated]);
  for (; later != laterEnd; ++later) writeLocation(later->directory, DosNameOf(*later), later->details);
}

void VdupsRun::ReportDuplicates() {
  for (int row = 6; row <= 9; ++row) {
    dos::SetCursor(1, row);
    dos::ClearToEndOfLine();
  }
  // Written during the walk they would have gone into the frame, and been
  // cleared with it.
  ShowHeldWalkWarnings();
  auto later = Later.cbegin();
  for (std::size_t repeated = 0; repeated < Repeated.size(); ++repeated) {
    auto end = later;
    while (end != Later.cend() && NameOf(*end) == repeated) ++end;
    ReportGroup(repeated, later, end);
    later = end;
  }
}

void VdupsRun::ShowDuplicateTotals() {
  ClearCurrentLine();
  ReturnToSavedDirectories(CurrentSaved, TargetSaved, MissingTarget::kPassedOver);
  PageControl(9);
  const Text labels[] = {
      "Total number of directories searched: ", "Total number of files counted:        ",
      "Number of filenames duplicated:       ", "Number of duplicate filenames:        ",
      "  occupying a total, in bytes, of:    ",
  };
  ShowTotalLines({{labels[0], labels[0], Search.directories},
                  {labels[1], labels[1], FilesCounted},
                  {labels[2], labels[2], NamesDuplicated},
                  {labels[3], labels[3], DuplicateFileNames},
                  {labels[4], labels[4], Bytes}});
  ClosingStep();
}

// ---------------------------------------------------------------------------

// Parameter 1 is a switch when it holds "=" or is empty; otherwise it names
// the drive to search from its root (the rest of it is not looked at).
void VdupsRun::TakeParameterOne() {
  const Text parameter = dos::Parameter(1);
  Search.startPath = dos::CurrentDirectory(0);
  if (parameter.empty() || parameter.find('=') != Text::npos) {
    // DOS never passes an empty parameter; one given from a Linux shell ("")
    // stands for none, not for a switch without a letter.
    if (!parameter.empty()) ApplySwitches(0, 1);
    CurrentSaved = dos::CurrentDirectory(0);
    return;
  }
  const PathParts parts = SplitPath(parameter);
  Search.startPath = parts.drive + "\\";
  CurrentSaved = dos::CurrentDirectory(0);
  TargetSaved = SavedTargetDirectory(CurrentSaved, parts.drive);
}

void VdupsRun::Run() {
  InitSettings(kVdups, 1, dos::ParameterCount());
  // Only an exclusion given as parameter 1 (applied below) applies.
  ApplySettingLine("Xclude_Off=YES");

  TakeParameterOne();
  // The whole tree is always searched, whatever the configuration file and
  // the switches said, parameter 1 among them.
  Settings.SubDirectories = true;
  Search.mask = "*.*";
  Search.visitDirectory = [this](const Text& path, const Text& mask) { VisitDirectory(path, mask); };
  // A repeated name's size, date and attributes come with its directory
  // from the read-ahead's workers, so that the walk only adds to the table.
  Search.visitListsMatchDetails = true;

  HoldWalkWarnings();
  ShowProgressIndicator();
  RunSearchMode(Search);
  UpdateFilesCounted(true);

  OrderRepeatedNames();
  FetchFirstOccurrences();
  ReportDuplicates();
  ShowDuplicateTotals();
}

int VdupsRun::Main(int argc, char** argv) {
  try {
    dos::StartProgram(argc, argv);
    Run();
  } catch (const std::bad_alloc&) {
    NotEnoughMemory();
  }
  dos::EndProgram(EndOfRunExitCode());
}

// The platform's report of a shortage is a plain function: it reaches the
// run under way through this, for as long as the run lasts.
VdupsRun* RunUnderWay = nullptr;

void ReportShortageOfMemory() { RunUnderWay->NotEnoughMemory(); }

class ShortageOfMemoryReport {
 public:
  explicit ShortageOfMemoryReport(VdupsRun& run) {
    RunUnderWay = &run;
    dos::SetShortageOfMemoryReport(ReportShortageOfMemory);
  }
  ~ShortageOfMemoryReport() {
    dos::SetShortageOfMemoryReport(nullptr);
    RunUnderWay = nullptr;
  }
  ShortageOfMemoryReport(const ShortageOfMemoryReport&) = delete;
  ShortageOfMemoryReport& operator=(const ShortageOfMemoryReport&) = delete;
};

}  // namespace

int VdupsMain(int argc, char** argv) {
  VdupsRun run;
  // Also where the run-time cannot even throw for the shortage.
  const ShortageOfMemoryReport report(run);
  return run.Main(argc, argv);
}
