// Directory changes that report a missing directory and go on, and the test
// of a walked directory against the exclusion list.
#include "lib/directories.h"

#include <vector>

#include "lib/output.h"
#include "platform/dos.h"

bool ChangeDirectory(const Text& path) {
  // Compared as texts, so the directory already current is kept even when it
  // has gone from the disk.
  if (path == dos::CurrentDirectory(0)) return true;
  // One change attempt tells existence and enters: the platform changes
  // nothing when it fails, so a failed attempt leaves every drive as the
  // existence test would have left it, and a successful one ends where the
  // test followed by the change would have.
  if (dos::TryChangeDirectory(path) == dos::kErrorNone) return true;
  // The error colour comes before both line ends, as it always has: a line
  // being written that belongs to a message ends in it too.
  SetColour(kErrorColour);
  ScreenLineEnd();
  ShowDirectoryError("ERROR: Attempt to change to invalid directory.", path);
  return false;
}

void ShowDirectoryError(const Text& message, const Text& directory) {
  SetColour(kErrorColour);
  ScreenLineEnd();
  ScreenLine(message, LineKind::kMessage);
  ScreenLine(kMessageIndent + "Directory:" + directory, LineKind::kMessage);
  SetColour(kNormalColour);
  ScreenLineEnd();
}

void ChangeDirectoryChecked(const Text& path) {
  int error = dos::TryChangeDirectory(path);
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kChangingTo, path);
}

Text SavedTargetDirectory(const Text& currentSaved, const Text& drive) {
  if (drive.empty() || (!currentSaved.empty() && currentSaved[0] == drive[0])) return "";
  return dos::CurrentDirectory(drive[0] - 'A' + 1);
}

void ReturnToSavedDirectories(const Text& currentSaved, const Text& targetSaved, MissingTarget missingTarget) {
  if (!targetSaved.empty() && (missingTarget == MissingTarget::kReported || DirectoryExists(targetSaved))) {
    ChangeDirectory(targetSaved);
  }
  ChangeDirectory(currentSaved);
}

void ReturnToSavedDirectoriesChecked(const Text& currentSaved, const Text& targetSaved) {
  if (!targetSaved.empty()) ChangeDirectoryChecked(targetSaved);
  ChangeDirectoryChecked(currentSaved);
}

FileSpecification TakeFileSpecification() {
  FileSpecification specification;
  specification.Argument = dos::Parameter(1);
  const PathParts parts = SplitPath(specification.Argument);
  specification.Drive = parts.drive;
  specification.CurrentSaved = dos::CurrentDirectory(0);
  specification.StartPath = parts.drive + parts.directory;
  specification.Mask = parts.name;
  RefuseSwitchCharacter(specification.StartPath, specification.Mask, specification.Argument);
  specification.TargetSaved = SavedTargetDirectory(specification.CurrentSaved, specification.Drive);
  return specification;
}

namespace {

// The walked paths are canonical, so an absolute entry is made canonical
// too ("C:\LONG DIR NAME", "C:\A\..\B"); a trailing backslash is kept, so
// that such an entry still matches no walked directory. A relative entry
// ("C:TEMP") names no directory of its own and stays as it is.
Text CanonicalEntry(const Text& entry) {
  if (entry.size() < 3 || entry[2] != '\\') return entry;
  const bool trailingBackslash = entry.size() > 3 && entry.back() == '\\';
  Text canonical = CanonicalPath(entry);
  if (trailingBackslash && canonical.back() != '\\') canonical += '\\';
  return canonical;
}

}  // namespace

bool IsExcluded(const Text& directory) {
  bool excluded = false;
  for (int i = 0; i < ExcludeList.count; ++i) {
    Text& entry = ExcludeList.entries[i];
    // On its first use an entry without a drive takes the drive being walked,
    // and every entry its canonical form; both stay for the rest of the run.
    if (!ExcludeList.completed[i]) {
      if (entry.size() < 2 || entry[1] != ':') entry.insert(0, dos::CurrentDirectory(0).substr(0, 2));
      entry = CanonicalEntry(entry);
      ExcludeList.completed[i] = true;
    }
    if (directory == entry) excluded = true;
  }
  return excluded;
}

bool CurrentDirectoryListable(const Text& directory, const Text& searchMask) {
  if (dos::CurrentDirectoryReadable(searchMask)) return true;
  WarnAccessDenied(directory);
  return false;
}

namespace {

bool DirectorySkipped = false;
bool HoldingWalkWarnings = false;
std::vector<Text> HeldWalkWarnings;

void ShowWarning(const Text& warning) {
  ClearCurrentLine();
  SetColour(kErrorColour);
  ScreenLine(warning, LineKind::kMessage);
  SetColour(kNormalColour);
  PageControl(1);
}

}  // namespace

// A directory that the user may not enter or read is not a reason to give up
// the whole run (a home directory of another user, a lost+found): say so and
// go on.
void WarnAccessDenied(const Text& directory) {
  // Output sent to a file or a pipe: the totals leave out what was skipped,
  // so the warning also goes to standard error when it is shown, as every
  // warning does.
  const Text warning = "WARNING: Access denied, directory skipped: " + directory;
  DirectorySkipped = true;
  if (HoldingWalkWarnings) {
    HeldWalkWarnings.push_back(warning);
    return;
  }
  ShowWarning(warning);
}

int EndOfRunExitCode(bool failed) { return failed || DirectorySkipped ? ErrorExitCode() : 0; }

void HoldWalkWarnings() { HoldingWalkWarnings = true; }

void ShowHeldWalkWarnings() {
  HoldingWalkWarnings = false;
  for (const Text& warning : HeldWalkWarnings) ShowWarning(warning);
  std::vector<Text>().swap(HeldWalkWarnings);
}
