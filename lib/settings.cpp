// The Settings record, its one interpreter of KEY=VALUE lines, the start-up of
// every utility, and the path and text services the start-up needs.
#include "lib/settings.h"

#include <string_view>

#include "help/usage.h"
#include "help/version.h"
#include "lib/output.h"
#include "lib/switches.h"
#include "platform/dos.h"
#include "platform/file_system/names.h"

int UtilityId = 0;
SettingsRecord Settings;
ExclusionList ExcludeList;
Text ConfigFilePath;
Text ReportPath;

namespace {

// A configuration line longer than this is cut; the rest of it is skipped.
constexpr std::size_t kConfigurationLineLimit = 255;

const Text kClearStack = "CLEAR STACK";

enum class SettingKind { Flag, Exclude, ClearExclusions, Report };

struct SettingRule {
  char letter;
  SettingKind kind;
  bool SettingsRecord::*flag;
};

// The first letter of a line alone selects its setting; the rest of the key
// is never read, so "S=YES" and "Sxyz=YES" both mean SubDirectories.
constexpr SettingRule kSettingRules[] = {
    {'A', SettingKind::Flag, &SettingsRecord::AllDrives},
    {'E', SettingKind::Exclude, nullptr},
    {'M', SettingKind::Flag, &SettingsRecord::Mono},
    {'N', SettingKind::Flag, &SettingsRecord::Non_Stop},
    {'O', SettingKind::Flag, &SettingsRecord::Override},
    {'P', SettingKind::Flag, &SettingsRecord::Print},
    {'Q', SettingKind::Flag, &SettingsRecord::Question},
    {'R', SettingKind::Report, nullptr},
    {'S', SettingKind::Flag, &SettingsRecord::SubDirectories},
    {'T', SettingKind::Flag, &SettingsRecord::Transferr},
    {'X', SettingKind::ClearExclusions, nullptr},
    {'Z', SettingKind::Flag, &SettingsRecord::ZPause},
};

// Applied in this order before the configuration file, so that a run without
// VTOOLS works on these values.
constexpr const char* kDefaultLines[] = {
    "AllDrives=No", "Transferr=NO", "Mono=YES", "non-stop=false", "Override=no", "Print=No",
    "Question=No",  "Report=No",    "Subdirectories=yes", "Xclude_Off=YES", "ZPause=NO",
};

const SettingRule* FindSettingRule(char letter) {
  for (const SettingRule& rule : kSettingRules) {
    if (rule.letter == letter) return &rule;
  }
  return nullptr;
}

[[noreturn]] void InvalidSwitch(const Text& upperLine) { ErrorExitAbout("ERROR: Invalid Switch", upperLine); }

[[noreturn]] void InvalidDrive(const Text& shown, const Text& typed) {
  ErrorExitAbout("ERROR: Invalid Drive Reference.", shown, HostPathHint(typed));
}

[[noreturn]] void MissingParameter(const ProgramRecord& program) {
  dos::ClearScreen();
  ShowBanner();
  ErrorExitWith(Text(program.missingParameter), {.before = 2, .after = 2});
}

[[noreturn]] void MissingConfigurationFile() {
  ScreenLineEnd();
  ScreenLine("Configuration File Does Not Exist." + ConfigFilePath, LineKind::kMessage);
  ScreenLineEnd();
  ScreenLine("Use Command  : SET VTOOLS=DRIVE:\\PATH\\FILENAME.EXT ", LineKind::kMessage);
  ScreenLineEnd();
  ScreenLine("To point to desired configuration file. ", LineKind::kMessage);
  ErrorExit();
}

void ReadConfigurationFile() {
  dos::TextReader reader;
  // A host path when the file lies on no drive: it is read wherever it is.
  int error = reader.OpenConfiguration(ConfigFilePath);
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kOpening, ConfigFilePath);
  Text line;
  while (!reader.AtEnd()) {
    error = reader.ReadLine(line, kConfigurationLineLimit);
    if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kReading, ConfigFilePath);
    if (!line.empty()) ApplySettingLine(line);
  }
  reader.Close();
}

// `/?` and `--help` print the help, `--version` the version, and end: before
// the banner clears the screen and before the configuration file is read, so
// that both work whatever the setup.
[[noreturn]] void ShowHelp(int utilityId, bool version) {
  const ProgramHelp* help = HelpOf(ProgramRecordOf(utilityId));
  if (help != nullptr) dos::WritePlainOutput(version ? VersionText(help->program) : UsageText(*help));
  dos::EndProgram(0);
}

// Drive letters as DOS numbers them: 1 = A.
int DriveNumber(char letter) { return letter - 'A' + 1; }

}  // namespace

Text LastEntryNamed(const std::vector<Text>& entries, const Text& key) {
  Text found;
  for (const Text& entry : entries) {
    if (entry.compare(0, key.size(), key) == 0) found = entry;
  }
  return found;
}

// As the DOS view upper-cases names, so that a typed name with an accented
// letter (café.txt) becomes the name the listing shows (CAFÉ.TXT).
void UpperCaseText(Text& text) {
  for (char& c : text) c = dos::Cp437Upper(c);
}

Text GetEnvironmentEntry(const Text& key) {
  Text upperKey = key;
  UpperCaseText(upperKey);
  return LastEntryNamed(dos::EnvironmentEntries(), upperKey);
}

void ApplySettingLine(const Text& line) {
  Text upper = line;
  UpperCaseText(upper);
  std::size_t equals = upper.find('=');
  Text value = equals == Text::npos ? upper : upper.substr(equals + 1);

  const SettingRule* rule = upper.empty() ? nullptr : FindSettingRule(upper[0]);
  if (rule == nullptr) InvalidSwitch(upper);
  switch (rule->kind) {
    case SettingKind::Flag:
      Settings.*(rule->flag) = value == "YES";
      break;
    case SettingKind::Exclude:
      AddExclusion(value);
      break;
    case SettingKind::ClearExclusions:
      AddExclusion(kClearStack);
      break;
    case SettingKind::Report:
      // Turning Report off leaves an open report file open and unwritten;
      // only the switch R closes it before the end of the run.
      if (value != "NO" && !value.empty()) {
        OpenReportFile(value);
      } else {
        Settings.Report = false;
      }
      break;
  }
}

void AddExclusion(const Text& directory) {
  if (directory == kClearStack) ExcludeList.count = 0;
  if (ExcludeList.count >= static_cast<int>(ExcludeList.entries.size())) {
    PageControl(8);
    SetColour(kErrorColour);
    ScreenLineEnd();
    ScreenLine("WARNING: Directory not excluded : Only 10 excludes allowed.", LineKind::kMessage);
    ScreenLineEnd();
    ScreenLine("Exclusion Skipped:" + directory, LineKind::kMessage);
    ScreenLineEnd();
    SetColour(kNormalColour);
    ScreenLineEnd();
    ScreenLine("Execution Continues.");
    ScreenLineEnd();
    // The second to read it in is for someone watching the screen; in line
    // mode the banner's clear discards these rows unseen (the warning went
    // to standard error), and a script need not wait.
    if (dos::ScreenIsTerminal()) {
      dos::FlushScreen();
      dos::Delay(1000);
    }
  } else if (directory != kClearStack) {
    ExcludeList.entries[ExcludeList.count] = directory;
    ExcludeList.completed[ExcludeList.count] = false;
    ++ExcludeList.count;
  }
}

PathParts SplitPath(const Text& path) {
  Text p = path;
  UpperCaseText(p);
  PathParts parts;

  std::size_t colon = p.find(':');
  if (colon != Text::npos) {
    if (colon != 1) InvalidDrive(p, path);
    char letter = p[0];
    parts.drive = p.substr(0, 2);
    p.erase(0, 2);
    if (letter < 'A' || letter > 'F') InvalidDrive(p, path);
  }

  std::size_t lastBackslash = p.rfind('\\');
  if (lastBackslash != Text::npos) {
    parts.directory = p.substr(0, lastBackslash + 1);
    p.erase(0, lastBackslash + 1);
  }
  parts.name = p;

  Text currentDirectory =
      dos::CurrentDirectory(parts.drive.empty() ? 0 : DriveNumber(parts.drive[0]));
  // A drive that is not mapped has no current directory; DOS reports its root,
  // and the later change into it tells the user that it does not exist.
  if (currentDirectory.size() < 3) currentDirectory = parts.drive + "\\";
  if (parts.drive.empty()) parts.drive = currentDirectory.substr(0, 2);
  Text current = currentDirectory.substr(2);

  if ((parts.directory.empty() || parts.directory[0] != '\\') && parts.directory != "\\") {
    if (current == "\\") current.clear();
    parts.directory = current + "\\" + parts.directory;
  }
  if (parts.directory != "\\" && parts.directory.back() == '\\') parts.directory.pop_back();
  // Headings, the walk's paths and the exclusion test all start from here.
  parts.directory = CanonicalPath(parts.drive + parts.directory).substr(2);
  return parts;
}

void RefuseSwitchCharacter(const Text& startPath, const Text& mask, const Text& argument) {
  if (!startPath.empty() && startPath.find('/') == Text::npos && mask.find('/') == Text::npos) return;
  SetColour(kErrorColour);
  ScreenLine("\a");
  ScreenLine("ERROR: Invalid character '/' in path or file name.", LineKind::kMessage);
  ScreenLine("      " + argument, LineKind::kMessage);
  if (const Text hint = HostPathHint(argument); !hint.empty()) ScreenLine(kMessageIndent + hint, LineKind::kMessage);
  SetColour(kResultColour);
  ErrorExit();
}

Text HostPathHint(const Text& typed) { return dos::LooksLikeHostPath(typed) ? dos::HostPathHint(typed) : Text(); }

Text CanonicalPath(const Text& path) {
  if (path.find('/') != Text::npos) return path;
  Text canonical = dos::AbsoluteDosPath(path);
  return canonical.empty() ? path : canonical;
}

// Tested without a change: a change and a change back would leave another
// drive's current directory at the tested path.
bool DirectoryExists(const Text& path) { return dos::TestChangeDirectory(path) == dos::kErrorNone; }

Text ConfigurationOnNoDriveLine() { return dos::NoDriveHoldsMessage(ConfigFilePath); }

// A file that could not be looked at for want of a descriptor is not said
// to be missing: the run ends with what really failed.
bool FileExists(const Text& path) {
  dos::BinaryFile file;
  const int error = file.OpenForReading(path);
  if (error == dos::kErrorTooManyOpenFiles) dos::FailCheckedOperation(error, dos::operation::kOpening, path);
  return error == dos::kErrorNone;
}

void AnswerHelpOrVersion(int utilityId) {
  if (AsksForHelp(dos::Parameter(1))) ShowHelp(utilityId, false);
  if (AsksForVersion(dos::Parameter(1))) ShowHelp(utilityId, true);
}

void InitSettings(int utilityId, int firstSwitch, int lastSwitch) {
  AnswerHelpOrVersion(utilityId);
  UtilityId = utilityId;
  const ProgramRecord& program = ProgramRecordOf(UtilityId);
  for (const char* line : kDefaultLines) ApplySettingLine(line);
  if (program.changesAttributes) Settings.changes = AttributeChangeRequests{};

  if (dos::ParameterCount() == 0 && !program.missingParameter.empty()) MissingParameter(program);

  ReportPath.clear();
  ConfigFilePath = GetEnvironmentEntry("VTOOLS=");
  if (!ConfigFilePath.empty()) ConfigFilePath.erase(0, ConfigFilePath.find('=') + 1);
  // The shell's suite directory is taken from it (a host path stays as it is).
  if (!ConfigFilePath.empty()) ConfigFilePath = CanonicalPath(ConfigFilePath);
  if (!ConfigFilePath.empty() && !dos::CanOpenConfigurationForReading(ConfigFilePath)) MissingConfigurationFile();
  if (!ConfigFilePath.empty()) ReadConfigurationFile();

  ApplySwitches(firstSwitch, lastSwitch, SwitchWarnings::kHeld);
  // A user who asked for no colours (NO_COLOR, a dumb terminal) gets none,
  // whatever the configuration says; the shell then highlights as in Mono.
  if (!dos::ColoursAllowed()) Settings.Mono = true;
  PageControl(0);
  dos::ClearScreen();
  ShowBanner();
  PageControl(6);
  ShowHeldSwitchWarnings();
}
