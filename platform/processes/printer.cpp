// LPT1 on this platform: a host file or device, or a pipe to a command.
#include "platform/processes/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/file_system/names.h"
#include "platform/processes/process_internal.h"
#include "platform/write_all.h"

namespace dos {
namespace {

struct Printer {
  int fd = -1;
  pid_t command = -1;  // the command of a "|command" printer
};

Printer& P() {
  static Printer printer;
  return printer;
}

int OpenPipe(const std::string& command) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return DosErrorFromErrno(errno, true);
  pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return DosErrorFromErrno(error, true);
  }
  if (pid == 0) {
    // The spooler gets the signals as a command from a shell would, and
    // finds ignored what was ignored when we started.
    for (int signalNumber : {SIGPIPE, SIGINT, SIGXFSZ}) {
      if (!internal::IgnoredAtStart(signalNumber)) ::signal(signalNumber, SIG_DFL);
    }
    ::dup2(ends[0], STDIN_FILENO);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  P().fd = ends[1];
  P().command = pid;
  return kErrorNone;
}

// Opened at the first write, so that a run that prints nothing never starts
// a print job.
int Open() {
  Printer& p = P();
  if (p.fd >= 0) return kErrorNone;
  const char* setting = std::getenv("VPRINTER");
  std::string target = setting != nullptr && *setting != '\0' ? setting : "|lp -s";
  if (target[0] == '|') return OpenPipe(target.substr(1));
  // A printer adds pages: the file is written at its end. A device is a
  // printer's job, a symbolic link never is: a link put in the printer
  // file's place must not lead the pages (as root) to another file.
  int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ELOOP) return kErrorAccessDenied;
  // With O_CREAT, ENOENT can only mean a missing directory of the path.
  if (fd < 0) return DosErrorFromErrno(errno, true, errno == ENOENT);
  p.fd = fd;
  return kErrorNone;
}

int Send(const std::string& bytes) {
  int error = Open();
  if (error != kErrorNone) return error;
  const int failure = internal::WriteAll(P().fd, bytes.data(), bytes.size());
  return failure != 0 ? DosErrorFromErrno(failure, true) : kErrorNone;
}

// The printer gets UTF-8 as the report file does: the PC's glyphs for the
// control range too (VGLOBAL's triangle), while CR, LF, form feed and the
// other codes a printer acts on stay as they are.
std::string Encode(std::string_view text) { return Cp437ToUtf8(text); }

}  // namespace

int PrinterOpen() { return Open(); }

int PrinterWrite(std::string_view text) { return Send(Encode(text)); }

int PrinterWriteLine(std::string_view text) { return Send(Encode(text) + "\r\n"); }

int PrinterFormFeed() { return Send("\f"); }

int PrinterClose() {
  Printer& p = P();
  if (p.fd < 0) return kErrorNone;
  int result = kErrorNone;
  if (::close(p.fd) != 0 && errno != EINTR) result = DosErrorFromErrno(errno, true);
  p.fd = -1;
  if (p.command > 0) {
    int status = 0;
    while (::waitpid(p.command, &status, 0) < 0 && errno == EINTR) {
    }
    p.command = -1;
    // A spooler that failed has not printed: the printer was not ready.
    if (result == kErrorNone && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) result = kErrorNotReady;
  }
  return result;
}

}  // namespace dos
