// The name tables of directories: each read once (one getdents64 pass, the
// DOS names built and sorted) and kept in a small cache while the directory
// does not change; the lookup of a name in the parent and the search in the
// directory that follows both use it. Tables read ahead on worker threads
// (read_ahead.cpp) are built by ReadTableFrom too; the cache is the main
// thread's alone.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/read_ahead_internal.h"
#include "platform/file_system/replace.h"
#include "platform/file_system/search.h"
#include "platform/file_system/tables_internal.h"
#include "platform/file_system/thread_scratch.h"

namespace dos {

namespace {

// Read by the read-ahead's workers when they begin a table.
std::atomic<std::uint64_t> g_generation{1};
std::atomic<std::uint64_t> g_entryChanges{0};
std::atomic<std::uint64_t> g_changesButNameDeletions{0};

struct Key {
  dev_t device;
  ino_t inode;
  bool operator==(const Key& o) const { return device == o.device && inode == o.inode; }
};
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.device) * 1000003u ^ k.inode);
  }
};

// Names in a directory that are mount points of pseudo file systems.
std::unordered_map<Key, std::set<std::string>, KeyHash> g_pseudoMounts;

// The cache keeps the tables used last; the list holds its keys, the one
// used last first, so that a miss drops the oldest without a search.
struct CacheSlot {
  std::shared_ptr<const NameTable> table;
  std::list<Key>::iterator use;
};
constexpr std::size_t kCacheSize = 64;
std::unordered_map<Key, CacheSlot, KeyHash> g_cache;
std::list<Key> g_uses;

void ClearCache() {
  g_cache.clear();
  g_uses.clear();
}

void ForgetTable(std::unordered_map<Key, CacheSlot, KeyHash>::iterator it) {
  RetireTable(std::move(it->second.table));
  g_uses.erase(it->second.use);
  g_cache.erase(it);
}

bool IsPseudoType(const std::string& type) {
  static const std::set<std::string> kTypes = {
      "proc",    "sysfs",     "devtmpfs",    "devpts",   "cgroup", "cgroup2",    "debugfs",
      "tracefs", "securityfs", "pstore",     "bpf",      "configfs", "fusectl",  "mqueue",
      "hugetlbfs", "binfmt_misc", "autofs",  "efivarfs", "rpc_pipefs", "nsfs"};
  return kTypes.count(type) != 0;
}

// Mount points in mountinfo have blanks and backslashes as octal escapes.
std::string UnescapeMountPath(const std::string& s) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) &&
        octal(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

void LoadPseudoMounts() {
  g_pseudoMounts.clear();
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, mountPoint;
    if (!(fields >> id >> parent >> devno >> root >> mountPoint)) continue;
    std::string word;
    while (fields >> word && word != "-") {
    }
    std::string type;
    if (!(fields >> type)) continue;
    if (!IsPseudoType(type)) continue;
    std::string path = UnescapeMountPath(mountPoint);
    if (path == "/" || path.empty()) continue;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) continue;
    g_pseudoMounts[Key{st.st_dev, st.st_ino}].insert(name);
  }
}

// The coarse clock is the one the kernel stamps file times with.
struct timespec CoarseNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool Same(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A DOS name's first twelve bytes (NUL-padded) as two big-endian numbers:
// comparing the numbers compares the bytes, and longer names fall back to
// the whole string.
struct SortKey {
  std::uint64_t high = 0;
  std::uint32_t low = 0;
  std::uint32_t index = 0;
};

SortKey MakeSortKey(const std::string& name, std::size_t index) {
  unsigned char bytes[12] = {};
  std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), sizeof bytes));
  SortKey key;
  for (int k = 0; k < 8; ++k) key.high = key.high << 8 | bytes[k];
  for (int k = 8; k < 12; ++k) key.low = key.low << 8 | bytes[k];
  key.index = static_cast<std::uint32_t>(index);
  return key;
}

// Buffers kept from one directory to the next.
struct NamingScratch {
  std::vector<TableEntry> entries;
  std::vector<NameInput> inputs;
  std::vector<std::string> names;
  std::vector<TwinPlainName> twinPlainNames;
  std::vector<UndecidedName> undecided;
  std::vector<SortKey> order;
};

// The DOS names of `entries` (in any order), which then go sorted into
// `table`: the twins' plain names and the entries left undecided by their
// places there. An execute bit left undecided is asked for (a stat relative
// to `dirFd`) wherever the names need it or `shown` shows either name.
void NameAndSort(int dirFd, const ShownNames& shown, NamingScratch& scratch, NameTable& table) {
  std::vector<TableEntry>& entries = scratch.entries;
  const std::size_t n = entries.size();
  std::vector<NameInput>& inputs = scratch.inputs;
  inputs.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    inputs[i] = NameInput{entries[i].hostName, entries[i].isDirectory, entries[i].isExecutable,
                          entries[i].executableUndecided};
  std::vector<std::string>& names = scratch.names;
  std::vector<TwinPlainName>& twinPlainNames = scratch.twinPlainNames;
  std::vector<UndecidedName>& undecided = scratch.undecided;
  // The stat the read would have made: kept, as the read keeps its own.
  auto decide = [&](std::size_t i) {
    TableEntry& entry = entries[i];
    entry.executableUndecided = false;
    struct stat st;
    if (fstatat(dirFd, entry.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.statKnown = true;
    entry.mode = st.st_mode;
    entry.size = st.st_size;
    entry.modified = st.st_mtim;
    entry.isExecutable = (st.st_mode & 0111) != 0;
    return entry.isExecutable;
  };
  NameDirectory(inputs, names, twinPlainNames, undecided, decide,
                [&shown](std::string_view dosName) { return shown.ShowsFile(dosName); });
  for (const TwinPlainName& own : twinPlainNames) entries[own.index].hasTwinPlainName = true;

  // Sorted through small keys, the entries then moved once into place.
  std::vector<SortKey>& order = scratch.order;
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    entries[i].dosName.swap(names[i]);
    order[i] = MakeSortKey(entries[i].dosName, i);
  }
  std::sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return entries[a.index].dosName < entries[b.index].dosName;
  });
  table.entries.clear();
  table.entries.reserve(n);
  for (const SortKey& key : order) table.entries.push_back(std::move(entries[key.index]));
  entries.clear();
  table.twinPlainNames.clear();
  if (!twinPlainNames.empty()) {
    // Where each twin went in the sorted table, in the table's order.
    std::sort(twinPlainNames.begin(), twinPlainNames.end(),
              [](const TwinPlainName& a, const TwinPlainName& b) { return a.index < b.index; });
    for (std::size_t place = 0; place < n; ++place) {
      if (!table.entries[place].hasTwinPlainName) continue;
      auto it = std::lower_bound(twinPlainNames.begin(), twinPlainNames.end(), order[place].index,
                                 [](const TwinPlainName& o, std::uint32_t index) { return o.index < index; });
      table.twinPlainNames.push_back(TwinPlainName{static_cast<std::uint32_t>(place), std::move(it->name)});
    }
  }
  table.undecided.clear();
  if (!undecided.empty()) {
    // Likewise the entries left undecided (BuildDosNames gives them in the
    // order of the entries).
    for (std::size_t place = 0; place < n; ++place) {
      if (!table.entries[place].executableUndecided) continue;
      auto it = std::lower_bound(undecided.begin(), undecided.end(), order[place].index,
                                 [](const UndecidedName& u, std::uint32_t index) { return u.index < index; });
      table.undecided.push_back(UndecidedName{static_cast<std::uint32_t>(place), true, std::move(it->programName)});
    }
  }
}

NamingScratch& Naming() { return internal::ThreadScratch<NamingScratch>(); }

}  // namespace

bool ShownNames::ShowsFile(std::string_view dosName) const {
  switch (kind) {
    case Kind::kEvery: return true;
    case Kind::kMatchingMask: return MatchesMask(dosName, mask);
    case Kind::kDirectories: return false;
  }
  return true;
}

bool ShownNames::MayShowFilesWithoutADot() const {
  if (kind != Kind::kMatchingMask) return kind == Kind::kEvery;
  const std::size_t dot = mask.find('.');
  // A mask without an extension shows the names without one.
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = mask.substr(dot + 1);
  auto matches = [&extension](std::string_view padded) {
    for (std::size_t i = 0; i < 3; ++i) {
      const char c = i < extension.size() ? Cp437Upper(extension[i]) : ' ';
      if (c == '*') return true;
      if (c != '?' && c != padded[i]) return false;
    }
    return true;
  };
  return matches("   ") || matches("EXE");
}

bool NameTable::ShowsUndecided(const ShownNames& shown) const {
  for (const UndecidedName& u : undecided)
    if (shown.ShowsFile(entries[u.index].dosName) || shown.ShowsFile(u.programName)) return true;
  return false;
}

void NameTable::DecideExecutables(int dirFd) {
  NamingScratch& scratch = Naming();
  scratch.entries.clear();
  for (TableEntry& entry : entries) scratch.entries.push_back(std::move(entry));
  NameAndSort(dirFd, ShownNames::Every(), scratch, *this);
  // The host index holds places, which the names just decided may move.
  byHost_.clear();
}

std::shared_ptr<NameTable> ReadTableFrom(int dirFd, const struct stat& dirStat, bool rewind,
                                         const ShownNames& shown) {
  auto table = std::make_shared<NameTable>();
  table->generation = g_generation.load();
  table->entryChanges = g_entryChanges.load();
  table->device = dirStat.st_dev;
  table->inode = dirStat.st_ino;
  table->modified = dirStat.st_mtim;
  struct timespec readStart = CoarseNow();
  clock_gettime(CLOCK_MONOTONIC_COARSE, &table->readAt);
  // A change in the same clock tick as the read would leave the mtime as it
  // was: such a table is used once and read again next time.
  table->trusted = Before(dirStat.st_mtim, readStart);

  // The directory's own descriptor is read from the start; nobody else
  // reads it, and a descriptor opened without read permission fails here.
  if (rewind && lseek(dirFd, 0, SEEK_SET) != 0) return nullptr;
  const std::set<std::string>* pseudo = nullptr;
  if (auto it = g_pseudoMounts.find(Key{dirStat.st_dev, dirStat.st_ino}); it != g_pseudoMounts.end())
    pseudo = &it->second;

  // The buffer kept from one directory to the next, left uninitialised:
  // only the pages a read fills cost memory, in each of the threads that
  // read.
  constexpr std::size_t kBufferSize = 256 * 1024;
  struct ReadBuffer {
    std::unique_ptr<char[]> bytes = std::unique_ptr<char[]>(new char[kBufferSize]);
  };
  std::unique_ptr<char[]>& buffer = internal::ThreadScratch<ReadBuffer>().bytes;
  NamingScratch& naming = Naming();
  std::vector<TableEntry>& entries = naming.entries;
  entries.clear();
  // The mode of a file without a dot is asked for when a name needs it,
  // at once where the reader may show most such files.
  const bool modesAtOnce = shown.MayShowFilesWithoutADot();
  for (;;) {
    ssize_t got = getdents64(dirFd, buffer.get(), kBufferSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return nullptr;
    if (got == 0) break;
    for (ssize_t offset = 0; offset < got;) {
      auto* d = reinterpret_cast<struct dirent64*>(buffer.get() + offset);
      offset += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (pseudo != nullptr && pseudo->count(name) != 0) continue;
      if (name[0] == '.' && IsReplaceTemporaryName(name)) {
        table->holdsReservedNames = true;
        continue;
      }
      bool isExecutable = false, isLink = false, isLinkToDirectory = false, executableUndecided = false;
      unsigned char type = d->d_type;
      struct stat st;
      // The stat of what the search shows (a link's target), where one was made.
      bool statKnown = false;
      if (type == DT_UNKNOWN) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
        if (type == DT_REG) isExecutable = (st.st_mode & 0111) != 0;
        statKnown = type != DT_LNK;
      } else if (type == DT_REG && std::strchr(name, '.') == nullptr) {
        // Only a name without a dot can gain ".EXE", so only it needs the
        // mode, and only when its name is needed.
        if (!modesAtOnce) {
          executableUndecided = true;
        } else if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          isExecutable = (st.st_mode & 0111) != 0;
          statKnown = true;
        }
      }
      if (type == DT_LNK) {
        isLink = true;
        // A dangling link is not shown.
        if (fstatat(dirFd, name, &st, 0) != 0) continue;
        statKnown = true;
        if (S_ISDIR(st.st_mode)) {
          type = DT_DIR;
          isLinkToDirectory = true;
        } else {
          type = S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
          isExecutable = S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
        }
      }
      TableEntry& entry = entries.emplace_back();
      entry.hostName.assign(name);
      entry.inode = d->d_ino;
      entry.isDirectory = type == DT_DIR;
      entry.isLink = isLink;
      entry.isLinkToDirectory = isLinkToDirectory;
      entry.isExecutable = isExecutable;
      entry.executableUndecided = executableUndecided;
      // A directory's stat also answers which drive's root it is: only files
      // keep theirs.
      entry.statKnown = statKnown && type != DT_DIR;
      if (entry.statKnown) {
        entry.mode = st.st_mode;
        entry.size = st.st_size;
        entry.modified = st.st_mtim;
      }
    }
  }
  NameAndSort(dirFd, shown, naming, *table);
  return table;
}

const std::string& NameTable::TwinPlainNameOf(std::size_t index) const {
  static const std::string kNone;
  auto it = std::lower_bound(twinPlainNames.begin(), twinPlainNames.end(), index,
                             [](const TwinPlainName& o, std::size_t i) { return o.index < i; });
  return it != twinPlainNames.end() && it->index == index ? it->name : kNone;
}

bool NameTable::EntryMatchesMask(std::size_t index, std::string_view mask) const {
  const TableEntry& entry = entries[index];
  return MatchesMask(entry.dosName, mask) || (entry.hasTwinPlainName && MatchesMask(TwinPlainNameOf(index), mask));
}

bool NameTable::HostNameTakesMask(std::string_view mask) const {
  if (!GivesWayToHostName(mask)) return false;
  for (const TableEntry& entry : entries)
    if (IsHostNameTyped(mask, entry.hostName)) return true;
  return false;
}

bool NameTable::EntryNamedBy(std::size_t index, std::string_view mask, bool hostNameTakesMask) const {
  return (!hostNameTakesMask && EntryMatchesMask(index, mask)) || IsHostNameTyped(mask, entries[index].hostName);
}

long NameTable::Find(std::string_view dosName) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), dosName,
                             [](const TableEntry& e, std::string_view n) { return e.dosName < n; });
  if (it != entries.end() && it->dosName == dosName) return it - entries.begin();
  // A long host name typed in full finds its entry too (upper case, as DOS
  // paths are typed).
  BuildHostIndex();
  std::string key(1, '\x01');
  key += dosName;
  if (auto h = byHost_.find(key); h != byHost_.end()) return static_cast<long>(h->second);
  return -1;
}

void NameTable::BuildHostIndex() const {
  if (!byHost_.empty() || entries.empty()) return;
  {
    std::unordered_map<std::string, long> upper;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      byHost_.emplace(entries[i].hostName, i);
      std::string converted;
      // Only a name that code page 437 holds whole can be typed in full: a
      // character it lacks never matches (typed, it is a DEL), and so
      // neither "_" nor a typed DEL finds the name that has one.
      if (!TypedFormOfHostName(entries[i].hostName, converted)) continue;
      auto [slot, fresh] = upper.emplace(std::move(converted), static_cast<long>(i));
      if (!fresh) slot->second = -1;  // ambiguous
    }
    for (auto& [name, index] : upper) {
      if (index < 0) continue;
      std::string key(1, '\x01');
      key += name;
      byHost_.emplace(std::move(key), static_cast<std::size_t>(index));
    }
  }
}

long NameTable::FindHost(const std::string& hostName) const {
  BuildHostIndex();
  if (auto h = byHost_.find(hostName); h != byHost_.end()) return static_cast<long>(h->second);
  return -1;
}

namespace {

// A directory that cannot be read is not found, unless the descriptors ran
// out, which the program must say.
int DirectoryError() {
  return errno == EMFILE || errno == ENFILE ? kErrorTooManyOpenFiles : kErrorPathNotFound;
}

}  // namespace

namespace {

// Whether `then` (CLOCK_MONOTONIC_COARSE) is no more than `limitMs` ago.
bool WithinMilliseconds(const struct timespec& then, long long limitMs) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long long elapsedMs = (now.tv_sec - then.tv_sec) * 1000LL + (now.tv_nsec - then.tv_nsec) / 1000000;
  return elapsedMs >= 0 && elapsedMs <= limitMs;
}

// Whether the last check of a table came moments ago with no change of ours
// and no wait for the user since.
bool CheckedJustNow(const NameTable& table) {
  return table.checkedEntryChanges == g_entryChanges.load() && WithinMilliseconds(table.checkedAt, 10);
}

void MarkChecked(const NameTable& table) {
  clock_gettime(CLOCK_MONOTONIC_COARSE, &table.checkedAt);
  table.checkedEntryChanges = g_entryChanges.load();
}

}  // namespace

namespace {

// The table of the cache slot with every execute bit asked for: changed in
// place when nothing else holds it, else a copy takes its place, so that a
// search holding the table as it was sees no name change under it.
bool DecideInSlot(const DirHandle& dir, CacheSlot& slot) {
  const int fd = dir.Fd();
  if (fd < 0) return false;
  if (slot.table.use_count() == 1) {
    // Made as a NameTable by ReadTableFrom, and the cache's alone.
    const_cast<NameTable&>(*slot.table).DecideExecutables(fd);
    return true;
  }
  auto decided = std::make_shared<NameTable>(*slot.table);
  decided->DecideExecutables(fd);
  slot.table = std::move(decided);
  return true;
}

}  // namespace

std::shared_ptr<const NameTable> TableOf(const DirHandle& dir, int* error, Freshness freshness,
                                         const ShownNames& shown) {
  // An open directory keeps its device and inode.
  Key key{dir.opened.st_dev, dir.opened.st_ino};
  struct stat st;
  bool haveStat = false;
  auto it = g_cache.find(key);
  if (it != g_cache.end()) {
    const NameTable& t = *it->second.table;
    bool fresh = false;
    if (t.generation == g_generation.load()) {
      if (freshness == Freshness::kAnyCached ||
          (freshness == Freshness::kAsLastChecked && t.trusted && CheckedJustNow(t))) {
        fresh = true;
      } else {
        if (const int fd = dir.Fd(); fd < 0 || fstat(fd, &st) != 0) {
          if (error) *error = DirectoryError();
          return nullptr;
        }
        haveStat = true;
        fresh = t.StillFresh(st);
        if (fresh) MarkChecked(t);
      }
    }
    if (fresh) {
      if (it->second.table->ShowsUndecided(shown) && !DecideInSlot(dir, it->second)) {
        if (error) *error = DirectoryError();
        return nullptr;
      }
      g_uses.splice(g_uses.begin(), g_uses, it->second.use);
      return it->second.table;
    }
  }
  if (!haveStat) {
    if (dir.openedStatUnused) {
      // Taken before this read, so a change since then shows as a newer
      // mtime the next time.
      st = dir.opened;
    } else if (const int fd = dir.Fd(); fd < 0 || fstat(fd, &st) != 0) {
      if (error) *error = DirectoryError();
      return nullptr;
    }
  }
  dir.openedStatUnused = false;
  // A table read ahead was checked against `opened` when the walk entered.
  std::shared_ptr<NameTable> read = std::move(dir.readAhead);
  if (read && read->ShowsUndecided(shown)) {
    // Read ahead for another reader (the walk's visit of another mask).
    if (const int fd = dir.Fd(); fd >= 0)
      read->DecideExecutables(fd);
    else
      read.reset();
  }
  if (!read) {
    if (const int fd = dir.Fd(); fd >= 0) {
      read = ReadTableFrom(fd, st, dir.everRead, shown);
      dir.everRead = true;
    }
  }
  if (read) MarkChecked(*read);
  std::shared_ptr<const NameTable> table = std::move(read);
  if (!table) {
    if (error) *error = DirectoryError();
    if (it != g_cache.end()) ForgetTable(it);
    return nullptr;
  }
  if (it != g_cache.end()) {
    it->second.table = table;
    g_uses.splice(g_uses.begin(), g_uses, it->second.use);
    return table;
  }
  if (g_cache.size() >= kCacheSize) ForgetTable(g_cache.find(g_uses.back()));
  g_uses.push_front(key);
  g_cache.emplace(key, CacheSlot{table, g_uses.begin()});
  return table;
}

void DirectoriesChanged() {
  ++g_generation;
  ++g_changesButNameDeletions;
}

void NameDeleted() { ++g_generation; }

void EntriesChanged() {
  ++g_entryChanges;
  ++g_changesButNameDeletions;
}

std::uint64_t CurrentChangesButNameDeletions() { return g_changesButNameDeletions.load(); }

bool StoredBitsTakenThenStillHold(std::uint64_t changesButNameDeletions, const struct timespec& takenAt) {
  return changesButNameDeletions == g_changesButNameDeletions.load() && WithinMilliseconds(takenAt, 499);
}

std::uint64_t CurrentGeneration() { return g_generation.load(); }

std::uint64_t CurrentEntryChanges() { return g_entryChanges.load(); }

bool NameTable::StillFresh(const struct stat& directory) const {
  return device == directory.st_dev && inode == directory.st_ino && trusted && Same(modified, directory.st_mtim);
}

bool StatsTakenThenStillHold(std::uint64_t generation, std::uint64_t entryChanges, const struct timespec& takenAt) {
  return generation == g_generation.load() && entryChanges == g_entryChanges.load() && WithinMilliseconds(takenAt, 499);
}

bool NameTable::StatsCurrent() const {
  if (statsAsListed) return generation == g_generation.load() && entryChanges == g_entryChanges.load();
  return StatsTakenThenStillHold(generation, entryChanges, readAt);
}

void ResetTables() {
  StopReadAhead();
  ClearCache();
  ++g_generation;
  LoadPseudoMounts();
}

}  // namespace dos
