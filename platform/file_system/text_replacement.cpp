// A text file written beside its target and put in its place when complete,
// through the platform's one new file beside a target (replacing_file.h).



#include "platform/errors.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/names.h"
#include "platform/file_system/path_text.h"
#include "platform/file_system/replacing_file.h"
#include "platform/file_system/text_replacement.h"
#include "platform/write_all.h"
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dos {
namespace {

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The host name a DOS name typed for a host directory stands for: the entry
// of that very name, else the one entry that has it in another case (DOS
// names have no case), else the name in lower case, as every file made
// under a DOS name is made.
std::string HostNameInDirectory(int directoryFd, const std::string& dosName) {
  struct stat st;
  if (fstatat(directoryFd, dosName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return dosName;
  const std::string wanted = AsciiUpper(dosName);
  std::vector<std::string> found;
  int fd = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* directory = fd >= 0 ? fdopendir(fd) : nullptr) {
    while (const dirent* entry = readdir(directory)) {
      if (AsciiUpper(entry->d_name) == wanted) found.emplace_back(entry->d_name);
    }
    closedir(directory);
  } else if (fd >= 0) {
    close(fd);
  }
  return found.size() == 1 ? found[0] : AsciiLower(dosName);
}

}  // namespace

struct TextReplacement::State {
  int directoryFd = -1;
  std::string hostPath;
  std::string name;     // the target's host name in its directory
  std::string pending;  // lines not yet written
  internal::ReplacingFile file;

  int Flush() {
    const int error = internal::WriteAll(file.Fd(), pending.data(), pending.size());
    if (error != 0) return DosErrorFromErrno(error, true);
    pending.clear();
    return kErrorNone;
  }

  // The target as it is now, as a file created or emptied would meet it: a
  // directory, FIFO, socket or device is refused, and so is a file the user
  // could not have written in place (a read-only one included, as DOS
  // refuses to empty it, whoever asks), or whose owner and group the new
  // file cannot keep. A symbolic link is replaced itself, never written
  // through. `found` tells whether there is one, `st` is its stat; with
  // `keepMetadata` the new file gets what a regular target has.
  int LookAtTarget(bool& found, struct stat& st, bool keepMetadata) {
    found = false;
    if (::fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? kErrorNone : DosErrorFromErrno(errno, true);
    }
    found = true;
    if (S_ISLNK(st.st_mode)) return kErrorNone;
    if (!S_ISREG(st.st_mode)) return kErrorAccessDenied;
    int fd = ::openat(directoryFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno, true);
    struct stat opened;
    int error = kErrorNone;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !internal::MayReplace(fd, opened, false)) {
      error = kErrorAccessDenied;
    } else if (int e = file.TakeOwner(opened); e != 0) {
      error = DosErrorFromErrno(e, true);
    } else if (keepMetadata) {
      if (int e = file.KeepMetadata(fd, hostPath, opened, std::nullopt); e != 0) error = DosErrorFromErrno(e, true);
    }
    ::close(fd);
    return error;
  }

  void CloseDirectory() {
    if (directoryFd >= 0) ::close(directoryFd);
    directoryFd = -1;
  }
};

TextReplacement::TextReplacement() : state_(std::make_unique<State>()) {}
TextReplacement::~TextReplacement() { Abandon(); }

int TextReplacement::Begin(std::string_view path) {
  Abandon();
  State& s = *state_;
  if (path.empty() || path.back() == '\\' || path.back() == '/' || HoldsInvalidPathCharacter(path))
    return kErrorPathNotFound;
  int error = kErrorNone;
  const bool hostForm = path[0] == '/';
  std::string host = hostForm ? std::string(path) : HostPathForCreate(path, &error);
  if (host.empty()) return error != kErrorNone ? error : kErrorPathNotFound;
  std::size_t slash = host.rfind('/');
  std::string directory = slash == 0 ? "/" : host.substr(0, slash);
  s.name = host.substr(slash + 1);
  if (s.name.empty() || s.name.size() > NAME_MAX) return kErrorPathNotFound;

  s.directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.directoryFd < 0) return DosErrorFromErrno(errno, true, true);
  if (hostForm) s.name = HostNameInDirectory(s.directoryFd, s.name);
  s.hostPath = JoinHost(directory, s.name);
  internal::RemoveOwnLeftovers(s.directoryFd);
  if (int e = s.file.Create(s.directoryFd, 0666); e != 0) {
    s.CloseDirectory();
    return DosErrorFromErrno(e, true);
  }
  bool found = false;
  struct stat st;
  if (int e = s.LookAtTarget(found, st, false); e != kErrorNone) {
    Abandon();
    return e;
  }
  return kErrorNone;
}

int TextReplacement::WriteLine(std::string_view text) {
  State& s = *state_;
  if (s.file.Fd() < 0) return kErrorInvalidHandle;
  s.pending += Cp437ToUtf8(text);
  s.pending += "\r\n";
  return s.pending.size() >= 8192 ? s.Flush() : kErrorNone;
}

int TextReplacement::Commit() {
  State& s = *state_;
  if (s.file.Fd() < 0) return kErrorInvalidHandle;
  int error = s.Flush();
  // The target as it is by now: the new file keeps what it has.
  bool found = false;
  struct stat st;
  if (error == kErrorNone) error = s.LookAtTarget(found, st, true);
  if (error == kErrorNone) {
    if (int e = s.file.PutInPlace(s.name, found ? &st : nullptr); e != 0) error = DosErrorFromErrno(e, true);
  }
  if (error != kErrorNone) {
    Abandon();
    return error;
  }
  s.CloseDirectory();
  DirectoriesChanged();
  return kErrorNone;
}

void TextReplacement::Abandon() {
  State& s = *state_;
  s.file.Discard();
  s.CloseDirectory();
  s.pending.clear();
}

const std::string& TextReplacement::HostPath() const { return state_->hostPath; }

}  // namespace dos
