// DOS error numbers of host failures, and the end of a failed checked operation.
#include "platform/errors.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/file_system/names.h"
#include "platform/processes/process.h"
#include "platform/processes/process_internal.h"

namespace dos {

int DosErrorFromErrno(int errnoValue, bool writing, bool directoryMissing) {
  switch (errnoValue) {
    case 0:
      // A call that failed without telling why: on a write that is a write
      // that fell short, anything else is a general failure. Never success.
      return writing ? kErrorDiskFull : kErrorGeneralFailure;
    case ENOENT:
      return directoryMissing ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EXDEV:
      return kErrorNotSameDevice;
    case EROFS:
      return kErrorWriteProtected;
    case ENXIO:
    case ENODEV:
      return kErrorNotReady;
    case EIO:
      return writing ? kErrorWriteFault : kErrorReadFault;
    case EAGAIN:
      return kErrorSharingViolation;
    case EEXIST:
      return kErrorFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A quota that is used up, and the file-size limit (SIGXFSZ is
      // ignored), are the user's disk being full.
      return kErrorDiskFull;
    default:
      return kErrorGeneralFailure;
  }
}

void CopyToStandardError(std::string_view lines) {
  struct stat screen{}, error{};
  if (::fstat(STDOUT_FILENO, &screen) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
      screen.st_dev == error.st_dev && screen.st_ino == error.st_ino) {
    return;
  }
  // Each line with its control characters shown, as the screen shows them.
  std::string text;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    text += Cp437ToVisibleUtf8(lines.substr(start, end - start));
    if (end < lines.size()) text += '\n';
    start = end + 1;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void FailCheckedOperation(int dosError, std::string_view operation, std::string_view dosPath) {
  // One failure often brings another on the way out (a printer command that
  // went away then also ends with a failure): the first report stands.
  if (const int reported = internal::ReportedRuntimeError(); reported != kErrorNone) {
    EndProgram(FailureExitCode(reported));
  }
  // What the program had on the screen goes out first, so that the report is
  // the last line the user sees.
  FlushScreen();
  std::string line = "Runtime error " + std::to_string(dosError);
  if (!operation.empty()) {
    line += ' ';
    line += operation;
  }
  if (!dosPath.empty()) {
    line += ' ';
    line += dosPath;
  }
  // A path may hold any byte (a configuration file with CR-only line ends):
  // the line is shown visible, so none of them moves the cursor or rings.
  WriteErrorLine(line);
  internal::EndAfterRuntimeError(dosError);
}

void WritePlainOutput(std::string_view text) {
  FlushScreen();
  std::string bytes = Cp437ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void WriteErrorLine(std::string_view text) {
  internal::ConsoleBeforeErrorText();
  std::string line = Cp437ToVisibleUtf8(text) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  internal::ConsoleAfterErrorText(text);
}

void WriteErrorText(std::string_view text) {
  winsize size{};
  const int width = ::isatty(STDERR_FILENO) == 1 && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  // Broken at blanks, so that the terminal breaks no word; a word longer
  // than the row is cut where the row ends.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.size();
    if (width > 0 && end - start > static_cast<std::size_t>(width)) {
      end = text.rfind(' ', start + static_cast<std::size_t>(width));
      if (end == std::string_view::npos || end <= start) end = start + static_cast<std::size_t>(width);
    }
    WriteErrorLine(text.substr(start, end - start));
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
}

}  // namespace dos
