#pragma once
// Drives, per-drive current directories, and the mapping of DOS paths onto the
// host file system.
#include <functional>
#include <string>
#include <string_view>

namespace dos {

// Reads VDRIVES (default "C=/") and sets each drive's current directory: the
// drive holding the host working directory (longest mapping) becomes current
// at that directory, the others start at their roots. Returns false when no
// drive holds the working directory. Called by StartProgram; tests call it
// again after changing VDRIVES or the working directory.
// The directory the program was started in is held by its descriptor; its
// DOS path is one that leads from the drive's root, each directory opened
// relative to its parent without following a link, to that very directory
// (device and inode). While another program renames it or puts a link in
// its place, the path is taken again a few times; then the start is refused.
bool InitializeDrives();
// Whether the last InitializeDrives failed because the start directory kept
// moving (rather than because no drive holds it).
bool StartDirectoryKeptMoving();
// The first entry of VDRIVES, as written, that is not a drive letter, "="
// and a host directory beginning with "/" (garbage, C:/, 1=/x, C=home, C=),
// when the last InitializeDrives failed for it; empty otherwise. Empty
// entries (;;) name nothing and are no fault.
const std::string& MalformedDriveEntry();
// The DOS error that made the last InitializeDrives fail when the system
// refused it a resource (4: no descriptor left), with the DOS path it was
// opening; kErrorNone when the start directory was not found or kept moving.
int StartFailure(std::string& dosPath);
// VDRIVES as the last InitializeDrives read it, for a message that names
// it: without the blanks and separators that end it, "C=/" when it names
// no drive.
const std::string& DriveSetting();

// 1 = A ... 26 = Z.
int CurrentDrive();
bool DriveMapped(int drive);
// Whether two mapped drives have one directory as their root, by device and
// inode: two letters mapped to the same directory, one mapped through a
// link to the other's, or a bind mount of it.
bool SameDriveRoot(int first, int second);

// "C:\WORK", or "C:\" for a root. Drive 0 is the current drive. An unmapped
// drive gives the empty text.
std::string CurrentDirectory(int drive = 0);

// Makes a DOS path current; a path with a drive also makes that drive current.
// Relative paths, "." and ".." are resolved against the drive's current
// directory, ".." stopping at the drive's root. Returns kErrorNone, or
// kErrorPathNotFound, kErrorAccessDenied (exists but cannot be entered),
// kErrorInvalidDrive. Nothing changes on failure, and nothing is said: the
// error is the caller's to report.
int TryChangeDirectory(std::string_view dosPath);

// What TryChangeDirectory(dosPath) would return, without changing anything: a
// test of existence moves no drive's current directory and not the current
// drive.
int TestChangeDirectory(std::string_view dosPath);

// Whether the entries of the current directory can be read: false for a
// directory that may be entered but not read (mode 711), whose search would
// end at once as if it were empty. `searchMask`, where given, is the mask of
// the search that follows: the read then asks for no more of the files'
// modes than that search's names need.
bool CurrentDirectoryReadable(std::string_view searchMask = {});

// A tree walk about to enter the subdirectories of the current directory
// (no link, no "." or "..", in the order of the directory search) names the
// ones it will enter: those `wanted` gives true for. Worker threads read
// them ahead (VTHREADS unset or 1, or a small descriptor limit: nothing
// happens), and with `everyOneBelow` (nothing below is excluded) go on
// below them on their own; the walk takes what they read when it enters
// each one, if it is still fresh. What the walk shows, counts and asks
// stays the same either way. `detailsMask` is the mask of the visit's
// listing when it shows size, date and attributes of each match (VFIND):
// the workers fetch those with the table.
void ReadAheadSubdirectories(const std::function<bool(const std::string& dosName)>& wanted, bool everyOneBelow,
                             std::string_view detailsMask = {});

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

// Whether text typed in code page 437 is, by its look, a path of the host,
// as a Linux user types one where a DOS path belongs: "/" and a name, and
// either an entry there (/tmp, /usr/bin) or a second name after it
// (/media/usb, /usr/share/doc/*.gz). "/", "//P" and a text holding "=" are
// not; "/nonexist" is not either, as it cannot be told from a switch
// written out (/Nonstop).
bool LooksLikeHostPath(std::string_view typedText);

// For such a text, the line that tells how to type it here: its DOS form,
// "Linux path: type it as 'C:\USR\SHARE\DOC\*.GZ'", or, when no drive
// holds it, the line of NoDriveHoldsMessage. In code page 437.
std::string HostPathHint(std::string_view typedText);

// For a program that needs the DOS directory of the configuration file (the
// menu shell's suite directory) when VTOOLS names a file that no drive holds:
// the environment view leaves such a path in host form (beginning with "/"),
// and this gives the line that says its directory is on no drive and which
// VDRIVES would cover it, in code page 437:
//   /home/me/vt is on no drive: VDRIVES='C=/srv;D=/home/me/vt' would cover it.
// (the first free letter of C to F, then A and B). Empty for a DOS path.
std::string NoDriveHoldsMessage(std::string_view path);

// The canonical DOS form of a path typed relative to the current drive and
// directories: absolute, "." and ".." resolved as TryChangeDirectory resolves
// them (lexically, ".." floored at the root), and each component that names
// an existing entry given as the DOS name a listing shows ("C:\LONG DIR
// NAME" is "C:\LONGDI~1"); the components from the first missing one on stay
// as typed, upper case. An unmapped drive gives the lexical form.
std::string AbsoluteDosPath(std::string_view dosPath);

}  // namespace dos
