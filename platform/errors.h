#pragma once
// DOS error numbers that the programs see, and the one way a failed checked
// operation ends a program.
#include <string_view>

namespace dos {

inline constexpr int kErrorNone = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorInvalidDrive = 15;
inline constexpr int kErrorNotSameDevice = 17;
inline constexpr int kErrorNoMoreFiles = 18;
inline constexpr int kErrorWriteProtected = 19;
inline constexpr int kErrorNotReady = 21;
inline constexpr int kErrorWriteFault = 29;
inline constexpr int kErrorReadFault = 30;
inline constexpr int kErrorGeneralFailure = 31;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorDiskFull = 39;
inline constexpr int kErrorFileExists = 80;

// The DOS number of a host failure. `writing` tells EIO on a write (29) from
// EIO on a read (30); `directoryMissing` turns ENOENT into 3 (a directory of
// the path is missing) instead of 2.
int DosErrorFromErrno(int errnoValue, bool writing = false, bool directoryMissing = false);

// What a failed checked operation was doing, as its report names it; one
// wording for every program: "Runtime error 3 opening LPT1".
namespace operation {
inline constexpr std::string_view kOpening = "opening";
inline constexpr std::string_view kReading = "reading";
inline constexpr std::string_view kCreating = "creating";
inline constexpr std::string_view kWriting = "writing";
inline constexpr std::string_view kClosing = "closing";
inline constexpr std::string_view kDeleting = "deleting";
inline constexpr std::string_view kChangingTo = "changing to";
inline constexpr std::string_view kAllocating = "allocating memory";
}  // namespace operation

// Ends the program: "Runtime error N" followed by the operation and the DOS
// path on standard error (control characters shown as the screen shows
// them), the terminal restored, N as exit code. A run reports one failure:
// one that comes on the way out after a report (the printer closed, the
// last rows written) ends the run with the first number, unreported.
[[noreturn]] void FailCheckedOperation(int dosError, std::string_view operation, std::string_view dosPath);

// Writes lines (code page 437, each ended by a line end) to standard error as
// UTF-8, so that a script's log shows a message that went to the screen;
// nothing when standard error is where the screen goes (the same terminal, or
// 2>&1), since the message stands there already.
void CopyToStandardError(std::string_view lines);

// One line on standard error, for what cannot be shown on the screen (a
// terminal too small for it). On the screen's own terminal it begins a row
// of its own, and the way out leaves the cursor below it.
void WriteErrorLine(std::string_view text);
// A message of a program's own on standard error, broken at blanks into
// lines that fit the terminal that standard error is (one line elsewhere).
void WriteErrorText(std::string_view text);

// Text straight to standard output as UTF-8, past the screen: a program's
// help, which is read like any command's, not drawn.
void WritePlainOutput(std::string_view text);

}  // namespace dos
