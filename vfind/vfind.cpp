// VFIND: lists the directory entries matching a file mask in one directory,
// a directory tree, or the trees of every drive from the start drive on.
#include "vfind/vfind.h"

#include <cstddef>
#include <cstdint>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"
#include "walker/walker.h"

namespace {

// One run's state: a fresh one is a fresh run.
struct VfindRun {
  FileSpecification Specification;
  std::int64_t MatchingFiles = 0;
  std::int64_t Bytes = 0;
  // Start path, mask and the directories-searched figure, lent to the walker.
  Walk Search;

  int Main(int argc, char** argv);
  void VisitDirectory(const Text& path, const Text& mask);
  void ShowTotals();
};

// Only in single-directory mode does the visit have to enter the directory
// itself. One that cannot be entered is reported and searched no further:
// the directory still current is another one, and its entries must not be
// listed under this path. One that cannot be read gets the walk's warning.
bool EnterDirectory(const Text& path) {
  if (path != dos::CurrentDirectory()) {
    const bool exists = DirectoryExists(path);
    ChangeDirectory(path);  // reports the directory that does not exist
    if (!exists) return false;
  }
  return CurrentDirectoryListable(path);
}

void VfindRun::VisitDirectory(const Text& path, const Text& mask) {
  if (!Settings.SubDirectories && !EnterDirectory(path)) return;
  ListMatchingEntries(path, mask, MatchingFiles, Bytes);
}

void VfindRun::ShowTotals() {
  ClearCurrentLine();
  ReturnToSavedDirectories(Specification.CurrentSaved, Specification.TargetSaved, MissingTarget::kPassedOver);
  PageControl(7);
  ShowTotalsBlock(Search.directories, MatchingFiles, Bytes);
  ClosingStep();
}

int VfindRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  InitSettings(kVfind, 1, dos::ParameterCount());

  Specification = TakeFileSpecification();
  Search.startPath = Specification.StartPath;
  Search.mask = Specification.Mask;
  Search.visitDirectory = [this](const Text& path, const Text& mask) { VisitDirectory(path, mask); };
  Search.visitListsMatchDetails = true;

  RunSearchMode(Search);
  ShowTotals();
  dos::EndProgram(EndOfRunExitCode());
}

}  // namespace

int VfindMain(int argc, char** argv) {
  VfindRun run;
  return run.Main(argc, argv);
}
