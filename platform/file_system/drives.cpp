// Drives, per-drive current directories and the DOS view of host paths.
//
// Each drive keeps its current directory as a path of open directories, each
// opened relative to its parent. A change of directory keeps the part it has
// in common with the current path and opens only the rest, so a tree walk's
// "into SUB, back to .." costs one openat and never resolves a long path from
// the root. The name tables of the directories are tables.cpp's (read ahead
// by read_ahead.cpp), the text rules of paths path_text.cpp's.
#include "platform/file_system/drives.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/files_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/path_text.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/tables_internal.h"

namespace dos {

namespace {

struct Drive {
  bool mapped = false;
  std::string root;  // real host path of the drive's root
  HandlePath path;   // current directory; path[0] is the root
  // The start directory's path, where this is the start drive: the way back
  // to it through a parent that may be searched but not read.
  HandlePath start;
};

std::array<Drive, 27> g_drives;
int g_currentDrive = 0;

bool Mapped(int drive) { return drive >= 1 && drive <= 26 && g_drives[drive].mapped; }

// The absolute DOS components of a path on its drive, ".." floored at the root.
std::vector<std::string> AbsoluteComponents(const TypedPath& parts) {
  std::vector<std::string> out;
  if (!parts.absolute && Mapped(parts.drive)) {
    const HandlePath& current = g_drives[parts.drive].path;
    for (std::size_t i = 1; i < current.size(); ++i) out.push_back(current[i]->dosName);
  }
  ApplyComponents(parts.components, out);
  return out;
}

int OpenChildEntry(const HandlePtr& parent, const TableEntry& entry, HandlePtr& child) {
  if (!entry.isDirectory) return kErrorPathNotFound;
  return OpenChildHandle(parent, entry, child);
}

// The directories of `components` on `drive`, sharing what they can with the
// drive's current path.
int ResolveDirectories(int drive, const std::vector<std::string>& components, std::size_t count,
                       HandlePath& out) {
  const HandlePath& current = g_drives[drive].path;
  std::size_t common = 0;
  while (common < count && common + 1 < current.size() && current[common + 1]->dosName == components[common])
    ++common;
  out.assign(current.begin(), current.begin() + static_cast<long>(common) + 1);
  for (std::size_t i = common; i < count; ++i) {
    int error = kErrorNone;
    auto table = TableOf(*out.back(), &error);
    // A parent that may be searched but not read (another user's 0711
    // home) is passed through on the start directory's own path.
    const HandlePath& start = g_drives[drive].start;
    if (!table && error != kErrorTooManyOpenFiles && i + 1 < start.size() &&
        start[i]->opened.st_dev == out.back()->opened.st_dev && start[i]->opened.st_ino == out.back()->opened.st_ino &&
        start[i + 1]->dosName == components[i]) {
      out.push_back(start[i + 1]);
      continue;
    }
    if (!table) return error;
    long index = table->Find(components[i]);
    if (index < 0) return kErrorPathNotFound;
    HandlePtr child;
    error = OpenChildEntry(out.back(), table->entries[static_cast<std::size_t>(index)], child);
    if (error != kErrorNone) return error;
    out.push_back(std::move(child));
  }
  return kErrorNone;
}

HandlePtr OpenRoot(const std::string& root) {
  int fd = -1;
  struct stat st;
  std::int64_t born = kBirthUnknown;
  if (OpenDirectoryAt(AT_FDCWD, root.c_str(), true, fd, st, born) != kErrorNone) return nullptr;
  auto handle = std::make_shared<DirHandle>();
  handle->fd = fd;
  handle->opened = st;
  handle->hostPath = root;
  return handle;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// The drive whose root holds a real host path (the longest root wins).
int DriveHolding(const std::string& path) {
  int best = 0;
  for (int d = 1; d <= 26; ++d) {
    if (!g_drives[d].mapped || !HostPathHolds(g_drives[d].root, path)) continue;
    if (best == 0 || g_drives[d].root.size() > g_drives[best].root.size()) best = d;
  }
  return best;
}

}  // namespace


HandlePath CurrentHandlePath() {
  if (!Mapped(g_currentDrive)) return {};
  return g_drives[g_currentDrive].path;
}

int DriveWithRoot(dev_t device, ino_t inode) {
  for (int d = 1; d <= 26; ++d) {
    if (!g_drives[d].mapped) continue;
    const struct stat& root = g_drives[d].path[0]->opened;
    if (root.st_dev == device && root.st_ino == inode) return d;
  }
  return 0;
}

int ResolveEntry(std::string_view dosPath, ResolvedPath& out) {
  if (HoldsInvalidPathCharacter(dosPath)) return kErrorPathNotFound;
  TypedPath parts = SplitDosPath(dosPath, g_currentDrive);
  if (!Mapped(parts.drive)) return kErrorInvalidDrive;
  out.drive = parts.drive;
  std::vector<std::string> components = AbsoluteComponents(parts);
  if (components.empty()) {
    out.parent = {g_drives[parts.drive].path[0]};
    out.name.clear();
    out.index = -1;
    out.table = nullptr;
    return kErrorNone;
  }
  int error = ResolveDirectories(parts.drive, components, components.size() - 1, out.parent);
  if (error != kErrorNone) return error;
  out.name = components.back();
  out.table = TableOf(*out.parent.back(), nullptr, Freshness::kAnyCached);
  out.index = out.table ? out.table->Find(out.name) : -1;
  if (out.index < 0) {
    // Not in the table as it was: read the directory as it is now.
    int tableError = kErrorPathNotFound;
    out.table = TableOf(*out.parent.back(), &tableError);
    if (!out.table) return tableError;
    out.index = out.table->Find(out.name);
  }
  return kErrorNone;
}

int ResolveEntryToChange(std::string_view dosPath, ResolvedPath& out) {
  int error = ResolveEntry(dosPath, out);
  if (error != kErrorNone) return error;
  if (out.name.empty()) return kErrorAccessDenied;
  if (out.index < 0) return kErrorFileNotFound;
  return kErrorNone;
}

namespace {

bool g_startDirectoryMoving = false;

// VDRIVES as the drives are set up from it, for the messages that name it.
std::string g_driveSetting;

// VDRIVES without the blanks and separators that end it; "C=/" (the whole
// host as C) when it names nothing.
std::string DriveSettingOfEnvironment() {
  const char* env = std::getenv("VDRIVES");
  std::string mapping = env != nullptr ? env : "";
  while (!mapping.empty() && (mapping.back() == ';' || mapping.back() == ' ' || mapping.back() == '\t'))
    mapping.pop_back();
  if (mapping.find_first_not_of(" \t;") == std::string::npos) mapping = "C=/";
  return mapping;
}

struct DriveEntry {
  char letter;       // 'A' to 'Z'
  std::string host;  // an absolute host path, as written
};

// The first entry of the setting that is no drive mapping, as written;
// empty when every entry is one.
std::string g_malformedEntry;

// The "letter=host path" entries of a setting, separated by ';', each
// trimmed of blanks; an empty entry names nothing. The first entry that is
// not a letter, '=' and an absolute host path goes to `malformed`.
std::vector<DriveEntry> DriveEntries(const std::string& mapping, std::string& malformed) {
  std::vector<DriveEntry> entries;
  std::size_t start = 0;
  while (start <= mapping.size()) {
    std::size_t end = mapping.find(';', start);
    if (end == std::string::npos) end = mapping.size();
    std::string entry = mapping.substr(start, end - start);
    start = end + 1;
    std::size_t first = entry.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    entry.erase(0, first);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
    const char letter = Cp437Upper(entry[0]);
    if (entry.size() < 3 || entry[1] != '=' || letter < 'A' || letter > 'Z' || entry[2] != '/') {
      if (malformed.empty()) malformed = entry;
      continue;
    }
    entries.push_back({letter, entry.substr(2)});
  }
  return entries;
}

// kFailed: the system refused a resource (descriptors), which is what the
// start-up reports, never a place it did not find.
enum class StartFound { kHeld, kOnNoDrive, kKeptMoving, kFailed };

// What made the start fail (kFailed): the DOS error and the path it met.
int g_startError = kErrorNone;
std::string g_startErrorPath;

StartFound FailedAt(int error, std::string path) {
  g_startError = error;
  g_startErrorPath = std::move(path);
  return StartFound::kFailed;
}

// The DOS path of a host directory by its text alone (no directory read,
// where none can be): its drive, and each name upper-cased; the host path
// itself when no drive holds it.
std::string LexicalDosPath(const std::string& hostPath) {
  const int drive = DriveHolding(hostPath);
  if (drive == 0) return hostPath;
  const Drive& d = g_drives[drive];
  std::vector<std::string> names;
  for (const std::string& host : HostComponents(hostPath.substr(d.root == "/" ? 0 : d.root.size()))) {
    std::string converted;
    Utf8ToCp437Lossy(host, converted);
    names.push_back(Cp437UpperText(converted));
  }
  return DosPathText(drive, names);
}

// The DOS name a directory has in a parent that may be searched but not
// read (another user's 0711 home): the name it would have there alone,
// since the names of the others, which could claim it first, cannot be
// known.
std::string LoneDosName(const std::string& host) {
  std::vector<std::string> names;
  BuildDosNames({NameInput{host, true, false, false}}, names);
  return names.empty() ? std::string() : names[0];
}

// Each directory of the path from the drive's root, opened relative to its
// parent and never through a link: the start directory's path is a real
// one, so a link on it was put there since. A parent that may be searched
// but not read is passed through by name, as `cd` passes it.
StartFound WalkFromRoot(int driveNumber, const Drive& drive, const std::string& rest, HandlePath& path) {
  path = {drive.path[0]};
  std::vector<std::string> dosNames;
  for (const std::string& host : HostComponents(rest)) {
    const int parentFd = path.back()->Fd();
    if (parentFd < 0) {
      if (errno == EMFILE || errno == ENFILE) return FailedAt(kErrorTooManyOpenFiles, DosPathText(driveNumber, dosNames));
      return StartFound::kOnNoDrive;
    }
    int tableError = kErrorNone;
    auto table = TableOf(*path.back(), &tableError);
    if (!table && tableError == kErrorTooManyOpenFiles)
      return FailedAt(tableError, DosPathText(driveNumber, dosNames));
    // A directory that is there but not in the DOS view (a pseudo file
    // system), or that cannot be entered, is on no drive; a name gone or
    // turned into something else has moved.
    struct stat now;
    const bool isDirectoryNow = fstatat(parentFd, host.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISDIR(now.st_mode);
    TableEntry entry;
    if (table) {
      long index = table->FindHost(host);
      if (index < 0) return isDirectoryNow ? StartFound::kOnNoDrive : StartFound::kKeptMoving;
      entry = table->entries[static_cast<std::size_t>(index)];
    } else {
      if (!isDirectoryNow) return StartFound::kKeptMoving;
      entry.hostName = host;
      entry.dosName = LoneDosName(host);
      if (entry.dosName.empty()) return StartFound::kOnNoDrive;
    }
    // Opened as the directory it must be, whatever the listing saw of it a
    // moment ago: a link there now is refused, and the open is the test.
    entry.isDirectory = true;
    entry.isLink = false;
    entry.isLinkToDirectory = false;
    HandlePtr child;
    if (int error = OpenChildEntry(path.back(), entry, child); error != kErrorNone) {
      dosNames.push_back(entry.dosName);
      if (error == kErrorTooManyOpenFiles) return FailedAt(error, DosPathText(driveNumber, dosNames));
      // Asked again, for the reason: only a directory that refuses us is on
      // no drive. One that is there now (swapped back since the open), or a
      // link or nothing in its place, has moved: the look before the open
      // may be older than what the open met.
      int fd = -1;
      struct stat st;
      const int reason = OpenDirectoryErrno(parentFd, host.c_str(), false, fd, st);
      if (fd >= 0) close(fd);
      return isDirectoryNow && reason == EACCES ? StartFound::kOnNoDrive : StartFound::kKeptMoving;
    }
    dosNames.push_back(entry.dosName);
    path.push_back(std::move(child));
  }
  return StartFound::kHeld;
}

// The directory the program was started in is the one it works in: held by
// its descriptor, and given the DOS path that leads to the very same
// directory (device and inode) from the drive's root. Its name is only
// where it was a moment ago; another user may rename it or put a link in
// its place at any time, so the path is taken again while the two differ.
StartFound FindStartDirectory() {
  constexpr int kAttempts = 8;
  int held = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held < 0 && errno == EACCES) held = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0 && (errno == EMFILE || errno == ENFILE)) {
    char* cwd = getcwd(nullptr, 0);
    const StartFound failed = FailedAt(kErrorTooManyOpenFiles, cwd != nullptr ? LexicalDosPath(cwd) : std::string());
    std::free(cwd);
    return failed;
  }
  if (held < 0) return StartFound::kOnNoDrive;
  struct stat start;
  StartFound found = fstat(held, &start) == 0 ? StartFound::kKeptMoving : StartFound::kOnNoDrive;
  for (int attempt = 0; attempt < kAttempts && found == StartFound::kKeptMoving; ++attempt) {
    char* cwdText = getcwd(nullptr, 0);
    if (cwdText == nullptr) {
      found = StartFound::kOnNoDrive;
      break;
    }
    std::string cwd = cwdText;
    std::free(cwdText);
    const int drive = DriveHolding(cwd);
    if (drive == 0) {
      found = StartFound::kOnNoDrive;
      break;
    }
    Drive& d = g_drives[drive];
    HandlePath path;
    found = WalkFromRoot(drive, d, cwd.substr(d.root == "/" ? 0 : d.root.size()), path);
    if (found == StartFound::kFailed) break;
    // What looks like no drive may be a name caught while it moved: only
    // the last attempt says so.
    if (found == StartFound::kOnNoDrive && attempt + 1 < kAttempts) found = StartFound::kKeptMoving;
    if (found != StartFound::kHeld) continue;
    const struct stat& reached = path.back()->opened;
    if (reached.st_dev != start.st_dev || reached.st_ino != start.st_ino) {
      found = StartFound::kKeptMoving;
      continue;
    }
    d.start = path;
    d.path = std::move(path);
    g_currentDrive = drive;
  }
  close(held);
  return found;
}

}  // namespace

bool InitializeDrives() {
  for (Drive& d : g_drives) d = Drive{};
  g_currentDrive = 0;
  ResetTables();
  ForgetFilesOfThisRun();
  SetDescriptorBudget();

  g_driveSetting = DriveSettingOfEnvironment();
  g_startError = kErrorNone;
  g_startErrorPath.clear();
  g_malformedEntry.clear();
  const std::vector<DriveEntry> entries = DriveEntries(g_driveSetting, g_malformedEntry);
  // A setting with a mistake in it is refused whole: the drives it was
  // meant to give are not guessed at, and a drive quietly missing would be
  // found out only where it is needed.
  if (!g_malformedEntry.empty()) {
    g_startDirectoryMoving = false;
    return false;
  }
  for (const DriveEntry& entry : entries) {
    Drive& drive = g_drives[entry.letter - 'A' + 1];
    drive = Drive{};
    std::string root = RealPath(entry.host);
    if (root.empty() && (errno == EMFILE || errno == ENFILE)) {
      FailedAt(kErrorTooManyOpenFiles, std::string(1, entry.letter) + ":\\");
      return false;
    }
    if (root.empty()) continue;
    HandlePtr handle = OpenRoot(root);
    if (!handle && (errno == EMFILE || errno == ENFILE)) {
      FailedAt(kErrorTooManyOpenFiles, std::string(1, entry.letter) + ":\\");
      return false;
    }
    if (!handle) continue;
    drive.mapped = true;
    drive.root = root;
    drive.path = {handle};
  }

  const StartFound found = FindStartDirectory();
  g_startDirectoryMoving = found == StartFound::kKeptMoving;
  return found == StartFound::kHeld;
}

bool StartDirectoryKeptMoving() { return g_startDirectoryMoving; }

const std::string& MalformedDriveEntry() { return g_malformedEntry; }

int StartFailure(std::string& dosPath) {
  dosPath = g_startErrorPath;
  return g_startError;
}

const std::string& DriveSetting() { return g_driveSetting; }

int CurrentDrive() { return g_currentDrive; }

bool DriveMapped(int drive) { return Mapped(drive == 0 ? g_currentDrive : drive); }

bool SameDriveRoot(int first, int second) {
  if (!Mapped(first) || !Mapped(second)) return false;
  const struct stat& a = g_drives[first].path[0]->opened;
  const struct stat& b = g_drives[second].path[0]->opened;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string CurrentDirectory(int drive) {
  if (drive == 0) drive = g_currentDrive;
  if (!Mapped(drive)) return {};
  std::vector<std::string> components;
  const HandlePath& path = g_drives[drive].path;
  for (std::size_t i = 1; i < path.size(); ++i) components.push_back(path[i]->dosName);
  return DosPathText(drive, components);
}

namespace {

// The changes of a tree walk without splitting the path into strings: into a
// subdirectory, back to the parent or an ancestor, by a relative name, ".."
// or a full path that shares all but its last component with the current
// path. Gives false for every other path, which the general way resolves;
// the outcome is the same either way.
bool QuickChange(std::string_view path, int& result) {
  if (HoldsInvalidPathCharacter(path)) return false;
  int drive = g_currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = Cp437Upper(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A' + 1;
    path.remove_prefix(2);
  }
  if (!Mapped(drive)) return false;
  HandlePath& current = g_drives[drive].path;
  std::size_t keep = current.size();  // handles of the current path kept
  std::string_view extra;              // a component to open below them
  if (path.empty()) return false;
  if (!IsSeparator(path[0])) {
    if (NextSeparator(path, 0) != path.size()) return false;
    while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
    if (path.empty() || path == ".") return false;
    if (path == "..") {
      if (keep > 1) --keep;
    } else {
      extra = path;
    }
  } else {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = NextSeparator(path, start);
      std::string_view part = path.substr(start, end - start);
      start = end + 1;
      while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
      if (part.empty()) continue;
      if (part == "." || part == ".." || !extra.empty()) return false;
      if (count + 1 < current.size() && EqualsUpper(part, current[count + 1]->dosName))
        ++count;
      else
        extra = part;
    }
    keep = count + 1;
  }
  if (extra.empty()) {
    current.resize(keep);
    g_currentDrive = drive;
    result = kErrorNone;
    return true;
  }
  const DirHandle& parent = *current[keep - 1];
  int tableError = kErrorNone;
  auto table = TableOf(parent, &tableError);
  long index = table ? table->Find(Cp437UpperText(extra)) : -1;
  if (index < 0) {
    result = table ? kErrorPathNotFound : tableError;
    return true;
  }
  HandlePtr child;
  result = OpenChildEntry(current[keep - 1], table->entries[static_cast<std::size_t>(index)], child);
  if (result != kErrorNone) return true;
  current.resize(keep);
  current.push_back(std::move(child));
  g_currentDrive = drive;
  return true;
}

}  // namespace

namespace {

// The drive and the directories that a change to `dosPath` makes current,
// opened but not yet made current; `path` stays empty for "D:" alone, which
// makes the drive current and changes nothing else.
int ResolveChange(std::string_view dosPath, int& drive, HandlePath& path) {
  if (HoldsInvalidPathCharacter(dosPath)) return kErrorPathNotFound;
  TypedPath parts = SplitDosPath(dosPath, g_currentDrive);
  if (!Mapped(parts.drive)) return kErrorInvalidDrive;
  drive = parts.drive;
  path.clear();
  if (parts.components.empty() && !parts.absolute) return parts.hasDrive ? kErrorNone : kErrorPathNotFound;
  std::vector<std::string> components = AbsoluteComponents(parts);
  return ResolveDirectories(parts.drive, components, components.size(), path);
}

}  // namespace

int TryChangeDirectory(std::string_view dosPath) {
  if (int result = kErrorNone; QuickChange(dosPath, result)) return result;
  int drive = 0;
  HandlePath path;
  int error = ResolveChange(dosPath, drive, path);
  if (error != kErrorNone) return error;
  if (!path.empty()) g_drives[drive].path = std::move(path);
  g_currentDrive = drive;
  return kErrorNone;
}

int EnterListedDirectory(int drive, const HandlePath& parentPath, const NameTable& listing,
                         const TableEntry& entry, std::int64_t madeBy, bool& madeLater) {
  madeLater = false;
  if (!Mapped(drive) || parentPath.empty() || !entry.isDirectory) return kErrorPathNotFound;
  if (entry.isLink) return kErrorAccessDenied;
  HandlePtr child;
  if (int error = OpenWalkedChildHandle(parentPath.back(), listing, entry, child); error != kErrorNone)
    return error;
  // Told by the descriptor about to be entered, from the stat of its open:
  // the very directory the walk would go into, whatever became of the name
  // since, and no request more to a drive far away.
  if (child->born != kBirthUnknown && child->born > madeBy) {
    madeLater = true;
    return kErrorNone;
  }
  HandlePath& current = g_drives[drive].path;
  // Below the start of a walk the searched directory is the current one.
  const bool searchedIsCurrent = current.size() >= parentPath.size() &&
                                 std::equal(parentPath.begin(), parentPath.end(), current.begin());
  if (searchedIsCurrent) {
    current.resize(parentPath.size());
  } else {
    current = parentPath;
  }
  current.push_back(std::move(child));
  g_currentDrive = drive;
  return kErrorNone;
}


int TestChangeDirectory(std::string_view dosPath) {
  int drive = 0;
  HandlePath path;
  return ResolveChange(dosPath, drive, path);
}

bool CurrentDirectoryReadable(std::string_view searchMask) {
  if (!Mapped(g_currentDrive)) return false;
  // The table read here is the one the search that follows uses.
  const ShownNames shown = searchMask.empty() ? ShownNames::Every() : ShownNames::Matching(searchMask);
  return TableOf(*g_drives[g_currentDrive].path.back(), nullptr, Freshness::kCheckNow, shown) != nullptr;
}

std::string HostPathOf(std::string_view dosPath, int* error) {
  ResolvedPath resolved;
  int e = ResolveEntry(dosPath, resolved);
  if (e == kErrorNone && resolved.name.empty()) return resolved.parent[0]->hostPath;
  if (e == kErrorNone && resolved.index < 0) e = kErrorFileNotFound;
  if (e != kErrorNone) {
    if (error) *error = e;
    return {};
  }
  if (error) *error = kErrorNone;
  return JoinHost(resolved.parent.back()->hostPath,
                  resolved.Entry().hostName);
}

std::string HostPathForCreate(std::string_view dosPath, int* error) {
  ResolvedPath resolved;
  int e = ResolveEntry(dosPath, resolved);
  if (e == kErrorNone && resolved.name.empty()) e = kErrorAccessDenied;
  if (e == kErrorNone && resolved.index < 0 && resolved.name.find_first_of(kNotInNewNames) != std::string::npos)
    e = kErrorPathNotFound;
  if (e != kErrorNone) {
    if (error) *error = e;
    return {};
  }
  if (error) *error = kErrorNone;
  const std::string& directory = resolved.parent.back()->hostPath;
  if (resolved.index >= 0)
    return JoinHost(directory, resolved.Entry().hostName);
  return JoinHost(directory, Cp437ToUtf8(Cp437LowerText(resolved.name)));
}

std::string DosPathOfHost(const std::string& hostPath) {
  std::string path = hostPath;
  if (path.empty() || HoldsInvalidPathCharacter(path)) return {};
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    path = JoinHost(cwd, path);
    std::free(cwd);
  }
  std::vector<std::string> lexical;
  for (const std::string& c : HostComponents(path)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!lexical.empty()) lexical.pop_back();
      continue;
    }
    lexical.push_back(c);
  }
  std::string normal;
  for (const std::string& c : lexical) {
    normal += '/';
    normal += c;
  }
  if (normal.empty()) normal.assign(1, '/');
  std::string real = RealPath(normal);
  if (real.empty() && !lexical.empty()) {
    std::string parent = RealPath(normal.substr(0, normal.rfind('/')).empty() ? "/"
                                                                             : normal.substr(0, normal.rfind('/')));
    if (!parent.empty()) real = JoinHost(parent, lexical.back());
  }
  if (real.empty()) real = normal;

  int drive = DriveHolding(real);
  if (drive == 0) return {};
  const Drive& d = g_drives[drive];
  std::vector<std::string> hostParts = HostComponents(real.substr(d.root == "/" ? 0 : d.root.size()));
  std::vector<std::string> dosParts;
  HandlePtr current = d.path[0];
  bool missing = false;
  for (std::size_t i = 0; i < hostParts.size(); ++i) {
    const std::string& host = hostParts[i];
    if (!missing) {
      auto table = TableOf(*current);
      long index = table ? table->FindHost(host) : -1;
      if (index >= 0) {
        const TableEntry& entry = table->entries[static_cast<std::size_t>(index)];
        dosParts.push_back(entry.dosName);
        if (i + 1 < hostParts.size()) {
          HandlePtr child;
          if (OpenChildEntry(current, entry, child) != kErrorNone) return {};
          current = std::move(child);
        }
        continue;
      }
      struct stat st;
      // Present on the host but not in the DOS view (a pseudo file system).
      if (fstatat(current->Fd(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {};
      missing = true;
    }
    // Not there yet (a file about to be created): its name upper-cased.
    std::string converted;
    Utf8ToCp437Lossy(host, converted);
    dosParts.push_back(Cp437UpperText(converted));
  }
  return DosPathText(drive, dosParts);
}

bool LooksLikeHostPath(std::string_view typedText) {
  if (typedText.size() < 2 || typedText[0] != '/' || typedText[1] == '/') return false;
  if (typedText.find('=') != std::string_view::npos) return false;
  const std::string host = Cp437ToUtf8(typedText);
  if (HostComponents(host).size() >= 2) return true;
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

std::string HostPathHint(std::string_view typedText) {
  const std::string host = Cp437ToUtf8(typedText);
  // A mask in the last place names no entry: it is upper-cased as a name
  // that is not there yet.
  const std::string dosPath = DosPathOfHost(host);
  if (dosPath.empty()) return NoDriveHoldsMessage(host);
  return "Linux path: type it as '" + dosPath + "'";
}

std::string NoDriveHoldsMessage(std::string_view path) {
  if (path.empty() || path[0] != '/') return {};
  std::string directory(path.substr(0, path.rfind('/')));
  if (directory.empty()) directory.assign(1, '/');
  if (std::string real = RealPath(directory); !real.empty()) directory = real;
  char letter = 0;
  for (char candidate : {'C', 'D', 'E', 'F', 'A', 'B'}) {
    if (!Mapped(candidate - 'A' + 1)) {
      letter = candidate;
      break;
    }
  }
  std::string text = directory + " is on no drive: VDRIVES='" + g_driveSetting;
  if (letter != 0) {
    text += ';';
    text += letter;
    text += '=';
    text += directory;
    text += "' would cover it.";
  } else {
    text += "' leaves no drive letter A to F for it.";
  }
  std::string converted;
  Utf8ToCp437Lossy(text, converted);
  return converted;
}

namespace {

// Each component that names an existing entry becomes the DOS name that a
// listing of its directory shows (a long host name typed in full becomes
// its alias); from the first one that does not, the rest stays as typed,
// upper case. The drive's current path serves the part it shares.
void UseDosNames(int drive, std::vector<std::string>& components) {
  if (!Mapped(drive)) return;
  const HandlePath& current = g_drives[drive].path;
  HandlePtr directory = current[0];
  bool onCurrentPath = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto table = TableOf(*directory);
    long index = table ? table->Find(components[i]) : -1;
    if (index < 0) return;
    const TableEntry& entry = table->entries[static_cast<std::size_t>(index)];
    components[i] = entry.dosName;
    if (i + 1 == components.size() || !entry.isDirectory) return;
    onCurrentPath = onCurrentPath && i + 1 < current.size() && current[i + 1]->dosName == entry.dosName;
    if (onCurrentPath) {
      directory = current[i + 1];
      continue;
    }
    HandlePtr child;
    if (OpenChildEntry(directory, entry, child) != kErrorNone) return;
    directory = std::move(child);
  }
}

}  // namespace

std::string AbsoluteDosPath(std::string_view dosPath) {
  TypedPath parts = SplitDosPath(dosPath, g_currentDrive);
  if (parts.drive < 1 || parts.drive > 26) return {};
  std::vector<std::string> components = AbsoluteComponents(parts);
  UseDosNames(parts.drive, components);
  return DosPathText(parts.drive, components);
}

}  // namespace dos
