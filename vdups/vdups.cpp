// VDUPS: the file names found in two or more directories of a tree, of a
// whole drive or of every drive from one on, each with all its locations in
// walk order, then five totals.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "lib/switches.h"
#include "platform/dos.h"
#include "walker/walker.h"

namespace {

Text CurrentSaved;
Text TargetSaved;
std::int64_t FilesCounted = 0;
std::int64_t NamesDuplicated = 0;
std::int64_t DuplicateFileNames = 0;
std::int64_t Bytes = 0;
// Start path, mask and the directories-searched figure, lent to the walker.
Walk Search;

// ---------------------------------------------------------------------------
// The file name table.
//
// A drive of a million files must fit, so nothing is kept per file that the
// report does not need. A directory's path is stored once and each file
// refers to it by number; directories are numbered in the order they are
// visited, so for one name the numbers are the walk order (a name occurs once
// in a directory). A name is kept once, in the 12 bytes an 8.3 name takes,
// padded with zero bytes: byte order of the padded names is the order of the
// names, the shorter first on a common prefix. Size, date and attributes are
// what costs to fetch, and only repeated names are listed: a later occurrence
// of a name already seen is fetched while its directory is searched; the
// first occurrence of a name is fetched only if the name turns out to repeat,
// by searching its directory again after the walk.

constexpr std::size_t kNameBytes = 12;

struct PackedName {
  char bytes[kNameBytes];
};

bool operator<(const PackedName& a, const PackedName& b) { return std::memcmp(a.bytes, b.bytes, kNameBytes) < 0; }
bool operator==(const PackedName& a, const PackedName& b) { return std::memcmp(a.bytes, b.bytes, kNameBytes) == 0; }

PackedName Pack(const Text& name) {
  PackedName packed{};
  std::memcpy(packed.bytes, name.data(), std::min(name.size(), kNameBytes));
  return packed;
}

Text Unpack(const PackedName& name) { return Text(name.bytes, strnlen(name.bytes, kNameBytes)); }

// What a location line shows besides the directory, in 16 bytes.
struct Details {
  std::int64_t size = 0;
  std::int16_t year = 1980;
  std::uint8_t month = 1, day = 1, hour = 0, minute = 0;
  std::uint8_t attributes = 0;
};

// One distinct name and the directory of its first occurrence.
struct NameEntry {
  PackedName name;
  std::uint32_t firstDirectory;
};

// Every occurrence after the first, in walk order.
struct LaterOccurrence {
  std::uint32_t name;  // index in Names
  std::uint32_t directory;
  Details details;
};

// Paths as the location lines show them, ending in a backslash.
std::vector<Text> Directories;
std::vector<NameEntry> Names;
std::vector<LaterOccurrence> Later;
// Open addressing over Names: index + 1, 0 for a free slot. A power of two.
std::vector<std::uint32_t> Slots;

std::uint64_t HashOf(const PackedName& name) {
  std::uint64_t head;
  std::uint32_t tail;
  std::memcpy(&head, name.bytes, 8);
  std::memcpy(&tail, name.bytes + 8, 4);
  std::uint64_t h = (head ^ (static_cast<std::uint64_t>(tail) << 29)) * 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 31);
}

// The slot holding `name`, or the free slot where it belongs.
std::size_t SlotOf(const PackedName& name) {
  const std::size_t mask = Slots.size() - 1;
  std::size_t slot = HashOf(name) & mask;
  while (Slots[slot] != 0 && !(Names[Slots[slot] - 1].name == name)) slot = (slot + 1) & mask;
  return slot;
}

void GrowSlots() {
  std::vector<std::uint32_t> old;
  old.swap(Slots);
  Slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (std::uint32_t index : old) {
    if (index != 0) Slots[SlotOf(Names[index - 1].name)] = index;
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
[[noreturn]] void NotEnoughMemory() {
  std::vector<Text>().swap(Directories);
  std::vector<NameEntry>().swap(Names);
  std::vector<LaterOccurrence>().swap(Later);
  std::vector<std::uint32_t>().swap(Slots);
  SetColour(12);
  ScreenLineEnd();
  ScreenLineEnd();
  ScreenLineEnd();
  ScreenLine("ERROR: Not Enough Memory To Load File Table.");
  ScreenLineEnd();
  ScreenLineEnd();
  ErrorExit();
}

// ---------------------------------------------------------------------------
// The progress indicator.

constexpr int kCountColumn = 5;
constexpr int kCountRow = 8;
// A terminal draws each change, so the count is sent at most this often; the
// last value is always sent when the walk ends.
constexpr auto kCountInterval = std::chrono::milliseconds(5);
// Nothing is written before the first file is counted.
std::int64_t CountShown = 0;
std::chrono::steady_clock::time_point CountShownAt;

void ShowProgressIndicator() {
  dos::SetCursor(1, 6);
  SetColour(11);
  ScreenLine("PROCESSING...");
  ScreenLine("  \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  ScreenLine("  \xBA      \xBA");
  ScreenLine("  \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
}

void ShowFilesCounted() {
  Text count = std::to_string(FilesCounted);
  if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
  WriteAt(kCountColumn, kCountRow, count);
  CountShown = FilesCounted;
  CountShownAt = std::chrono::steady_clock::now();
}

// In line mode the count would be cleared unseen before it is written out.
// With Question on, the walk stops before each directory: the count must be
// the one of the walk so far.
void UpdateFilesCounted(bool walkEnded) {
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

void AddOccurrence(dos::DirectorySearch& search, std::uint32_t directory) {
  FilesCounted += 1;
  if ((FilesCounted & 255) == 0) UpdateFilesCounted(false);
  const PackedName name = Pack(search.Name());
  if ((Names.size() + 1) * 10 > Slots.size() * 7) GrowSlots();
  const std::size_t slot = SlotOf(name);
  if (Slots[slot] != 0) {
    Later.push_back(LaterOccurrence{Slots[slot] - 1, directory, DetailsOf(search)});
    return;
  }
  Names.push_back(NameEntry{name, directory});
  Slots[slot] = static_cast<std::uint32_t>(Names.size());
}

void VisitDirectory(const Text& path, const Text& mask) {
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

// Indexes into Names of the names that repeat, in name order.
std::vector<std::uint32_t> Repeated;
// For each entry of Repeated, its first occurrence's details.
std::vector<Details> FirstDetails;

// Puts the repeated names in order and the later occurrences in the order of
// their names, each name's in walk order.
void OrderRepeatedNames() {
  std::vector<std::uint32_t>().swap(Slots);
  // Rank of each name among the repeated ones; 0 for a name seen once.
  std::vector<std::uint32_t> rank(Names.size(), 0);
  for (const LaterOccurrence& later : Later) {
    if (rank[later.name] == 0) {
      rank[later.name] = 1;
      Repeated.push_back(later.name);
    }
  }
  std::sort(Repeated.begin(), Repeated.end(),
            [](std::uint32_t a, std::uint32_t b) { return Names[a].name < Names[b].name; });
  for (std::size_t i = 0; i < Repeated.size(); ++i) rank[Repeated[i]] = static_cast<std::uint32_t>(i);
  for (LaterOccurrence& later : Later) later.name = rank[later.name];
  std::sort(Later.begin(), Later.end(), [](const LaterOccurrence& a, const LaterOccurrence& b) {
    return a.name != b.name ? a.name < b.name : a.directory < b.directory;
  });
}

Text WithoutTrailingBackslash(const Text& directory) {
  if (directory.size() <= 3) return directory;
  return directory.substr(0, directory.size() - 1);
}

// The first occurrences of the repeated names, fetched directory by
// directory. The current directories of the drives are put back afterwards.
// A file that has gone since the walk keeps empty details.
void FetchFirstOccurrences() {
  FirstDetails.assign(Repeated.size(), Details{});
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
    if (dos::ChangeDirectory(WithoutTrailingBackslash(directory)) == dos::kErrorNone) {
      dos::DirectorySearch search;
      for (int result = search.FindFirst("*.*", dos::kAttributeAll); result == dos::kErrorNone;
           result = search.FindNext()) {
        if (search.IsDirectory()) continue;
        const PackedName name = Pack(search.Name());
        auto found = std::lower_bound(wanted.begin() + static_cast<long>(i), wanted.begin() + static_cast<long>(end),
                                      name, [](const Wanted& w, const PackedName& n) {
                                        return Names[Repeated[w.repeated]].name < n;
                                      });
        if (found != wanted.begin() + static_cast<long>(end) && Names[Repeated[found->repeated]].name == name) {
          FirstDetails[found->repeated] = DetailsOf(search);
        }
      }
    }
    i = end;
  }
  // A directory that has gone meanwhile leaves its drive where the search
  // went; the totals report their own saved directories if they cannot be
  // entered.
  for (const Text& drive : drivesAtStart) dos::ChangeDirectory(drive);
  if (!currentAtStart.empty()) dos::ChangeDirectory(currentAtStart);
}

// ---------------------------------------------------------------------------
// The report.

// Rows a line takes on the screen: a line of 80 columns fills its row, and
// the line end then takes the next.
int RowsOf(const Text& line) { return static_cast<int>(line.size() / dos::ScreenColumns()) + 1; }

// One group's lines, counted for paging. A group that fits the rest of the
// page is counted at once; one that does not is counted line by line, so that
// it pauses where the page is full, as often as needed, instead of scrolling
// past unseen.
class GroupPaging {
 public:
  explicit GroupPaging(int rows) : byLine_(!Settings.Non_Stop && LineCount + rows > LinesPerScreen()) {
    if (!byLine_) PageControl(rows);
  }
  void BeforeLine(const Text& line) {
    if (byLine_) PageControl(RowsOf(line));
  }

 private:
  bool byLine_;
};

Text LocationLine(std::uint32_t directory, const Details& details) {
  return FileEntryReportText(EntryOf(Directories[directory], details));
}

void ReportGroup(std::size_t repeated, std::vector<LaterOccurrence>::const_iterator later,
                 std::vector<LaterOccurrence>::const_iterator laterEnd) {
  const NameEntry& entry = Names[Repeated[repeated]];
  const std::int64_t count = 1 + (laterEnd - later);
  NamesDuplicated += 1;
  DuplicateFileNames += count;
  const Text nameLine = Unpack(entry.name);

  // The rows of a group matter only where a page can be full; elsewhere the
  // lines are counted as lines.
  int rows = static_cast<int>(count) + 1;
  if (!Settings.Non_Stop && dos::ScreenIsTerminal()) {
    rows = RowsOf(nameLine) + RowsOf(LocationLine(entry.firstDirectory, FirstDetails[repeated]));
    for (auto occurrence = later; occurrence != laterEnd; ++occurrence) {
      rows += RowsOf(LocationLine(occurrence->directory, occurrence->details));
    }
  }
  ClearCurrentLine();
  GroupPaging paging(rows);

  paging.BeforeLine(nameLine);
  SetColour(11);
  ScreenLine(nameLine);
  if (Settings.Print) PrinterLine(nameLine);
  if (Settings.Report) ReportLine(nameLine);
  auto writeLocation = [&paging](std::uint32_t directory, const Details& details) {
    const Text line = LocationLine(directory, details);
    paging.BeforeLine(line);
    SetColour(14);
    Bytes += details.size;
    ScreenLine(line);
    if (Settings.Report) ReportLine(line);
    if (Settings.Print) PrinterLine(line);
  };
  writeLocation(entry.firstDirectory, FirstDetails[repeated]);
  for (; later != laterEnd; ++later) writeLocation(later->directory, later->details);
}

void ReportDuplicates() {
  for (int row = 6; row <= 9; ++row) {
    dos::SetCursor(1, row);
    dos::ClearToEndOfLine();
  }
  auto later = Later.cbegin();
  for (std::size_t repeated = 0; repeated < Repeated.size(); ++repeated) {
    auto end = later;
    while (end != Later.cend() && end->name == repeated) ++end;
    ReportGroup(repeated, later, end);
    later = end;
  }
}

void ShowDuplicateTotals() {
  ClearCurrentLine();
  if (!TargetSaved.empty() && DirectoryExists(TargetSaved)) ChangeDirectory(TargetSaved);
  ChangeDirectory(CurrentSaved);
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
void TakeParameterOne() {
  const Text parameter = dos::Parameter(1);
  Search.startPath = dos::CurrentDirectory(0);
  if (parameter.empty() || parameter.find('=') != Text::npos) {
    // DOS never passes an empty parameter; one given from a Linux shell ("")
    // stands for none, not for a switch without a letter.
    if (!parameter.empty()) ApplySwitches(0, 1);
    CurrentSaved = dos::CurrentDirectory(0);
    TargetSaved.clear();
    return;
  }
  const PathParts parts = SplitPath(parameter);
  Search.startPath = parts.drive + "\\";
  CurrentSaved = dos::CurrentDirectory(0);
  if (!CurrentSaved.empty() && CurrentSaved[0] == parts.drive[0]) {
    TargetSaved.clear();
  } else {
    TargetSaved = dos::CurrentDirectory(parts.drive[0] - 'A' + 1);
  }
}

void Run() {
  InitSettings(kVdups, 1, dos::ParameterCount());
  // The whole tree is always searched, and only an exclusion given as
  // parameter 1 (applied below) applies.
  Settings.SubDirectories = true;
  ApplySettingLine("Xclude_Off=YES");
  Bytes = 0;
  Directories.clear();
  Names.clear();
  Later.clear();
  Slots.clear();
  Repeated.clear();
  FirstDetails.clear();

  TakeParameterOne();
  FilesCounted = 0;
  Search.directories = 0;
  NamesDuplicated = 0;
  DuplicateFileNames = 0;
  CountShown = 0;
  Search.mask = "*.*";
  Search.visitDirectory = VisitDirectory;

  ShowProgressIndicator();
  if (Settings.AllDrives) {
    WalkAllDrives(Search);
  } else {
    TreeWalk(Search, Search.startPath);
  }
  UpdateFilesCounted(true);

  OrderRepeatedNames();
  FetchFirstOccurrences();
  ReportDuplicates();
  ShowDuplicateTotals();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    dos::StartProgram(argc, argv);
    Run();
  } catch (const std::bad_alloc&) {
    NotEnoughMemory();
  }
  dos::EndProgram(0);
}
