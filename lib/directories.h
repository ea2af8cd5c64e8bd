#pragma once
// Directory changes and the exclusion test.
#include "lib/settings.h"

// True when the path is current afterwards; a directory that cannot be
// entered is reported, and the caller goes on.
bool ChangeDirectory(const Text& path);
// The message about a directory that cannot be entered: in the error colour
// a line end, the message and, indented, "Directory:" and the directory;
// then normal text and a line end. What follows is the caller's: ChangeDirectory
// goes on, the walk ends.
void ShowDirectoryError(const Text& message, const Text& directory);
// A change whose failure ends the program as a failed checked operation.
void ChangeDirectoryChecked(const Text& path);

// TargetSaved of a one-directory program: the current directory of the
// drive it works on when that is not the drive current at the start
// (CurrentSaved), empty otherwise.
Text SavedTargetDirectory(const Text& currentSaved, const Text& drive);
// Back to the directories current at the start: the working drive's own
// first (only when it still exists, if so asked), then the current drive's,
// which makes that drive current again.
enum class MissingTarget { kReported, kPassedOver };
void ReturnToSavedDirectories(const Text& currentSaved, const Text& targetSaved, MissingTarget missingTarget);
// The same as two checked changes: a saved directory that cannot be entered
// ends the program as a failed checked operation.
void ReturnToSavedDirectoriesChecked(const Text& currentSaved, const Text& targetSaved);

// Parameter 1 of a program that works on one file specification (a mask
// with its drive and path), taken apart as its main sequence takes it, and
// the directories current at the start, which the run changes back to.
struct FileSpecification {
  // Parameter 1 exactly as typed.
  Text Argument;
  Text Drive;
  // Drive and absolute directory path, and the mask after them.
  Text StartPath;
  Text Mask;
  Text CurrentSaved;
  Text TargetSaved;
};
// Ends the run with SplitPath's error for an invalid drive and with the
// invalid-character error for a start path or mask holding "/".
FileSpecification TakeFileSpecification();

bool IsExcluded(const Text& directory);

// Called with `directory` current: whether its entries can be read. One that
// may be entered but not read (mode 711) would list as empty; it gets the
// warning of a directory that may not be entered, and false. `searchMask`,
// where known, is the mask the directory is listed with next.
bool CurrentDirectoryListable(const Text& directory, const Text& searchMask = Text());
// "WARNING: Access denied, directory skipped: " and the directory, in colour
// 12, counted as one line; also on standard error when the screen is not a
// terminal.
void WarnAccessDenied(const Text& directory);
// The exit code of a run that reached its end: 1 (ErrorExitCode) when the
// run has `failed` by its own measure or passed over a directory with the
// warning above (that part of the tree was not searched, and the totals
// leave it out), else 0.
int EndOfRunExitCode(bool failed = false);
// A program whose screen shows something else during the walk, which its
// listing then clears (VDUPS's progress frame), holds the walk's warnings
// and shows them where its listing begins.
void HoldWalkWarnings();
void ShowHeldWalkWarnings();
