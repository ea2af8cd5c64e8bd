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
  void DeleteListedFile(dos::DirectorySearch& search, const Text& heading, const DirectoryEntry& entry,
                        const Text& reportText);
  void DeleteAllBut(const Text& directory, const Text& mask);
  void ShowTotals();
};

bool Keeps(const Text& mask, const dos::DirectorySearch& search) {
  return KeepsEntry(mask, search.Name(), search.TwinPlainName());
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
  ScreenLine("WARNING: Files Will Be Deleted.");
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
  ScreenLine("ERROR: File not found to match  specified filemask.");
  ScreenLine(kMessageIndent + mask);
  ReturnToSavedDirectoriesChecked(Specification.CurrentSaved, Specification.TargetSaved);
  ErrorExit();
}

// Only a file counts: a mask that names a subdirectory would otherwise
// empty its parent. And only a file that MatchMask keeps, so that the run
// goes on only when the mask really keeps something.
bool AFileMatches(const Text& mask) {
  dos::DirectorySearch search;
  for (int result = search.FindFirst(mask, dos::kAttributeAll); result == dos::kErrorNone;
       result = search.FindNext()) {
    if (!search.IsDirectory() && Keeps(mask, search)) return true;
  }
  return false;
}

// Deleted before its note is written, so that "  Deleted" never stands next
// to a file that is still there; a deletion that fails ends the run with the
// line shown without it. The file goes relative to the directory searched, as
// the search found it: its stat for the line is the check that it is still
// what the listing showed. The report is the record of what was deleted: the
// deletion and its report line are made with the ending signals held, and
// the line goes to the report before the screen, whose failure (a closed
// pipe) ends the run at once.
void VdelbutRun::DeleteListedFile(dos::DirectorySearch& search, const Text& heading,
                                  const DirectoryEntry& entry, const Text& reportText) {
  int error = dos::kErrorNone;
  {
    const dos::EndingSignalsHeld held;
    error = dos::DeleteFoundFile(search, dos::ReadOnlyFile::kDeleted);
    if (error == dos::kErrorNone) CopyLine(reportText + "  Deleted");
  }
  if (error != dos::kErrorNone) {
    ScreenLineEnd();
    CopyLine(reportText);
    dos::FailCheckedOperation(error, dos::operation::kDeleting, heading + entry.name);
  }
  SetColour(kErrorColour);
  ScreenLine("  Deleted");
  SetColour(kResultColour);
  Bytes += entry.size;
  FilesDeleted += 1;
  PageControl(1);
}

void SkipListedFile(const Text& reportText) {
  ScreenLine("  Skipped");
  CopyLine(reportText + "  Skipped");
  PageControl(1);
}

void VdelbutRun::DeleteAllBut(const Text& directory, const Text& mask) {
  ChangeDirectoryChecked(directory);
  const Text heading = DirectoryHeading(dos::CurrentDirectory(0));
  ShowStatusLine(heading);
  if (!AFileMatches(mask)) FileNotFound(mask);

  EntryListing listing;
  // Each file's stat and attributes come from a worker, so that this thread
  // waits on the deletions alone.
  listing.fetchesDetailsAhead = true;
  // A subdirectory, and a link to one, is never listed, entered or deleted.
  listing.isListed = [&](dos::DirectorySearch& search) {
    // The run's own report file is its output, not one of the files the
    // directory held, under whatever name or drive the report named it.
    return !search.IsDirectory() && !Keeps(mask, search) && !search.IsFileOfThisRun();
  };
  listing.listEntry = [&](dos::DirectorySearch& search) {
    const DirectoryEntry entry = EntryFromSearch(search);
    // "  Deleted" or "  Skipped" follows on the line.
    FileEntryLine(entry, false, false, 9);
    const Text reportText = Settings.Report || Settings.Print ? FileEntryReportText(entry) : Text();
    // Nothing of the file is changed first: a read-only file that goes is
    // simply unlinked, and its other hard links keep their permissions.
    if ((entry.attributes & dos::kAttributeReadOnly) == 0 || Settings.Override) {
      DeleteListedFile(search, heading, entry, reportText);
    } else {
      SkipListedFile(reportText);
    }
  };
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
