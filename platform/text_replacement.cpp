// A text file written beside its target and renamed over it when complete.
#include "platform/text_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs_internal.h"
#include "platform/names.h"

namespace dos {
namespace {

// The new file of the one replacement in progress, for the ways out that run
// no destructors (a signal, exit): its directory and its name.
volatile sig_atomic_t pendingDirectory = -1;
char pendingName[NAME_MAX + 1];

}  // namespace

namespace internal {

void HoldPendingNewFile(int directoryFd, const char* name) {
  std::strncpy(pendingName, name, NAME_MAX);
  pendingName[NAME_MAX] = '\0';
  pendingDirectory = directoryFd;
}

void ReleasePendingNewFile() { pendingDirectory = -1; }

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signalNumber);
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void RemovePendingReplacement() {
  int directory = pendingDirectory;
  if (directory < 0) return;
  pendingDirectory = -1;
  ::unlinkat(directory, pendingName, 0);
}

}  // namespace internal

struct TextReplacement::State {
  int directoryFd = -1;
  int fd = -1;
  std::string hostPath;
  std::string name;     // the target's host name in its directory
  std::string newName;  // the new file's
  std::string pending;  // lines not yet written

  int Flush() {
    std::size_t done = 0;
    while (done < pending.size()) {
      ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosErrorFromErrno(errno, true);
      if (n == 0) return kErrorDiskFull;
      done += static_cast<std::size_t>(n);
    }
    pending.clear();
    return kErrorNone;
  }

  void CloseAll() {
    if (fd >= 0) ::close(fd);
    if (directoryFd >= 0) ::close(directoryFd);
    fd = directoryFd = -1;
  }
};

TextReplacement::TextReplacement() : state_(std::make_unique<State>()) {}
TextReplacement::~TextReplacement() { Abandon(); }

int TextReplacement::Begin(std::string_view path) {
  Abandon();
  State& s = *state_;
  if (path.empty() || path.back() == '\\' || path.back() == '/') return kErrorPathNotFound;
  int error = kErrorNone;
  std::string host = path[0] == '/' ? std::string(path) : HostPathForCreate(path, &error);
  if (host.empty()) return error != kErrorNone ? error : kErrorPathNotFound;
  std::size_t slash = host.rfind('/');
  std::string directory = slash == 0 ? "/" : host.substr(0, slash);
  s.name = host.substr(slash + 1);
  if (s.name.empty() || s.name.size() + 24 > NAME_MAX) return kErrorPathNotFound;

  s.directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.directoryFd < 0) return DosErrorFromErrno(errno, true, true);
  struct stat st;
  if (::fstatat(s.directoryFd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    s.CloseAll();
    return kErrorAccessDenied;
  }
  // A name of our own beside the target, never one that is there already
  // (O_EXCL), so nothing of anyone else's is written; made and held with the
  // ending signals held back, so that no signal leaves it behind.
  internal::EndingSignalsHeld held;
  for (int attempt = 0;; ++attempt) {
    s.newName = "." + s.name + ".new" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    s.fd = ::openat(s.directoryFd, s.newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (s.fd >= 0) break;
    if (errno != EEXIST || attempt == 100) {
      int failure = errno;
      s.CloseAll();
      return DosErrorFromErrno(failure, true);
    }
  }
  internal::HoldPendingNewFile(s.directoryFd, s.newName.c_str());
  s.hostPath = host;
  return kErrorNone;
}

int TextReplacement::WriteLine(std::string_view text) {
  State& s = *state_;
  if (s.fd < 0) return kErrorInvalidHandle;
  s.pending += Cp437ToUtf8(text);
  s.pending += '\n';
  return s.pending.size() >= 8192 ? s.Flush() : kErrorNone;
}

int TextReplacement::Commit() {
  State& s = *state_;
  if (s.fd < 0) return kErrorInvalidHandle;
  int error = s.Flush();
  if (error == kErrorNone && ::fsync(s.fd) != 0 && errno != EINVAL) error = DosErrorFromErrno(errno, true);
  if (::close(s.fd) != 0 && errno != EINTR && error == kErrorNone) error = DosErrorFromErrno(errno, true);
  s.fd = -1;
  if (error == kErrorNone &&
      ::renameat(s.directoryFd, s.newName.c_str(), s.directoryFd, s.name.c_str()) != 0) {
    error = DosErrorFromErrno(errno, true);
  }
  if (error != kErrorNone) {
    Abandon();
    return error;
  }
  internal::ReleasePendingNewFile();
  s.CloseAll();
  DirectoriesChanged();
  return kErrorNone;
}

void TextReplacement::Abandon() {
  State& s = *state_;
  if (s.directoryFd < 0) return;
  internal::ReleasePendingNewFile();
  ::unlinkat(s.directoryFd, s.newName.c_str(), 0);
  s.CloseAll();
  s.pending.clear();
}

const std::string& TextReplacement::HostPath() const { return state_->hostPath; }

}  // namespace dos
