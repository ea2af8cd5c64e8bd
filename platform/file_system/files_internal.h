#pragma once
// What the files share with the search: deleting a listed entry, opening a
// host path for reading, and the files this run made for its output.

#include <sys/stat.h>

#include <string>

#include "platform/file_system/files.h"

namespace dos {

struct TableEntry;

// Unlinks a listed entry relative to its directory when it is still what the
// listing showed: never a directory, a link only as the link it was, a
// read-only file only when asked. All of it is decided on a stat of the
// entry taken here, without following a link, just before the unlink, never
// on one taken earlier; `look` receives it, when it was taken.
FoundFileDeletion DeleteListedEntry(int directoryFd, const TableEntry& entry, ReadOnlyFile readOnly,
                                    struct stat& look);

// Opens a file named by a host path for reading (the configuration file on
// no drive, VREP's source): only a regular file, never waited on; 0 or a
// DOS error.
int OpenHostForRead(const std::string& hostPath, int& fd);

// The files this run created or emptied for its output (report files),
// known by device and inode: a listing that meets one of them under any
// name, through any drive, knows it for the run's own. Forgotten when the
// drives are set up for a run.
bool IsFileOfThisRun(const struct stat& st);
bool AnyFileOfThisRun();
void ForgetFilesOfThisRun();

namespace internal {

// Writes out what the open text writers (the report) hold, for the ways out
// that run no destructors: a signal that ends the program, a broken pipe,
// the end for want of memory. Only system calls that a signal handler may
// make; on the program's own thread (every other thread blocks the
// signals), where a writer never writes out with the ending signals let in.
void WriteOutPendingText();

}  // namespace internal

}  // namespace dos
