// VDELBUT: deletes every file of one directory that does not match a file
// mask, and keeps the files that match.
#include "vdelbut/vdelbut.h"

#include <cstddef>
#include <cstdint>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr int kAnswerPollMilliseconds = 10;

// A part of a mask as it is compared: a "*" and what follows it become "?"
// up to the part's length, and a part that is still longer is cut, as the
// directory search cuts it, so that the file a too-long mask names is found
// by the existence test and kept here alike.
Text ComparedMaskPart(Text part, std::size_t length) {
  std::size_t star = part.find('*');
  if (star != Text::npos) {
    part.erase(star);
    if (part.size() < length) part.resize(length, '?');
  }
  if (part.size() > length) part.resize(length);
  if (part.size() < length) part.resize(length, ' ');
  return part;
}

Text ComparedNamePart(Text part, std::size_t length) {
  if (part.size() < length) part.resize(length, ' ');
  return part;
}

struct NameParts {
  Text name;
  Text extension;
};

NameParts SplitAtFirstDot(const Text& text) {
  std::size_t dot = text.find('.');
  if (dot == Text::npos) return {text, ""};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

bool MatchMask(const Text& mask, const Text& name) {
  const NameParts maskParts = SplitAtFirstDot(mask);
  const NameParts nameParts = SplitAtFirstDot(name);
  const Text compared = ComparedMaskPart(maskParts.name, kNameLength) +
                        ComparedMaskPart(maskParts.extension, kExtensionLength);
  const Text against = ComparedNamePart(nameParts.name, kNameLength) +
                       ComparedNamePart(nameParts.extension, kExtensionLength);
  for (std::size_t i = 0; i < kNameLength + kExtensionLength; ++i) {
    if (compared[i] != '?' && compared[i] != against[i]) return false;
  }
  return true;
}

bool KeepsEntry(const Text& mask, const Text& name, const Text& ownName) {
  return MatchMask(mask, name) || (!ownName.empty() && MatchMask(mask, ownName));
}

namespace {

// One run's state: a fresh one is a fresh run.
struct VdelbutRun {
  // Its mask names the files to keep.
  FileSpecification Specification;
  std::int64_t FilesDeleted = 0;
  std::int64_t Bytes = 0;

  int Main(int argc, char** argv);
  void FileNotFound(const Text& mask);
  void DeleteOrSkipListedFile(dos::DirectorySearch& search, const Text& heading);
  void DeleteAllBut(const Text& directory, const Text& mask);
  void ShowTotals();
};

// The mask names the files to keep as every program's names them: a host
// name typed in full keeps that file, and the 8.3 cut of a long one keeps
// no other file when a file has it (`index.html` beside `index.htm`).
bool Keeps(const Text& mask, bool hostNameTakesMask, const dos::DirectorySearch& search) {
  return (!hostNameTakesMask && KeepsEntry(mask, search.Name(), search.TwinPlainName())) ||
         dos::IsHostNameTyped(mask, search.HostName());
}

// Y or N, in upper case; every other key is passed over. The end of the keys
// ends the run.
int ReadYesOrNo() {
  for (;;) {
    while (!dos::KeyPressed()) dos::Delay(kAnswerPollMilliseconds);
    int key = dos::ReadKey();
    if (key == dos::kEndOfInput) EndWithoutAnswer();
    // An extended key's scan code is no answer.
    if (key == 0) {
      dos::ReadKey();
      continue;
    }
    if (key == 'y') key = 'Y';
    if (key == 'n') key = 'N';
    if (key == 'Y' || key == 'N') return key;
  }
}

void DeleteWarning() {
  if (Settings.Non_Stop) return;
  const int column = dos::CursorColumn();
  ScreenLineEnd();
  // Where the screen is a file the warning also goes to standard error, as
  // every warning does, so the question asked there has it above.
  ScreenLine("WARNING: Files Will Be Deleted.", LineKind::kMessage);
  ScreenLineEnd();
  ScreenWrite("Continue? (Y/N)");
  const int answer = ReadYesOrNo();
  ScreenLine(Text(1, static_cast<char>(answer)));
  if (answer == 'N') ErrorExitWith("PROGRAM ABORTED AT USER REQUEST", {.before = 1, .after = 1});
  // The question took four line ends; counted back from where they left the
  // cursor, its rows are found also when they scrolled the screen.
  const int row = dos::CursorRow() - 4;
  dos::SetCursor(column, row);
  dos::ClearToEndOfLine();
  for (int below = 1; below <= 4; ++below) {
    dos::SetCursor(1, row + below);
    dos::ClearToEndOfLine();
  }
  dos::SetCursor(column, row);
}

void VdelbutRun::FileNotFound(const Text& mask) {
  SetColour(kErrorColour);
  ScreenLineEnd();
  ScreenLineEnd();
  ScreenLine("ERROR: File not found to match  specified filemask.", LineKind::kMessage);
  ScreenLine(kMessageIndent + mask, LineKind::kMessage);
  ReturnToSavedDirectoriesChecked(Specification.CurrentSaved, Specification.TargetSaved);
  ErrorExit();
}

// Only a file counts: a mask that names a subdirectory would otherwise
// empty its parent. And only a file that Keeps keeps, so that the run goes
// on only when the mask really keeps something. `hostNameTakesMask` becomes
// whether the search found an entry by the long host name the mask is.
bool AFileMatches(const Text& mask, bool& hostNameTakesMask) {
  hostNameTakesMask = false;
  bool matches = false;
  dos::DirectorySearch search;
  const bool givesWay = dos::GivesWayToHostName(mask);
  for (int result = search.FindFirst(mask, dos::kAttributeAll); result == dos::kErrorNone;
       result = search.FindNext()) {
    if (givesWay && dos::IsHostNameTyped(mask, search.HostName())) hostNameTakesMask = true;
    if (!search.IsDirectory() && Keeps(mask, hostNameTakesMask, search)) matches = true;
  }
  return matches;
}

// The file goes, or is kept as read-only, on a look at it taken just before
// the deletion, relative to the directory searched; its line then shows it
// as that look found it, so that a file made read-only since the listing is
// shown read-only beside "  Skipped". The line follows the deletion, so that
// "  Deleted" never stands next to a file that is still there; a deletion
// that fails ends the run with the line shown without it. The report is the
// record of what was deleted: the deletion and its report line are made with
// the ending signals held, and the line goes to the report before the
// screen, whose failure (a closed pipe) ends the run at once.
void VdelbutRun::DeleteOrSkipListedFile(dos::DirectorySearch& search, const Text& heading) {
  dos::FoundFileDeletion deletion;
  DirectoryEntry entry;
  Text reportText;
  {
    const dos::EndingSignalsHeld held;
    // Nothing of the file is changed first: a read-only file that goes is
    // simply unlinked, and its other hard links keep their permissions.
    deletion =
        dos::DeleteFoundFile(search, Settings.Override ? dos::ReadOnlyFile::kDeleted : dos::ReadOnlyFile::kRefused);
    entry = EntryFromSearch(search);
    reportText = Settings.Report || Settings.Print ? FileEntryReportText(entry) : Text();
    if (deletion.error == dos::kErrorNone) CopyLine(reportText + "  Deleted");
  }
  // "  Deleted" or "  Skipped" follows on the line.
  FileEntryLine(entry, false, false, 9);
  if (deletion.keptReadOnly) {
    ScreenLine("  Skipped");
    CopyLine(reportText + "  Skipped");
    PageControl(1);
    return;
  }
  if (deletion.error != dos::kErrorNone) {
    ScreenLineEnd();
    CopyLine(reportText);
    dos::FailCheckedOperation(deletion.error, dos::operation::kDeleting, heading + entry.name);
  }
  SetColour(kErrorColour);
  ScreenLine("  Deleted");
  SetColour(kResultColour);
  Bytes += entry.size;
  FilesDeleted += 1;
  PageControl(1);
}

void VdelbutRun::DeleteAllBut(const Text& directory, const Text& mask) {
  ChangeDirectoryChecked(directory);
  const Text heading = DirectoryHeading(dos::CurrentDirectory(0));
  ShowStatusLine(heading);
  bool hostNameTakesMask = false;
  if (!AFileMatches(mask, hostNameTakesMask)) FileNotFound(mask);

  EntryListing listing;
  // A worker reads the files' stored bits ahead: each deletion is a change
  // of ours, after which no stat taken before it is trusted, so the
  // deletion's own look gives the line its size, date and read-only bit;
  // but it changes no other file's hidden, system or archive bit, which the
  // line then takes from the worker.
  listing.fetchesDetailsAhead = true;
  // A subdirectory, and a link to one, is never listed, entered or deleted.
  listing.isListed = [&](dos::DirectorySearch& search) {
    // The run's own report file is its output, not one of the files the
    // directory held, under whatever name or drive the report named it.
    return !search.IsDirectory() && !Keeps(mask, hostNameTakesMask, search) && !search.IsFileOfThisRun();
  };
  listing.listEntry = [&](dos::DirectorySearch& search) { DeleteOrSkipListedFile(search, heading); };
  ListEntries(heading, "*.*", listing);
}

void VdelbutRun::ShowTotals() {
  ClearCurrentLine();
  ReturnToSavedDirectories(Specification.CurrentSaved, Specification.TargetSaved, MissingTarget::kReported);
  PageControl(6);
  // The screen's labels are three characters shorter than the report's.
  ShowTotalLines({
      {"Total number of files deleted:     ", "Total number of files deleted:        ", FilesDeleted},
      {"  occupying a total, in bytes, of: ", "  occupying a total, in bytes, of:    ", Bytes},
  });
  ClosingStep();
}

int VdelbutRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  InitSettings(kVdelbut, 1, dos::ParameterCount());
  DeleteWarning();

  Settings.SubDirectories = false;
  ApplySettingLine("Xclude_Off=YES");
  Settings.Question = false;

  Specification = TakeFileSpecification();

  DeleteAllBut(Specification.StartPath, Specification.Mask);
  ShowTotals();
  dos::EndProgram(0);
}

}  // namespace

int VdelbutMain(int argc, char** argv) {
  VdelbutRun run;
  return run.Main(argc, argv);
}
