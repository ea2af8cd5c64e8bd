// The DOS directory search over the current directory of the current drive.
#include "platform/file_system/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <new>
#include <cerrno>
#include <vector>
#include <cstdint>
#include <climits>
#include <limits>

#include "platform/errors.h"
#include "platform/file_system/attributes_internal.h"
#include "platform/file_system/details_ahead.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/files.h"
#include "platform/file_system/files_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/tables_internal.h"
#include "platform/file_system/thread_scratch.h"

namespace dos {

namespace {

// One part of a name or mask, blank-padded to its width; a "*" in a mask
// fills the rest with "?".
void PadPart(std::string_view part, std::size_t width, bool isMask, char* out) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    char c = part[i];
    if (isMask && c == '*') {
      for (; i < width; ++i) out[i] = '?';
      return;
    }
    out[i] = isMask ? Cp437Upper(c) : c;
  }
  for (; i < width; ++i) out[i] = ' ';
}

// A mask cut into its 8 + 3 padded parts once per search.
struct CompiledMask {
  char pattern[11] = {};
  bool matchesNothing = true;
  bool matchesAll = false;  // all eleven "?": "*.*", "????????.???"

  void Compile(std::string_view mask) {
    matchesNothing = true;
    matchesAll = false;
    if (mask.empty()) return;
    std::size_t maskDot = mask.find('.');
    if (maskDot != std::string_view::npos && mask.find('.', maskDot + 1) != std::string_view::npos) return;
    PadPart(mask.substr(0, maskDot), 8, true, pattern);
    PadPart(maskDot == std::string_view::npos ? std::string_view() : mask.substr(maskDot + 1), 3, true,
            pattern + 8);
    matchesNothing = false;
    fixedCount = 0;
    for (int i = 0; i < 11; ++i)
      if (pattern[i] != '?') fixed[fixedCount++] = i;
    matchesAll = fixedCount == 0;
  }

  // The places of the pattern that are not "?", the only ones compared.
  int fixed[11] = {};
  int fixedCount = 0;

  bool Matches(std::string_view dosName) const {
    if (matchesNothing) return false;
    // "?" matches every character and the padding: nothing to compare.
    if (matchesAll) return true;
    // "." and ".." are all name.
    std::size_t nameDot = std::string_view::npos;
    const bool dots = !dosName.empty() && dosName.size() <= 2 && dosName[0] == '.' &&
                      dosName[dosName.size() - 1] == '.';
    if (!dots) {
      for (std::size_t i = 0; i < dosName.size(); ++i) {
        if (dosName[i] == '.') {
          nameDot = i;
          break;
        }
      }
    }
    const std::size_t baseLength = nameDot == std::string_view::npos ? dosName.size() : nameDot;
    const std::size_t extensionStart = nameDot == std::string_view::npos ? dosName.size() : nameDot + 1;
    const std::size_t extensionLength = dosName.size() - extensionStart;
    // The name as the padded 8 + 3 form would hold it at each fixed place.
    for (int k = 0; k < fixedCount; ++k) {
      const int place = fixed[k];
      char c = ' ';
      if (place < 8) {
        if (static_cast<std::size_t>(place) < baseLength) c = dosName[static_cast<std::size_t>(place)];
      } else if (static_cast<std::size_t>(place - 8) < extensionLength) {
        c = dosName[extensionStart + static_cast<std::size_t>(place - 8)];
      }
      if (pattern[place] != c) return false;
    }
    return true;
  }
};

// The calendar date and time of a count of seconds since 1970 (proleptic
// Gregorian, any year), as gmtime gives it.
void CivilFromSeconds(std::int64_t seconds, DateTime& out) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to a date, after Howard Hinnant's civil_from_days.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  out.year = static_cast<int>(year);
  out.month = static_cast<int>(month);
  out.day = static_cast<int>(day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
}

bool SameAs(const DateTime& d, const struct tm& t) {
  return d.year == t.tm_year + 1900 && d.month == t.tm_mon + 1 && d.day == t.tm_mday && d.hour == t.tm_hour &&
         d.minute == t.tm_min && d.second == t.tm_sec;
}

// Local time of a modification time. localtime_r for every entry of a walk
// is a good part of its cost, so the zone's offset is kept per UTC week. A
// week is converted by adding the offset when localtime_r gives that one
// offset at the start of each of its days and at its end, and the offset
// turns into the same local times there (no leap seconds). No zone changes
// its offset and back within a day (checked against all of tzdata, 1900 to
// 2040); some do within a few days, so a week with any change, and times
// localtime_r cannot convert, go to localtime_r.
bool LocalDateTime(time_t seconds, DateTime& out) {
  constexpr std::int64_t kDay = 86400;
  constexpr std::int64_t kWeek = 7 * kDay;
  struct Week {
    std::int64_t number = INT64_MIN;
    bool linear = false;
    bool probed = false;
    long offset = 0;
  };
  // A week per slot: thirty years of dates fit without crowding one another.
  struct Weeks {
    std::vector<Week> slots = std::vector<Week>(4096);
  };
  std::vector<Week>& weeks = internal::ThreadScratch<Weeks>().slots;
  const std::int64_t s = seconds;
  const std::int64_t number = s / kWeek - (s % kWeek < 0 ? 1 : 0);
  Week& week = weeks[static_cast<std::uint64_t>(number) % weeks.size()];
  if (week.number != number) {
    // The first time of a week goes to localtime_r: probing a week costs
    // eight conversions, worth it only for a week that comes again (the
    // matches of a search may each fall in another week).
    week.number = number;
    week.linear = false;
    week.probed = false;
  } else if (!week.probed) {
    week.probed = true;
    if (number > INT64_MIN / kWeek + 1 && number < INT64_MAX / kWeek - 1) {
      const std::int64_t start = number * kWeek;
      bool linear = true;
      long offset = 0;
      for (int k = 0; k <= 7 && linear; ++k) {
        const time_t probe = static_cast<time_t>(k < 7 ? start + k * kDay : start + kWeek - 1);
        struct tm local {};
        DateTime civil;
        if (localtime_r(&probe, &local) == nullptr || (k != 0 && local.tm_gmtoff != offset)) {
          linear = false;
          break;
        }
        offset = local.tm_gmtoff;
        CivilFromSeconds(static_cast<std::int64_t>(probe) + offset, civil);
        linear = SameAs(civil, local);
      }
      week.linear = linear;
      week.offset = offset;
    }
  }
  if (week.linear) {
    CivilFromSeconds(s + week.offset, out);
    return true;
  }
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return false;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  return true;
}

}  // namespace

bool MatchesMask(std::string_view dosName, std::string_view mask) {
  CompiledMask compiled;
  compiled.Compile(mask);
  return compiled.Matches(dosName);
}

namespace {

// The entries a search shows that are not in the table.
TableEntry DirectoryEntryNamed(const char* name) {
  TableEntry entry;
  entry.dosName = entry.hostName = name;
  entry.isDirectory = true;
  return entry;
}
const TableEntry& DotEntry() {
  static const TableEntry entry = DirectoryEntryNamed(".");
  return entry;
}
const TableEntry& DotDotEntry() {
  static const TableEntry entry = DirectoryEntryNamed("..");
  return entry;
}
// What the accessors show when there is no current entry.
const TableEntry& NoEntry() {
  static const TableEntry entry;
  return entry;
}

}  // namespace

struct DirectorySearch::State {
  HandlePath path;  // the searched directory and the path to it
  int drive = 0;
  std::shared_ptr<const NameTable> table;
  bool isRoot = true;
  CompiledMask mask;
  std::string maskText;
  // The mask is a name typed in full (no wildcards), and whether a host name
  // takes it alone (NameTable::HostNameTakesMask).
  bool typedName = false;
  bool hostNameTakesMask = false;
  std::uint8_t attributeMask = kAttributeAll;
  bool directoriesOnly = false;
  long position = -1;  // -2 ".", -1 "..", then table indexes; see Advance
  long next = 0;       // the place after the current entry

  // The current entry, in the table (which the search holds) or one of the
  // fixed ones.
  const TableEntry* entry = &NoEntry();
  bool statDone = false, statOk = false, attributesDone = false;
  struct stat st {};
  std::uint8_t attributes = 0;
  // The worker fetching details ahead (FetchDetailsAhead), and whether the
  // current entry's stat came from it, with its attributes.
  std::unique_ptr<DetailsAhead> ahead;
  bool statFromAhead = false;
  // The current entry's stat is never the worker's (a file being deleted:
  // its line shows only what the search or the deletion looked at).
  bool ownStatOnly = false;
  std::uint8_t aheadAttributes = 0;

  const DirHandle& Directory() const { return *path.back(); }
  bool HasEntry() const { return entry != &NoEntry(); }

  void Load(long place) {
    position = place;
    statDone = attributesDone = statFromAhead = ownStatOnly = false;
    if (ahead && place >= 0) ahead->Reached(static_cast<std::size_t>(place));
    if (place < 0) {
      entry = place == -2 ? &DotEntry() : &DotDotEntry();
      return;
    }
    entry = &table->entries[static_cast<std::size_t>(place)];
  }

  // Whether the entry is a file this run writes its output into: its kept
  // stat may be older than the run's last write, which changes no count.
  bool KeptStatOfThisRun() const {
    if (!AnyFileOfThisRun()) return false;
    struct stat kept {};
    kept.st_dev = table->device;
    kept.st_ino = entry->inode;
    kept.st_mode = entry->mode;
    return dos::IsFileOfThisRun(kept);
  }

  const struct stat* Stat() {
    if (!statDone) {
      statDone = true;
      if (position >= 0 && entry->statKnown && !entry->statUsed && table->StatsCurrent() && !KeptStatOfThisRun()) {
        entry->statUsed = true;
        // The read's own stat of this entry, moments old.
        st = {};
        st.st_mode = entry->mode;
        st.st_size = entry->size;
        st.st_mtim = entry->modified;
        statOk = true;
      } else if (FetchedDetails fetched; position >= 0 && ahead && !ownStatOnly && ahead->Take(static_cast<std::size_t>(position), fetched) &&
                                         !(AnyFileOfThisRun() && dos::IsFileOfThisRun(fetched.st))) {
        // Taken by the worker since the listing, moments ago, as this
        // search would take it.
        st = fetched.st;
        aheadAttributes = fetched.attributes;
        statOk = statFromAhead = true;
      } else if (position == -1 && path.size() >= 2) {
        // ".." is the directory the DOS path came from, also after a link.
        statOk = fstat(path[path.size() - 2]->Fd(), &st) == 0;
      } else {
        // A link only where the listing showed one: an entry swapped for a
        // link since shows the link, never what it leads to.
        const int follow = position == -2 || entry->isLink ? 0 : AT_SYMLINK_NOFOLLOW;
        statOk = fstatat(Directory().Fd(), position == -2 ? "." : entry->hostName.c_str(), &st, follow) == 0;
      }
    }
    return statOk ? &st : nullptr;
  }

  std::uint8_t Attributes() {
    if (!attributesDone) {
      attributesDone = true;
      if (position < 0) {
        attributes = kAttributeDirectory;
      } else if (entry->attributesKnown && !entry->attributesUsed && table->StatsCurrent()) {
        entry->attributesUsed = true;
        // Fetched with the stat by the read-ahead, moments ago.
        attributes = entry->attributes;
      } else if (const struct stat* s = Stat()) {
        attributes = statFromAhead ? aheadAttributes : AttributesOf(Directory(), entry->hostName, *s, entry->isLink);
      } else {
        attributes = entry->isDirectory ? kAttributeDirectory : kAttributeArchive;
      }
    }
    return attributes;
  }

  // A case twin matches by its plain name as well as by its alias.
  const std::string& TwinPlainName() const {
    static const std::string kNone;
    return position >= 0 && entry->hasTwinPlainName ? table->TwinPlainNameOf(static_cast<std::size_t>(position)) : kNone;
  }

  bool Wanted() {
    if (directoriesOnly && !entry->isDirectory) return false;
    const bool byDosRules =
        !hostNameTakesMask && (mask.Matches(entry->dosName) || (entry->hasTwinPlainName && mask.Matches(TwinPlainName())));
    if (!byDosRules && !(typedName && IsHostNameTyped(maskText, entry->hostName))) return false;
    // As DOS: hidden, system and directory entries only when the attribute
    // mask asks for them; there is no volume label.
    if (attributeMask == kAttributeVolume) return false;
    if (entry->isDirectory && (attributeMask & kAttributeDirectory) == 0) return false;
    std::uint8_t special = kAttributeHidden | kAttributeSystem;
    if ((attributeMask & special) != special) {
      std::uint8_t a = Attributes();
      if ((a & special & ~attributeMask) != 0) return false;
    }
    return true;
  }

  int Advance() {
    long count = static_cast<long>(table->entries.size());
    while (next < count) {
      long place = next++;
      Load(place);
      if (Wanted()) return kErrorNone;
    }
    entry = &NoEntry();
    return kErrorNoMoreFiles;
  }
};

DirectorySearch::DirectorySearch() : state_(std::make_unique<State>()) {}
DirectorySearch::~DirectorySearch() = default;

int DirectorySearch::FindFirst(std::string_view mask, std::uint8_t attributeMask) {
  return Begin(mask, attributeMask, false, false);
}

int DirectorySearch::FindFirstAsLastSeen(std::string_view mask, std::uint8_t attributeMask) {
  return Begin(mask, attributeMask, true, false);
}

int DirectorySearch::FindFirstDirectoryAsLastSeen(std::string_view mask) {
  return Begin(mask, kAttributeAll, true, true);
}

int DirectorySearch::Begin(std::string_view mask, std::uint8_t attributeMask, bool asLastSeen, bool directoriesOnly) {
  State& s = *state_;
  s.ahead.reset();
  s.path = CurrentHandlePath();
  s.drive = CurrentDrive();
  s.table.reset();
  s.entry = &NoEntry();
  if (s.path.empty()) return kErrorPathNotFound;
  int error = kErrorNone;
  // The names of the files the search cannot show need not be final.
  s.table = TableOf(s.Directory(), &error, asLastSeen ? Freshness::kAsLastChecked : Freshness::kCheckNow,
                    directoriesOnly ? ShownNames::Directories() : ShownNames::Matching(mask));
  if (!s.table) return kErrorPathNotFound;
  s.isRoot = s.path.size() == 1;
  s.mask.Compile(mask);
  s.maskText.assign(mask);
  s.typedName = mask.find_first_of("*?") == std::string_view::npos;
  s.hostNameTakesMask = s.typedName && s.table->HostNameTakesMask(mask);
  s.attributeMask = attributeMask;
  s.directoriesOnly = directoriesOnly;
  // DOS gives "." and ".." first in every directory but a root.
  s.next = s.isRoot ? 0 : -2;
  return s.Advance();
}

void DirectorySearch::FetchDetailsAhead() {
  State& s = *state_;
  if (!s.table || s.ahead || s.path.empty()) return;
  const std::size_t first = s.position < 0 ? 0 : static_cast<std::size_t>(s.position);
  try {
    s.ahead = DetailsAhead::Start(s.Directory().Fd(), s.table, first);
  } catch (const std::bad_alloc&) {
    // The search fetches them itself.
  }
}

int DirectorySearch::FindNext() {
  State& s = *state_;
  if (!s.table) return kErrorNoMoreFiles;
  return s.Advance();
}

const std::string& DirectorySearch::Name() const { return state_->entry->dosName; }
bool DirectorySearch::IsDirectory() const { return state_->entry->isDirectory; }
bool DirectorySearch::IsLinkToDirectory() const { return state_->entry->isLinkToDirectory; }
bool DirectorySearch::IsLink() const { return state_->entry->isLink; }
const std::string& DirectorySearch::HostName() const { return state_->entry->hostName; }
const std::string& DirectorySearch::TwinPlainName() const { return state_->TwinPlainName(); }

DirectoryLook::DirectoryLook() = default;
DirectoryLook::~DirectoryLook() = default;

void DirectoryLook::Take() {
  table_.reset();
  indexed_ = false;
  hostNames_.clear();
  inodes_.clear();
  const HandlePath path = CurrentHandlePath();
  if (path.empty()) return;
  // The walk has just read or checked the directory: that look stands.
  table_ = TableOf(*path.back(), nullptr, Freshness::kAsLastChecked, ShownNames::Directories());
}

bool DirectoryLook::Showed(const DirectorySearch& search) const {
  const DirectorySearch::State& s = *search.state_;
  if (!table_ || !s.table || !s.HasEntry() || s.position < 0) return true;
  // Nothing changed since the look: the very same listing.
  if (s.table == table_) return true;
  if (s.table->device != table_->device || s.table->inode != table_->inode) return true;
  if (!indexed_) {
    for (const TableEntry& entry : table_->entries) {
      if (!entry.isDirectory || entry.isLinkToDirectory) continue;
      hostNames_.push_back(entry.hostName);
      inodes_.push_back(entry.inode);
    }
    std::sort(hostNames_.begin(), hostNames_.end());
    std::sort(inodes_.begin(), inodes_.end());
    indexed_ = true;
  }
  return std::binary_search(hostNames_.begin(), hostNames_.end(), s.entry->hostName) ||
         std::binary_search(inodes_.begin(), inodes_.end(), static_cast<std::uint64_t>(s.entry->inode));
}

int ChangeIntoFoundDirectory(const DirectorySearch& search, std::int64_t madeBy, bool& madeLater) {
  madeLater = false;
  const DirectorySearch::State& s = *search.state_;
  if (!s.table || !s.HasEntry() || s.position < 0) return kErrorPathNotFound;
  return EnterListedDirectory(s.drive, s.path, *s.table, *s.entry, madeBy, madeLater);
}

int ChangeIntoFoundDirectory(const DirectorySearch& search) {
  bool madeLater = false;
  return ChangeIntoFoundDirectory(search, std::numeric_limits<std::int64_t>::max(), madeLater);
}

int DirectorySearch::DriveOfRoot() {
  if (!state_->table || !state_->HasEntry() || !state_->entry->isDirectory) return 0;
  const struct stat* st = state_->Stat();
  return st != nullptr ? DriveWithRoot(st->st_dev, st->st_ino) : 0;
}

std::int64_t MomentNow() {
  auto nanoseconds = [](clockid_t clock) {
    struct timespec now {};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  };
  // The file system stamps a new file with the clock's coarse reading (a
  // tick behind at most), which can be earlier than the fine one now: the
  // moment is given once the coarse clock has passed it, so everything made
  // from here on is stamped later, and everything made before is not.
  const std::int64_t moment = nanoseconds(CLOCK_REALTIME);
  for (int wait = 0; wait < 1000 && nanoseconds(CLOCK_REALTIME_COARSE) <= moment; ++wait) {
    const struct timespec millisecond = {0, 1000000};
    nanosleep(&millisecond, nullptr);
  }
  return moment;
}

bool DirectorySearch::IsFileOfThisRun() {
  const State& s = *state_;
  if (!AnyFileOfThisRun() || !s.table || !s.HasEntry() || s.position < 0 || s.entry->isLink) return false;
  struct stat st;
  return fstatat(s.Directory().Fd(), s.entry->hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         dos::IsFileOfThisRun(st);
}

FoundFileDeletion DeleteFoundFile(DirectorySearch& search, ReadOnlyFile readOnly) {
  DirectorySearch::State& s = *search.state_;
  if (!s.table || !s.HasEntry() || s.position < 0) return {kErrorFileNotFound};
  // Hidden, system and archive as the search shows them, taken before the
  // deletion's look: they decide nothing, and are gone with the file. Of a
  // file only the stored bits are read (the look gives the rest); a link
  // shows what it leads to, as the search found it.
  std::uint8_t shown = 0;
  s.ownStatOnly = true;
  if (s.statFromAhead) s.statDone = s.attributesDone = s.statFromAhead = false;
  if (s.entry->isLink) s.Stat();
  if (s.attributesDone || s.entry->isLink) {
    shown = s.Attributes();
  } else if (s.ahead && s.ahead->TakeStoredBits(static_cast<std::size_t>(s.position), shown)) {
    // Read by the worker moments ago, with only deletions of other names of
    // ours since, which change no stored bits: what the search would read
    // now, without a request of the deleting thread's own.
  } else {
    // The byte of a writable file of this name: its stored bits and the
    // hidden bit of a dot-name, read-only left to the look.
    struct stat writableFile {};
    writableFile.st_mode = S_IFREG | S_IWUSR;
    shown = AttributesOf(s.Directory(), s.entry->hostName, writableFile, false);
  }
  struct stat look;
  const FoundFileDeletion deletion = DeleteListedEntry(s.Directory().Fd(), *s.entry, readOnly, look);
  if (!s.entry->isLink && (deletion.error == kErrorNone || deletion.keptReadOnly)) {
    // The entry is shown as the deletion found it.
    s.st = look;
    s.statDone = s.statOk = s.attributesDone = true;
    s.statFromAhead = false;
    s.attributes = shown & ~kAttributeReadOnly;
    if ((look.st_mode & 0222) == 0) s.attributes |= kAttributeReadOnly;
  }
  return deletion;
}

int ChangeFoundAttributes(const DirectorySearch& search, const AttributeChange& change, std::uint8_t& before,
                          std::uint8_t& after) {
  const DirectorySearch::State& s = *search.state_;
  if (!s.table || !s.HasEntry() || s.position < 0) return kErrorFileNotFound;
  return ChangeListedEntryAttributes(s.Directory().Fd(), *s.entry, change, before, after);
}

std::uint8_t DirectorySearch::Attributes() {
  if (!state_->table || !state_->HasEntry()) return 0;
  return state_->Attributes();
}

std::int64_t DirectorySearch::Size() {
  if (!state_->table || !state_->HasEntry() || state_->entry->isDirectory) return 0;
  const struct stat* st = state_->Stat();
  return st != nullptr ? static_cast<std::int64_t>(st->st_size) : 0;
}

DateTime DirectorySearch::ModificationTime() {
  DateTime result;
  if (!state_->table || !state_->HasEntry()) return result;
  const struct stat* st = state_->Stat();
  if (st == nullptr) return result;
  LocalDateTime(st->st_mtim.tv_sec, result);
  return result;
}

}  // namespace dos
