// The DOS directory search over the current directory of the current drive.
#include "platform/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/fs_internal.h"
#include "platform/names_internal.h"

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
    matchesAll = true;
    for (char c : pattern)
      if (c != '?') matchesAll = false;
  }

  bool Matches(std::string_view dosName) const {
    if (matchesNothing) return false;
    // "?" matches every character and the padding: nothing to compare.
    if (matchesAll) return true;
    char name[11];
    // "." and ".." are all name.
    std::size_t nameDot = dosName == "." || dosName == ".." ? std::string_view::npos : dosName.find('.');
    PadPart(dosName.substr(0, nameDot), 8, false, name);
    PadPart(nameDot == std::string_view::npos ? std::string_view() : dosName.substr(nameDot + 1), 3, false,
            name + 8);
    for (int i = 0; i < 11; ++i)
      if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
  }
};

}  // namespace

bool MatchesMask(std::string_view dosName, std::string_view mask) {
  CompiledMask compiled;
  compiled.Compile(mask);
  return compiled.Matches(dosName);
}

namespace {

// The entries a search shows that are not in the table.
const TableEntry& DotEntry() {
  static const TableEntry entry = [] {
    TableEntry e;
    e.dosName = e.hostName = ".";
    e.isDirectory = true;
    return e;
  }();
  return entry;
}
const TableEntry& DotDotEntry() {
  static const TableEntry entry = [] {
    TableEntry e;
    e.dosName = e.hostName = "..";
    e.isDirectory = true;
    return e;
  }();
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
  std::shared_ptr<const NameTable> table;
  bool isRoot = true;
  CompiledMask mask;
  std::uint8_t attributeMask = kAttributeAll;
  long position = -1;  // -2 ".", -1 "..", then table indexes; see Advance
  long next = 0;       // the place after the current entry

  // The current entry, in the table (which the search holds) or one of the
  // fixed ones.
  const TableEntry* entry = &NoEntry();
  bool statDone = false, statOk = false, attributesDone = false;
  struct stat st {};
  std::uint8_t attributes = 0;

  const DirHandle& Directory() const { return *path.back(); }
  bool HasEntry() const { return entry != &NoEntry(); }

  void Load(long place) {
    position = place;
    statDone = attributesDone = false;
    if (place < 0) {
      entry = place == -2 ? &DotEntry() : &DotDotEntry();
      return;
    }
    entry = &table->entries[static_cast<std::size_t>(place)];
  }

  const struct stat* Stat() {
    if (!statDone) {
      statDone = true;
      if (position == -1 && path.size() >= 2) {
        // ".." is the directory the DOS path came from, also after a link.
        statOk = fstat(path[path.size() - 2]->fd, &st) == 0;
      } else {
        statOk = fstatat(Directory().fd, position == -2 ? "." : entry->hostName.c_str(), &st, 0) == 0;
      }
    }
    return statOk ? &st : nullptr;
  }

  std::uint8_t Attributes() {
    if (!attributesDone) {
      attributesDone = true;
      if (position < 0) {
        attributes = kAttributeDirectory;
      } else if (const struct stat* s = Stat()) {
        attributes = AttributesOf(Directory(), entry->hostName, *s);
      } else {
        attributes = entry->isDirectory ? kAttributeDirectory : kAttributeArchive;
      }
    }
    return attributes;
  }

  bool Wanted() {
    if (!mask.Matches(entry->dosName)) return false;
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
  State& s = *state_;
  s.path = CurrentHandlePath();
  s.table.reset();
  s.entry = &NoEntry();
  if (s.path.empty()) return kErrorPathNotFound;
  int error = kErrorNone;
  s.table = TableOf(s.Directory(), &error);
  if (!s.table) return kErrorPathNotFound;
  s.isRoot = s.path.size() == 1;
  s.mask.Compile(mask);
  s.attributeMask = attributeMask;
  // DOS gives "." and ".." first in every directory but a root.
  s.next = s.isRoot ? 0 : -2;
  return s.Advance();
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
  struct tm local {};
  time_t seconds = st->st_mtim.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  return result;
}

}  // namespace dos
