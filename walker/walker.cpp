#include "walker/walker.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "lib/directories.h"
#include "lib/output.h"
#include "platform/dos.h"

namespace {

// A directory of the walk that cannot be entered ends the run at once: no
// bell, no form feed, no pause; the exit code of an error.
[[noreturn]] void EndAtInvalidDirectory(const Text& directory) {
  // What was skipped before is said first, also where a program held it.
  ShowHeldWalkWarnings();
  // The line being written (the walk's question) ends before the error
  // colour: it is no part of the message.
  ScreenLineEnd();
  ShowDirectoryError("ERROR: Attempting to Change to an Invalid Directoty.", directory);
  // What the report file already holds must survive the abrupt end.
  if (Settings.Report) CloseReportFile();
  dos::EndProgram(ErrorExitCode());
}

// The drives the all-drives loop walks (1 = A), while it runs; empty for
// the walk of one tree. A drive mapped inside another is walked as itself,
// so the walk of the other drive does not descend into its root. Of the
// drives whose roots are one directory, only the first the loop meets is
// walked; the others are there all the same (no failure of the loop).
std::array<bool, 27> DrivesOfTheLoop{};
bool LoopWalksSeveralDrives = false;

// The drive of the loop whose root is the root of `drive`, 0 when none is.
int WalkedDriveWithRootOf(int drive) {
  for (int walked = 1; walked <= 26; ++walked) {
    if (DrivesOfTheLoop[static_cast<std::size_t>(walked)] && dos::SameDriveRoot(walked, drive)) return walked;
  }
  return 0;
}

// Whether the subdirectory found by the search is the root of another drive
// that the all-drives loop walks.
bool IsRootOfAnotherWalkedDrive(dos::DirectorySearch& search, const Walk& walk) {
  // The walk of one tree enters every directory, as the user asked for it.
  if (walk.startPath.empty() || !LoopWalksSeveralDrives) return false;
  const int drive = search.DriveOfRoot();
  if (drive == 0) return false;
  const int walked = WalkedDriveWithRootOf(drive);
  return walked != 0 && walked != walk.startPath[0] - 'A' + 1;
}

Text SubdirectoryPath(const Text& directory, const Text& name) {
  Text sub = directory;
  if (sub.empty() || sub.back() != '\\') sub += '\\';
  sub += name;
  return sub;
}

void WalkEntered(Walk& walk, const Text& directory);

enum class SubdirectoryWalk { kWalked, kNotEntered, kMadeSinceTheWalkBegan };

// One change attempt tells existence and enters: the check and the change of
// the walk are one step, and its error code tells a directory that may not be
// entered from one that is not there. A failed attempt changes nothing, so the
// walk is still where it was; so does a directory made since the walk began,
// told on the directory the change would enter.
SubdirectoryWalk WalkSubdirectory(Walk& walk, const Text& directory, const dos::DirectorySearch& search) {
  // Only the directory the search listed, opened from the one searched: a
  // link put in its place since (another user's rename) is refused as access
  // denied, so the walk never leaves the tree.
  bool madeLater = false;
  int error = dos::ChangeIntoFoundDirectory(search, walk.began, madeLater);
  if (error == dos::kErrorNone && madeLater) return SubdirectoryWalk::kMadeSinceTheWalkBegan;
  if (error == dos::kErrorAccessDenied) {
    WarnAccessDenied(directory);
    return SubdirectoryWalk::kNotEntered;
  }
  // A directory that is there but cannot be held open is no invalid
  // directory: the user is told the real cause.
  if (error == dos::kErrorTooManyOpenFiles) dos::FailCheckedOperation(error, dos::operation::kChangingTo, directory);
  if (error != dos::kErrorNone) EndAtInvalidDirectory(directory);
  WalkEntered(walk, directory);
  return SubdirectoryWalk::kWalked;
}

// The walk of a directory that has just been made current.
void WalkEntered(Walk& walk, const Text& directory) {
  // The start directory counts even when its own visit is declined.
  if (walk.directories < 1) walk.directories = 1;
  // The exclusion test runs with the directory current, so that entries
  // without a drive are completed with the drive being walked.
  if (IsExcluded(directory)) return;
  // One that may be entered but not read is skipped with a warning, like one
  // that may not be entered, rather than walked as if it were empty.
  if (!CurrentDirectoryListable(directory, walk.visitListsMatchDetails ? walk.mask : Text())) return;

  // Workers read the subdirectories ahead while this one is visited. With
  // Question on nothing is read before the user allows it, and an excluded
  // directory never is.
  if (!Settings.Question)
    dos::ReadAheadSubdirectories(
        [&directory](const Text& name) { return !IsExcluded(SubdirectoryPath(directory, name)); },
        ExcludeList.count == 0, walk.visitListsMatchDetails ? std::string_view(walk.mask) : std::string_view());

  // The walk goes over the tree as it stood when the visit began: a
  // directory the visit makes here (VGLOBAL's command) is not walked, or a
  // command that makes one in every directory would never end.
  dos::DirectoryLook asVisited;
  if (AskEnterDirectory(directory)) {
    asVisited.Take();
    walk.visitDirectory(directory, walk.mask);
  } else {
    walk.directories -= 1;
  }

  // Below the start directory the walk comes back to the parent after each
  // subdirectory; in the start directory itself it stays where the last
  // subdirectory's walk ended.
  const bool comesBack = directory != walk.startPath;
  dos::DirectorySearch search;
  for (int result = search.FindFirstDirectoryAsLastSeen("*.*"); result == dos::kErrorNone;
       result = search.FindNext()) {
    const Text& name = search.Name();
    if (!search.IsDirectory() || name.empty() || name[0] == '.') continue;
    // A link to a directory could lead back up the tree or out of it.
    if (search.IsLinkToDirectory()) continue;
    // Made by the visit: neither walked nor counted.
    if (!asVisited.Showed(search)) continue;
    // Found, and counted as an excluded one is; its files are the other
    // drive's, listed once under that drive.
    if (IsRootOfAnotherWalkedDrive(search, walk)) {
      walk.directories += 1;
      continue;
    }
    // In the start directory the walk is wherever the previous
    // subdirectory's walk ended; the search knows where it searched.
    const SubdirectoryWalk walked = WalkSubdirectory(walk, SubdirectoryPath(directory, name), search);
    // Made anywhere since the walk began: neither walked nor counted.
    if (walked == SubdirectoryWalk::kMadeSinceTheWalkBegan) continue;
    if (comesBack && walked == SubdirectoryWalk::kWalked) {
      // The subdirectory's walk ended in the subdirectory itself (it comes
      // back to it after each of its own subdirectories), so its parent is
      // one step up.
      int error = dos::TryChangeDirectory("..");
      if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kChangingTo, directory);
    }
    walk.directories += 1;
  }
}

}  // namespace

void TreeWalk(Walk& walk, const Text& directory) {
  if (walk.began == 0) walk.began = dos::MomentNow();
  // The start directory is tested before anything else of the walk happens;
  // one that cannot be entered ends the run, whatever the reason.
  if (!DirectoryExists(directory)) EndAtInvalidDirectory(directory);
  ChangeDirectory(directory);
  WalkEntered(walk, directory);
}

bool AskEnterDirectory(const Text& directory) {
  if (!Settings.Question) return true;
  SetColour(kPromptColour);
  ClearCurrentLine();
  ScreenWrite("Continue execution in directory " + directory + " or stop asking (Y/N/S)?");
  dos::FlushScreen();
  int answer = 0;
  while (answer != 'Y' && answer != 'N' && answer != 'S') {
    dos::Delay(150);
    if (!dos::KeyPressed()) continue;
    int key = dos::ReadKey();
    if (key == dos::kEndOfInput) EndWithoutAnswer();
    if (key == 0) {
      // An extended key: its scan code would read as a letter (Del is 83,
      // "S"), so it is swallowed whole.
      if (dos::ReadKey() == dos::kEndOfInput) EndWithoutAnswer();
      continue;
    }
    answer = (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
  }
  if (answer == 'S') Settings.Question = false;
  return answer != 'N';
}

namespace {

// Which drives the loop walks is known before its first walk (the existence
// tests change nothing): the start drive and those after it, until the
// second drive whose root cannot be entered. Gives them in letter order
// (1 = A); of drives whose roots are one directory, the first only.
std::vector<int> FindDrivesOfTheLoop(char letter) {
  DrivesOfTheLoop.fill(false);
  std::vector<int> drives;
  int failures = 0;
  while (failures < 2) {
    const bool isDriveLetter = letter >= 'A' && letter <= 'Z';
    if (isDriveLetter && DirectoryExists(Text(1, letter) + ":\\")) {
      const int drive = letter - 'A' + 1;
      // Compared as directories, not as the texts of their mappings. A
      // drive passed over as another is there all the same: no failure.
      if (WalkedDriveWithRootOf(drive) == 0) {
        DrivesOfTheLoop[static_cast<std::size_t>(drive)] = true;
        drives.push_back(drive);
      }
    } else {
      ++failures;
    }
    ++letter;
  }
  LoopWalksSeveralDrives = drives.size() >= 2;
  return drives;
}

}  // namespace

void WalkAllDrives(Walk& walk) {
  if (walk.began == 0) walk.began = dos::MomentNow();
  // A drive mapped inside another is walked as itself, not also within the
  // other, whichever of the two comes first: so the drives are all found
  // before the first is walked.
  const std::vector<int> drives = FindDrivesOfTheLoop(walk.startPath.empty() ? 'C' : walk.startPath[0]);
  for (int drive : drives) {
    const Text root = Text(1, static_cast<char>('A' + drive - 1)) + ":\\";
    walk.startPath = root;
    TreeWalk(walk, root);
    ChangeDirectory(root);
  }
  DrivesOfTheLoop.fill(false);
  LoopWalksSeveralDrives = false;
}

void RunSearchMode(Walk& walk) {
  if (Settings.AllDrives) {
    WalkAllDrives(walk);
  } else if (Settings.SubDirectories) {
    TreeWalk(walk, walk.startPath);
  } else {
    walk.visitDirectory(walk.startPath, walk.mask);
    walk.directories = 1;
  }
}
