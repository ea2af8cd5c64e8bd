#pragma once
// Drives, per-drive current directories, and the mapping of DOS paths onto the
// host file system.
#include <string>
#include <string_view>

namespace dos {

// Reads VDRIVES (default "C=/") and sets each drive's current directory: the
// drive holding the host working directory (longest mapping) becomes current
// at that directory, the others start at their roots. Returns false when no
// drive holds the working directory. Called by StartProgram; tests call it
// again after changing VDRIVES or the working directory.
bool InitializeDrives();

// 1 = A ... 26 = Z.
int CurrentDrive();
bool DriveMapped(int drive);

// "C:\WORK", or "C:\" for a root. Drive 0 is the current drive. An unmapped
// drive gives the empty text.
std::string CurrentDirectory(int drive = 0);

// Makes a DOS path current; a path with a drive also makes that drive current.
// Relative paths, "." and ".." are resolved against the drive's current
// directory, ".." stopping at the drive's root. Returns kErrorNone, or
// kErrorPathNotFound, kErrorAccessDenied (exists but cannot be entered),
// kErrorInvalidDrive. Nothing changes on failure.
int ChangeDirectory(std::string_view dosPath);

// ChangeDirectory for a tree walk, into a directory that a listing showed:
// no directory it opens is entered through a symbolic link (one put in a
// directory's place since the listing is refused with kErrorAccessDenied).
int ChangeIntoListedDirectory(std::string_view dosPath);

// The host path of an existing DOS path (file or directory). Empty with
// `error` set when it does not resolve.
std::string HostPathOf(std::string_view dosPath, int* error = nullptr);

// The host path a file created under this DOS path gets: the existing entry
// when there is one, otherwise the parent's host directory and the name in
// lower case. Empty with `error` set when the parent does not resolve.
std::string HostPathForCreate(std::string_view dosPath, int* error = nullptr);

// The absolute DOS path ("C:\DIR\FILE.TXT") of a host path, through the drive
// mapping and the directory tables; empty when no drive holds it.
std::string DosPathOfHost(const std::string& hostPath);

// The absolute, normalised DOS form of a path typed relative to the current
// drive and directories (no resolution on disk, ".." floored at the root).
std::string AbsoluteDosPath(std::string_view dosPath);

}  // namespace dos
