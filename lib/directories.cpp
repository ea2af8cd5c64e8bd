// Directory changes that report a missing directory and go on, and the test
// of a walked directory against the exclusion list.
#include "lib/directories.h"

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
  if (dos::ChangeDirectory(path) == dos::kErrorNone) return true;
  SetColour(12);
  ScreenLineEnd();
  ScreenLineEnd();
  ScreenLine("ERROR: Attempt to change to invalid directory.");
  ScreenLine("       Directory:" + path);
  SetColour(15);
  ScreenLineEnd();
  return false;
}

void ChangeDirectoryChecked(const Text& path) {
  int error = dos::ChangeDirectory(path);
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, "change directory", path);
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

bool IsExcluded(const Text& directory) {
  bool excluded = false;
  for (int i = 0; i < ExcludeList.count; ++i) {
    Text& entry = ExcludeList.entries[i];
    // An entry without a drive takes the drive being walked on its first use
    // and keeps it for the rest of the run.
    if (entry.size() < 2 || entry[1] != ':') entry.insert(0, dos::CurrentDirectory(0).substr(0, 2));
    if (directory == entry) excluded = true;
  }
  return excluded;
}
