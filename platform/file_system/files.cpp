// Files through the DOS view: text files read and written, binary files in
// blocks, deletion and free space.
#include "platform/file_system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/files_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/path_text.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/tables_internal.h"
#include "platform/processes/process.h"
#include "platform/write_all.h"

namespace dos {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kBufferSize = 64 * 1024;

// A descriptor opened without blocking is kept only when it is a regular
// file (a FIFO or a device is never waited on), then made blocking again.
int KeepRegularFileOnly(int& fd) {
  if (fd < 0) return DosErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    fd = -1;
    return kErrorAccessDenied;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return kErrorNone;
}

// Opens a listed file for reading relative to its directory: through a
// link only where the listing showed one, and only a regular file (a
// directory, FIFO, socket or device is refused rather than waited on or read
// forever).
int OpenForRead(std::string_view dosPath, int& fd) {
  ResolvedPath resolved;
  int error = ResolveEntry(dosPath, resolved);
  if (error != kErrorNone) return error;
  if (resolved.name.empty()) return kErrorAccessDenied;
  if (resolved.index < 0) return kErrorFileNotFound;
  const TableEntry& entry = resolved.Entry();
  if (entry.isDirectory) return kErrorAccessDenied;
  struct stat st;
  if (!entry.isLink) return OpenEntryNoFollow(resolved, O_RDONLY, fd, st);
  const int directoryFd = resolved.parent.back()->Fd();
  if (directoryFd < 0) return DosErrorFromErrno(errno, false, true);
  fd = openat(directoryFd, entry.hostName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return KeepRegularFileOnly(fd);
}

}  // namespace

int OpenHostForRead(const std::string& hostPath, int& fd) {
  fd = -1;
  if (HoldsInvalidPathCharacter(hostPath)) return kErrorPathNotFound;
  fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return KeepRegularFileOnly(fd);
}

namespace {

// Writes all of it into a file this run created or emptied for its output;
// a write that falls short is the disk being full. It changes that file
// alone, which no search takes a kept stat of (IsFileOfThisRun), so the
// stats kept for every other entry stand: a report written while a walk
// reads ahead leaves the walk the stats its workers took.
int WriteAll(int fd, const char* data, std::size_t size) {
  const int error = internal::WriteAll(fd, data, size);
  return error != 0 ? DosErrorFromErrno(error, true) : kErrorNone;
}

int CloseFd(int& fd, bool writing) {
  if (fd < 0) return kErrorInvalidHandle;
  if (writing) EntriesChanged();
  int result = close(fd);
  fd = -1;
  if (result != 0 && errno != EINTR) return DosErrorFromErrno(errno, writing);
  return kErrorNone;
}

// The files this run created or emptied to write its output into (its
// report files), by device and inode: the same file whatever path, drive or
// hard link names it.
std::set<std::pair<dev_t, ino_t>> g_filesOfThisRun;

// Opens the existing file `name` of a directory for writing, without
// waiting on it: only a regular file that is not read-only. DOS refuses to
// rewrite a read-only file for every user, so root is refused too. Nor is a
// file with another hard link emptied: DOS makes the file afresh, and a DOS
// file has one name, but here the other name may be anywhere on the file
// system (another user links a file of root's into a shared directory under
// the report's name). A link made after this look links to the file being
// emptied, not to another.
// In a shared directory (sticky, writable by group or others: /tmp) a file
// of a third user under the report's name was put there for us to write
// into, so that the report is his to read: it is refused, as the kernel's
// fs.protected_regular=2 refuses such an open with O_CREAT.
bool PlantedInASharedDirectory(int directoryFd, const struct stat& file) {
  struct stat directory;
  if (fstat(directoryFd, &directory) != 0) return false;
  const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return shared && file.st_uid != geteuid() && file.st_uid != directory.st_uid;
}

int OpenExistingForRewrite(int directoryFd, const char* name, int& fd) {
  fd = openat(directoryFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ((st.st_mode & 0222) == 0 || st.st_nlink > 1 || PlantedInASharedDirectory(directoryFd, st))) {
    close(fd);
    fd = -1;
    return EACCES;
  }
  return 0;
}

// Creates or empties a regular file under a DOS path, relative to its
// directory's descriptor (so no host path length limit applies): a new one
// in lower case with 0666 less the umask. Nothing is written through a link
// (dangling or not), a FIFO, socket, device or directory is refused
// without waiting on it, and so is a read-only file, one with another hard
// link, or one of a third user in a shared directory: error 5.
int CreateFile(std::string_view dosPath, int& fd) {
  ResolvedPath resolved;
  int error = ResolveEntry(dosPath, resolved);
  if (error != kErrorNone) return error;
  if (resolved.name.empty()) return kErrorAccessDenied;
  std::string name;
  if (resolved.index >= 0) {
    const TableEntry& entry = resolved.Entry();
    if (entry.isLink || entry.isDirectory) return kErrorAccessDenied;
    name = entry.hostName;
  } else {
    if (resolved.name.find_first_of(kNotInNewNames) != std::string::npos) return kErrorPathNotFound;
    name = Cp437ToUtf8(Cp437LowerText(resolved.name));
  }
  const int directoryFd = resolved.parent.back()->Fd();
  if (directoryFd < 0) return DosErrorFromErrno(errno, true, true);
  const EntriesChanging changing;
  // A file that is there is rewritten, one that is not is made new (never
  // both at once, so a read-only file put there meanwhile is not emptied);
  // a name that comes or goes between the two looks is looked at again.
  bool created = false;
  int e = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st;
    if (fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) return kErrorAccessDenied;
      e = OpenExistingForRewrite(directoryFd, name.c_str(), fd);
      if (e == ENOENT) continue;
    } else {
      fd = openat(directoryFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0666);
      e = fd < 0 ? errno : 0;
      created = fd >= 0;
      if (e == EEXIST) continue;
    }
    break;
  }
  if (fd < 0) {
    // A link, or a FIFO without a reader, put there since the look.
    if (e == ELOOP || e == ENXIO || e == EEXIST) return kErrorAccessDenied;
    return DosErrorFromErrno(e, true, e == ENOENT);
  }
  if (int error = KeepRegularFileOnly(fd); error != kErrorNone) return error;
  // Only a file found to be regular is emptied.
  if (!created && ftruncate(fd, 0) != 0) {
    const int truncateError = errno;
    close(fd);
    fd = -1;
    return DosErrorFromErrno(truncateError, true);
  }
  if (struct stat made; fstat(fd, &made) == 0) g_filesOfThisRun.insert({made.st_dev, made.st_ino});
  if (created) DirectoriesChanged();
  return kErrorNone;
}

}  // namespace

bool IsFileOfThisRun(const struct stat& st) {
  return S_ISREG(st.st_mode) && g_filesOfThisRun.count({st.st_dev, st.st_ino}) != 0;
}

bool AnyFileOfThisRun() { return !g_filesOfThisRun.empty(); }

void ForgetFilesOfThisRun() { g_filesOfThisRun.clear(); }

// ---- TextReader -------------------------------------------------------------

struct TextReader::State {
  int fd = -1;
  std::vector<char> buffer = std::vector<char>(kBufferSize);
  std::size_t begin = 0, end = 0;
  bool ended = false;  // end of file or Ctrl-Z seen
  int error = kErrorNone;
  std::string lineBytes;  // the line being read, as the file holds it

  // Makes at least one byte available; false at the end.
  bool Fill() {
    if (begin < end) return true;
    if (ended || fd < 0) return false;
    for (;;) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = DosErrorFromErrno(errno);
        ended = true;
        return false;
      }
      if (n == 0) {
        ended = true;
        return false;
      }
      begin = 0;
      end = static_cast<std::size_t>(n);
      // A Ctrl-Z ends the text, as DOS text files end.
      if (void* z = std::memchr(buffer.data(), kCtrlZ, end)) {
        end = static_cast<std::size_t>(static_cast<char*>(z) - buffer.data());
        ended = true;
        if (end == 0) return false;
      }
      return true;
    }
  }
};

TextReader::TextReader() : state_(std::make_unique<State>()) {}
TextReader::~TextReader() { Close(); }

int TextReader::Open(std::string_view dosPath) {
  Close();
  State& s = *state_;
  s.begin = s.end = 0;
  s.ended = false;
  s.error = kErrorNone;
  return OpenForRead(dosPath, s.fd);
}

namespace {

// A path that the environment view left in host form (on no drive).
bool IsHostConfigurationPath(std::string_view path) { return !path.empty() && path[0] == '/'; }

}  // namespace

int TextReader::OpenConfiguration(std::string_view path) {
  if (!IsHostConfigurationPath(path)) return Open(path);
  Close();
  State& s = *state_;
  s.begin = s.end = 0;
  s.ended = false;
  s.error = kErrorNone;
  return OpenHostForRead(std::string(path), s.fd);
}

bool TextReader::AtEnd() { return !state_->Fill(); }

int TextReader::ReadLine(std::string& line, std::size_t limit) {
  State& s = *state_;
  line.clear();
  if (s.fd < 0) return kErrorInvalidHandle;
  // The file is UTF-8, as the files we write are: the limit counts
  // characters, each at most four bytes.
  const std::size_t kept = limit > (SIZE_MAX - 4) / 4 ? SIZE_MAX : 4 * (limit + 1);
  std::string& bytes = s.lineBytes;
  bytes.clear();
  std::size_t raw = 0;  // length of the line in the file
  char last = 0;        // its last character before the line feed
  while (s.Fill()) {
    const char* data = s.buffer.data() + s.begin;
    std::size_t available = s.end - s.begin;
    const void* lf = std::memchr(data, '\n', available);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : available;
    if (take > 0) {
      last = data[take - 1];
      // One character past the limit is kept to tell a CR before the LF; the
      // rest of a long line is skipped.
      if (bytes.size() < kept) bytes.append(data, std::min(take, kept - bytes.size()));
      raw += take;
    }
    s.begin += take;
    if (lf) {
      ++s.begin;
      break;
    }
  }
  // CR LF, and a CR at the very end, end the line; any other CR is text.
  if (last == '\r' && raw == bytes.size()) bytes.pop_back();
  // Typed text like a parameter: the configuration file's paths are the
  // user's, in the terminal's UTF-8.
  line = TypedTextToCp437(bytes);
  if (line.size() > limit) line.resize(limit);
  return s.error;
}

void TextReader::Close() {
  if (state_ && state_->fd >= 0) CloseFd(state_->fd, false);
}

// ---- TextWriter -------------------------------------------------------------

// What a writer has taken and not yet written lies in a buffer of its own,
// whose length is set only once the bytes are in it: an ending signal that
// comes at any moment writes out the bytes that are there, whole, and no
// byte twice, since the writer empties the buffer with the ending signals
// held. An act and its line, written with them held (VDELBUT's deletion), are
// thus in the report together or not at all, whatever ends the run.
constexpr std::size_t kPendingTextSize = 8192;
static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<void*>::is_always_lock_free);

struct PendingText {
  int fd = -1;
  std::atomic<std::size_t> length{0};
  char bytes[kPendingTextSize];
};

// The open writers, for the signal's way out: a report, and a second one
// while the first is closed. A writer that finds no place writes each text
// at once.
constexpr std::size_t kMostPendingTexts = 4;
std::atomic<PendingText*> g_pendingTexts[kMostPendingTexts];

struct TextWriter::State {
  int fd = -1;
  PendingText* pending = nullptr;  // in g_pendingTexts while open

  void Register() {
    const EndingSignalsHeld held;
    for (std::atomic<PendingText*>& place : g_pendingTexts) {
      if (place.load() != nullptr) continue;
      pending = new PendingText;
      pending->fd = fd;
      place.store(pending);
      return;
    }
  }
  void Unregister() {
    if (pending == nullptr) return;
    const EndingSignalsHeld held;
    for (std::atomic<PendingText*>& place : g_pendingTexts) {
      if (place.load() == pending) place.store(nullptr);
    }
    delete pending;
    pending = nullptr;
  }
  int Flush() {
    if (pending == nullptr) return kErrorNone;
    const EndingSignalsHeld held;
    const std::size_t length = pending->length.load();
    if (length == 0) return kErrorNone;
    int error = WriteAll(fd, pending->bytes, length);
    pending->length.store(0);
    return error;
  }
  int Take(const std::string& bytes) {
    if (pending != nullptr && pending->length.load() + bytes.size() > kPendingTextSize) {
      if (int error = Flush(); error != kErrorNone) return error;
    }
    if (pending == nullptr || bytes.size() > kPendingTextSize) {
      const EndingSignalsHeld held;
      return WriteAll(fd, bytes.data(), bytes.size());
    }
    const std::size_t length = pending->length.load();
    std::memcpy(pending->bytes + length, bytes.data(), bytes.size());
    pending->length.store(length + bytes.size());
    return kErrorNone;
  }
};

namespace internal {

void WriteOutPendingText() {
  for (std::atomic<PendingText*>& place : g_pendingTexts) {
    PendingText* pending = place.load();
    if (pending == nullptr) continue;
    const std::size_t length = pending->length.load();
    if (length == 0) continue;
    internal::WriteAll(pending->fd, pending->bytes, length);
    pending->length.store(0);
  }
}

}  // namespace internal

TextWriter::TextWriter() : state_(std::make_unique<State>()) {}
TextWriter::~TextWriter() { Close(); }

int TextWriter::Create(std::string_view dosPath) {
  Close();
  State& s = *state_;
  const int error = CreateFile(dosPath, s.fd);
  if (error == kErrorNone) s.Register();
  return error;
}

bool TextWriter::IsOpen() const { return state_->fd >= 0; }

int TextWriter::Write(std::string_view text) {
  State& s = *state_;
  if (s.fd < 0) return kErrorInvalidHandle;
  return s.Take(Cp437ToUtf8(text));
}

int TextWriter::WriteLine(std::string_view text) {
  State& s = *state_;
  if (s.fd < 0) return kErrorInvalidHandle;
  // The line and its end as one text: a signal never finds half of it.
  std::string line = Cp437ToUtf8(text);
  line += '\n';
  return s.Take(line);
}

int TextWriter::Close() {
  State& s = *state_;
  if (s.fd < 0) return kErrorNone;
  int error = s.Flush();
  s.Unregister();
  int closeError = CloseFd(s.fd, true);
  return error != kErrorNone ? error : closeError;
}

// ---- Single operations ------------------------------------------------------

bool CanOpenForReading(std::string_view dosPath) {
  int fd = -1;
  if (OpenForRead(dosPath, fd) != kErrorNone) return false;
  close(fd);
  return true;
}

bool CanOpenConfigurationForReading(std::string_view path) {
  if (!IsHostConfigurationPath(path)) return CanOpenForReading(path);
  int fd = -1;
  if (OpenHostForRead(std::string(path), fd) != kErrorNone) return false;
  close(fd);
  return true;
}

FoundFileDeletion DeleteListedEntry(int directoryFd, const TableEntry& entry, ReadOnlyFile readOnly,
                                    struct stat& look) {
  if (directoryFd < 0) return {DosErrorFromErrno(EBADF, false, true)};
  // Taken here, just before the unlink: POSIX has no "unlink if its mode
  // is", so this look is the latest the decision can stand on.
  if (fstatat(directoryFd, entry.hostName.c_str(), &look, AT_SYMLINK_NOFOLLOW) != 0) return {DosErrorFromErrno(errno)};
  // Only what the listing showed: a directory is never a file to delete, and
  // a link put in a file's place (or a file in a link's) is not the entry.
  if (S_ISDIR(look.st_mode) || S_ISLNK(look.st_mode) != entry.isLink) return {kErrorAccessDenied};
  // DOS does not delete a read-only file; its attributes are cleared first.
  if (readOnly == ReadOnlyFile::kRefused && !S_ISLNK(look.st_mode) && (look.st_mode & 0222) == 0) {
    return {kErrorAccessDenied, true};
  }
  if (unlinkat(directoryFd, entry.hostName.c_str(), 0) != 0) return {DosErrorFromErrno(errno, true)};
  // A change of ours: no table, kept stat or worker's fetch from before it
  // stands afterwards (the file's other hard links have a new link count
  // and change time too). Only the stored bits another file's line shows
  // may still stand: an unlink changes no file's attributes.
  NameDeleted();
  return {};
}

int DeleteFile(std::string_view dosPath, ReadOnlyFile readOnly) {
  ResolvedPath resolved;
  int error = ResolveEntryToChange(dosPath, resolved);
  if (error != kErrorNone) return error;
  // Relative to the parent, which was opened as the listing showed it.
  int directoryFd = resolved.parent.back()->Fd();
  if (directoryFd < 0) return DosErrorFromErrno(errno, false, true);
  struct stat look;
  return DeleteListedEntry(directoryFd, resolved.Entry(), readOnly, look).error;
}

std::int64_t FreeSpace() {
  HandlePath path = CurrentHandlePath();
  if (path.empty()) return -1;
  struct statvfs vfs;
  if (fstatvfs(path.back()->Fd(), &vfs) != 0) return -1;
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

// ---- BinaryFile -------------------------------------------------------------

struct BinaryFile::State {
  int fd = -1;
};

BinaryFile::BinaryFile() : state_(std::make_unique<State>()) {}
BinaryFile::~BinaryFile() { Close(); }

int BinaryFile::OpenForReading(std::string_view dosPath) {
  Close();
  return OpenForRead(dosPath, state_->fd);
}

int BinaryFile::OpenForWriting(std::string_view dosPath) {
  Close();
  ResolvedPath resolved;
  int error = ResolveEntryToChange(dosPath, resolved);
  if (error != kErrorNone) return error;
  // Changing a file never writes through a link, nor into anything but a
  // regular file.
  if (resolved.Entry().isDirectory) return kErrorAccessDenied;
  struct stat st;
  return OpenEntryNoFollow(resolved, O_WRONLY, state_->fd, st);
}

int BinaryFile::Create(std::string_view dosPath) {
  Close();
  return CreateFile(dosPath, state_->fd);
}

int BinaryFile::Read(void* buffer, std::size_t count, std::size_t& moved) {
  moved = 0;
  if (state_->fd < 0) return kErrorInvalidHandle;
  auto* out = static_cast<char*>(buffer);
  while (moved < count) {
    ssize_t n = read(state_->fd, out + moved, count - moved);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    moved += static_cast<std::size_t>(n);
  }
  return kErrorNone;
}

int BinaryFile::Write(const void* buffer, std::size_t count, std::size_t& moved) {
  moved = 0;
  if (state_->fd < 0) return kErrorInvalidHandle;
  const EntriesChanging changing;
  const int error = internal::WriteAll(state_->fd, buffer, count, moved);
  return error != 0 ? DosErrorFromErrno(error, true) : kErrorNone;
}

int BinaryFile::Close() {
  if (!state_ || state_->fd < 0) return kErrorNone;
  return CloseFd(state_->fd, true);
}

}  // namespace dos
