// VREP: replaces every file of the source's name in a directory, a tree, or
// the trees of every drive from the start drive on, by a copy of the source.
#include "vrep/vrep.h"

#include <cstdint>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"
#include "walker/walker.h"

namespace {

// Free bytes a target's file system must have before each block of a copy.
constexpr std::int64_t kFreeSpaceThreshold = 8192;

// One run's state: a fresh one is a fresh run.
struct VrepRun {
  Text Argument;
  Text SourcePath;
  Text StartDirectory;
  std::int64_t FilesReplaced = 0;
  // Copies that were found and not replaced (refused, failed): the run then
  // ends with 1, since a failure is not reported as success.
  std::int64_t FilesNotReplaced = 0;
  // The start path, the source's own name as the mask, and the
  // directories-searched figure, lent to the walker.
  Walk Search;

  int Main(int argc, char** argv);
  void ShowOutcome(dos::ReplaceResult outcome, const Text& directory, const Text& sourceName);
  void VisitDirectory(const Text& directory, const Text& sourceOwnName);
  Text ResolveSource(const PathParts& parts);
  void CheckSourceExists();
  void ShowTotals();
};

// A full disk ends the whole run; the target stays as it was, since the copy
// never reached it.
[[noreturn]] void StopOnFullDisk() {
  // The line being written ends before the error colour: it is no part of
  // the message.
  ScreenLineEnd();
  ErrorExitWith("ERROR: Disk Full. FILE COPY NOT COMPLETE!", {.after = 1});
}

// The copy goes to a new file beside the target and replaces it only when
// complete. The source is only read, so its attributes are never touched.
// A read-only target is replaced only with Override; the replaced file gets
// the source's attribute byte with Transferr, else keeps its own. The target
// is the file of that host name that the search found.
dos::ReplaceResult ReplaceTarget(const Text& source, const Text& target, const Text& targetHostName) {
  dos::ReplaceOptions options;
  options.hostName = targetHostName;
  options.overrideReadOnly = Settings.Override;
  options.minimumFreeSpace = kFreeSpaceThreshold;
  std::uint8_t sourceAttributes = 0;
  if (Settings.Transferr && dos::GetAttributes(source, sourceAttributes) == dos::kErrorNone) {
    options.attributes = sourceAttributes;
  }
  const dos::ReplaceResult outcome = dos::ReplaceWithCopy(source, target, options);
  if (outcome == dos::ReplaceResult::kDiskFull) StopOnFullDisk();
  if (outcome == dos::ReplaceResult::kTooManyOpenFiles) {
    ScreenLineEnd();
    dos::FailCheckedOperation(dos::kErrorTooManyOpenFiles, dos::operation::kOpening, target);
  }
  return outcome;
}

// The refused and copy-failed lines go to the screen only, uncounted, in
// the colour of errors (blinking black on black could not be read). A copy
// not replaced because of its directory, or of a source that changed while
// it was copied, says why after the refusal's words.
void VrepRun::ShowOutcome(dos::ReplaceResult outcome, const Text& directory, const Text& sourceName) {
  const Text shown = DirectoryHeading(directory) + sourceName;
  if (outcome != dos::ReplaceResult::kReplaced && outcome != dos::ReplaceResult::kSource) ++FilesNotReplaced;
  // The walk's question stays on its row after the answer: each line starts
  // on a row of its own.
  if (outcome != dos::ReplaceResult::kSource) ClearCurrentLine();
  switch (outcome) {
    case dos::ReplaceResult::kReplaced:
      ++FilesReplaced;
      SetColour(kResultColour);
      ScreenLine(shown);
      CopyLine(shown);
      PageControl(1);
      break;
    case dos::ReplaceResult::kRefused:
      SetColour(kErrorColour);
      ScreenLine(shown + "  File not replaced.");
      break;
    case dos::ReplaceResult::kDirectoryNotWritable:
      SetColour(kErrorColour);
      ScreenLine(shown + "  File not replaced: directory not writable.");
      break;
    case dos::ReplaceResult::kSourceChanged:
      SetColour(kErrorColour);
      ScreenLine(shown + "  File not replaced: source changed during copy.");
      break;
    case dos::ReplaceResult::kCopyFailed:
      SetColour(kErrorColour);
      ScreenLine(DirectoryHeading(directory) + "    :File not copied over itself");
      break;
    // The source itself, reached by another path, is passed over; a full
    // disk, and a process out of descriptors, have ended the run before it
    // came here.
    case dos::ReplaceResult::kSource:
    case dos::ReplaceResult::kDiskFull:
    case dos::ReplaceResult::kTooManyOpenFiles:
      break;
  }
}

// Every file of the source's own name is a copy, whatever DOS name its
// directory gives it: an alias is numbered per directory, so LONGNA~1.TXT
// here may be another file, and a copy may be LONGNA~2.TXT here, or a case
// twin's README~1.TXT beside README.TXT.
void VrepRun::VisitDirectory(const Text& directory, const Text& sourceOwnName) {
  if (!Settings.SubDirectories) ChangeDirectoryChecked(directory);
  const Text here = DirectoryHeading(dos::CurrentDirectory());

  dos::DirectorySearch search;
  for (int result = search.FindFirst("*.*", dos::kAttributeAll); result == dos::kErrorNone;
       result = search.FindNext()) {
    if (search.IsDirectory() || dos::OwnName(search) != sourceOwnName) continue;
    const Text target = here + search.Name();
    // The report this run writes is no copy, even under the source's name.
    if (target == SourcePath || search.IsFileOfThisRun()) continue;
    // A link is never written through: passed over as not replaced.
    const dos::ReplaceResult outcome =
        search.IsLink() ? dos::ReplaceResult::kRefused : ReplaceTarget(SourcePath, target, search.HostName());
    ShowOutcome(outcome, directory, search.Name());
  }
}

// The source as the DOS view names it, also when typed by its long host
// name, and its own name, which its copies share.
Text VrepRun::ResolveSource(const PathParts& parts) {
  Text ownName, dosName;
  if (dos::OwnNameOfPath(SourcePath, ownName, dosName) != dos::kErrorNone) return parts.name;
  SourcePath = parts.drive + parts.directory + (parts.directory == "\\" ? "" : "\\") + dosName;
  return ownName;
}

// No pause, no form feed: the run ends at once.
void VrepRun::CheckSourceExists() {
  if (FileExists(SourcePath)) return;
  SetColour(kErrorColour);
  ScreenLineEnd();
  ScreenLine("ERROR: Source file does NOT exist", LineKind::kMessage);
  ScreenLine(kMessageIndent + SourcePath, LineKind::kMessage);
  SetColour(kNormalColour);
  ScreenLine("\a");
  dos::EndProgram(ErrorExitCode());
}

// The screen and the report differ: 63 hyphens and "Total Number of files
// replaced :" on the screen, 65 and "Total number of files replaced:" in
// the report and on the printer.
void VrepRun::ShowTotals() {
  constexpr int kTotalsWidth = 9;
  ChangeDirectory(StartDirectory);
  ClearCurrentLine();
  PageControl(6);
  const Text directories = "Total number of directories searched: " + FormatThousands(Search.directories, kTotalsWidth);
  ScreenLineEnd();
  SetColour(kTotalsColour);
  ScreenLine(Text(63, '-'));
  ScreenLine(directories);
  ScreenLine("Total Number of files replaced :      " + FormatThousands(FilesReplaced, kTotalsWidth));
  const Text reportLines[] = {
      "",
      Text(65, '-'),
      directories,
      "Total number of files replaced:       " + FormatThousands(FilesReplaced, kTotalsWidth),
      "",
  };
  for (const Text& line : reportLines) CopyLine(line);
  ClosingStep();
}

int VrepRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  InitSettings(kVrep, 1, dos::ParameterCount());

  Argument = dos::Parameter(1);
  PathParts parts = SplitPath(Argument);
  if (parts.directory.size() > 1 && parts.directory.back() == '\\') parts.directory.pop_back();
  SourcePath = parts.drive + parts.directory + (parts.directory == "\\" ? "" : "\\") + parts.name;
  // A switch typed first, and a switch typed straight after the name.
  RefuseSwitchCharacter(parts.directory, parts.name, Argument);
  const Text sourceOwnName = ResolveSource(parts);
  CheckSourceExists();

  StartDirectory = dos::CurrentDirectory();
  Search.startPath = StartDirectory;
  Search.mask = sourceOwnName;
  Search.visitDirectory = [this](const Text& directory, const Text& mask) { VisitDirectory(directory, mask); };

  RunSearchMode(Search);
  ShowTotals();
  dos::EndProgram(EndOfRunExitCode(FilesNotReplaced > 0));
}

}  // namespace

int VrepMain(int argc, char** argv) {
  VrepRun run;
  return run.Main(argc, argv);
}
