// VDIRRUN: lists the entries of one directory that DOS can run (*.BAT, *.COM,
// *.EXE), each group under the directory's heading, and the totals.
#include "vdirrun/vdirrun.h"

#include <cstdint>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "lib/switches.h"
#include "platform/dos.h"

namespace {

constexpr const char* kRunnableMasks[] = {"*.BAT", "*.COM", "*.EXE"};

// The drive and directory of the parts, and the name below them: the whole
// argument names the directory to list. Canonical, as the name may be ".."
// or a long host name.
Text TargetOf(const PathParts& parts) {
  Text target = parts.drive + parts.directory;
  if (!parts.name.empty()) {
    if (parts.directory != "\\") target += "\\";
    target += parts.name;
  }
  return CanonicalPath(target);
}

// One run's state: a fresh one is a fresh run.
struct VdirrunRun {
  // Parameter 1 as typed, and the directory it names.
  Text Argument;
  PathParts ArgumentParts;
  Text Target;
  // Where the run found the current drive and the target's drive, so that
  // both are as before when it ends.
  Text CurrentSaved;
  Text TargetSaved;

  std::int64_t MatchingFiles = 0;
  std::int64_t Bytes = 0;

  int Main(int argc, char** argv);
  void StartUp();
  bool EnterTarget();
  void ListDirectory(const Text& target, const Text& mask);
  void Totals();
};

// Called with the target current.
void VdirrunRun::ListDirectory(const Text& target, const Text& mask) {
  ListMatchingEntries(target, mask, MatchingFiles, Bytes);
}

void VdirrunRun::StartUp() {
  InitSettings(kVdirrun, 1, dos::ParameterCount());
  ApplySettingLine("SubDirectories=NO");
  ApplySettingLine("Xclude_Off=YES");
  ApplySettingLine("Question=NO");

  Argument = dos::Parameter(1);
  // A first parameter holding "/" is a switch; it is not split as a path, so
  // that /R=C:\OUT.TXT is not taken for a bad drive.
  bool argumentIsSwitch = Argument.find('/') != Text::npos;
  if (!argumentIsSwitch) ArgumentParts = SplitPath(Argument);
  CurrentSaved = dos::CurrentDirectory(0);
  Target = TargetOf(ArgumentParts);
  if (argumentIsSwitch || Target.find('/') != Text::npos) {
    ArgumentParts = SplitPath(CurrentSaved);
    Target = TargetOf(ArgumentParts);
    ApplySwitches(0, 1);
  }

  if (CurrentSaved[0] != Target[0]) TargetSaved = dos::CurrentDirectory(Target[0] - 'A' + 1);
}

// The target is entered once, before the first group. One that cannot be
// entered is reported once and ends the run: the directory still current is
// another one, and its programs must not be listed or counted under the
// target's name. Gives whether its entries can be read (one that cannot gets
// a warning, and its groups are not searched).
bool VdirrunRun::EnterTarget() {
  const bool exists = DirectoryExists(Target);
  ChangeDirectory(Target);  // reports the target that does not exist
  if (!exists) ErrorExit();
  return CurrentDirectoryListable(Target);
}

void VdirrunRun::Totals() {
  ClearCurrentLine();
  Text currentNow = dos::CurrentDirectory(0);
  if (!TargetSaved.empty()) ChangeDirectory(TargetSaved);
  if (currentNow != CurrentSaved) ChangeDirectory(CurrentSaved);

  PageControl(6);
  // One directory is searched.
  ShowTotalsBlock(1, MatchingFiles, Bytes);
  ClosingStep();
}

int VdirrunRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  StartUp();
  if (EnterTarget()) {
    for (const char* mask : kRunnableMasks) {
      ListDirectory(Target, mask);
      ClearCurrentLine();
    }
  }
  Totals();
  dos::EndProgram(EndOfRunExitCode());
}

}  // namespace

int VdirrunMain(int argc, char** argv) {
  VdirrunRun run;
  return run.Main(argc, argv);
}
