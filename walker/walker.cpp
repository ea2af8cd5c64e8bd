#include "walker/walker.h"

#include "lib/directories.h"
#include "lib/output.h"
#include "platform/dos.h"

namespace {

// The start directory of a walk that does not exist ends the run at once:
// no bell, no form feed, no pause, exit code 0.
[[noreturn]] void EndAtInvalidDirectory(const Text& directory) {
  ScreenLineEnd();
  SetColour(12);
  ScreenLineEnd();
  ScreenLine("ERROR: Attempting to Change to an Invalid Directoty.");
  ScreenLine("       Directory:" + directory);
  SetColour(15);
  ScreenLineEnd();
  // What the report file already holds must survive the abrupt end.
  if (Settings.Report) CloseReportFile();
  dos::EndProgram(0);
}

// A subdirectory that the user may not enter is not a reason to give up the
// whole walk (a home directory of another user, a lost+found): say so and go
// on with its siblings.
void WarnAccessDenied(const Text& directory) {
  ClearCurrentLine();
  SetColour(12);
  ScreenLine("WARNING: Access denied, directory skipped: " + directory);
  SetColour(15);
  PageControl(1);
}

Text SubdirectoryPath(const Text& directory, const Text& name) {
  Text sub = directory;
  if (sub.empty() || sub.back() != '\\') sub += '\\';
  sub += name;
  return sub;
}

void WalkDirectory(Walk& walk, const Text& directory, bool foundInWalk) {
  if (!DirectoryExists(directory)) {
    if (foundInWalk && dos::ChangeDirectory(directory) == dos::kErrorAccessDenied) {
      WarnAccessDenied(directory);
      return;
    }
    EndAtInvalidDirectory(directory);
  }
  // The start directory counts even when its own visit is declined.
  if (walk.directories < 1) walk.directories = 1;
  ChangeDirectory(directory);
  // The exclusion test runs with the directory current, so that entries
  // without a drive are completed with the drive being walked.
  if (IsExcluded(directory)) return;

  if (AskEnterDirectory(directory)) {
    walk.visitDirectory(directory, walk.mask);
  } else {
    walk.directories -= 1;
  }

  dos::DirectorySearch search;
  for (int result = search.FindFirst("*.*", dos::kAttributeAll); result == dos::kErrorNone;
       result = search.FindNext()) {
    const Text& name = search.Name();
    if (!search.IsDirectory() || name.empty() || name[0] == '.') continue;
    // A link to a directory could lead back up the tree or out of it.
    if (search.IsLinkToDirectory()) continue;
    WalkDirectory(walk, SubdirectoryPath(directory, name), true);
    // Below the start directory the walk comes back to the parent after each
    // subdirectory; in the start directory itself it stays where the last
    // subdirectory's walk ended.
    if (directory != walk.startPath) {
      int error = dos::ChangeDirectory(directory);
      if (error != dos::kErrorNone) dos::FailCheckedOperation(error, "change directory", directory);
    }
    walk.directories += 1;
  }
}

}  // namespace

void TreeWalk(Walk& walk, const Text& directory) { WalkDirectory(walk, directory, false); }

bool AskEnterDirectory(const Text& directory) {
  if (!Settings.Question) return true;
  SetColour(13);
  ClearCurrentLine();
  ScreenWrite("Continue execution in directory " + directory + " or stop asking (Y/N/S)?");
  dos::FlushScreen();
  int answer = 0;
  while (answer != 'Y' && answer != 'N' && answer != 'S') {
    dos::Delay(150);
    if (!dos::KeyPressed()) continue;
    int key = dos::ReadKey();
    if (key == dos::kEndOfInput) ErrorExit();
    if (key == 0) {
      // An extended key: its scan code would read as a letter (Del is 83,
      // "S"), so it is swallowed whole.
      if (dos::ReadKey() == dos::kEndOfInput) ErrorExit();
      continue;
    }
    answer = (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
  }
  if (answer == 'S') Settings.Question = false;
  return answer != 'N';
}

void WalkAllDrives(Walk& walk) {
  char letter = walk.startPath.empty() ? 'C' : walk.startPath[0];
  int failures = 0;
  while (failures < 2) {
    const Text root = Text(1, letter) + ":\\";
    const bool isDriveLetter = letter >= 'A' && letter <= 'Z';
    walk.startPath = root;
    ++letter;
    if (isDriveLetter && DirectoryExists(root)) {
      TreeWalk(walk, root);
      ChangeDirectory(root);
    } else {
      ++failures;
    }
  }
}
