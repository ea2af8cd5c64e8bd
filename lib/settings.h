#pragma once
// The Settings record, the configuration file, paths and the exclusion list.
#include <array>
#include <string>
#include <vector>

#include "lib/programs.h"

using Text = std::string;

struct AttributeChangeRequests {
  bool setReadOnly = false, setHidden = false, setArchive = false, setSystem = false;
  bool clearReadOnly = false, clearHidden = false, clearArchive = false, clearSystem = false;
};

struct SettingsRecord {
  bool AllDrives = false, Transferr = false, Mono = true, Non_Stop = false, Override = false;
  bool Print = false, Question = false, Report = false, SubDirectories = true, ZPause = false;
  AttributeChangeRequests changes;
};

struct ExclusionList {
  int count = 0;
  std::array<Text, 10> entries;
  // Whether an entry has had its first use: completed with a drive and made
  // canonical (IsExcluded).
  std::array<bool, 10> completed{};
};

extern int UtilityId;
extern SettingsRecord Settings;
extern ExclusionList ExcludeList;
extern Text ConfigFilePath;
extern Text ReportPath;

// What SplitPath makes of a typed path: its drive, its absolute and
// canonical directory, and the file name or mask after it.
struct PathParts {
  Text drive;      // "C:"
  Text directory;  // absolute, "\" for the root, no trailing backslash otherwise
  Text name;       // after the last backslash; may be empty or a mask
};

void InitSettings(int utilityId, int firstSwitch, int lastSwitch);
// For typed text that is a Linux path where a DOS path or a switch belongs
// (vfind "/usr/share/doc/*.gz", vdirrun /usr/bin), the line under the error
// that refuses it: how to type it here, or the VDRIVES that would hold it.
// Empty for any other text.
Text HostPathHint(const Text& typed);
// A first parameter of `/?` or `--help` prints the program's help, `--version`
// its name and version, and ends the run with 0; otherwise nothing happens.
// InitSettings does it first; the menu shell also before it looks at the
// terminal.
void AnswerHelpOrVersion(int utilityId);
void ApplySettingLine(const Text& line);
PathParts SplitPath(const Text& path);
// Ends the run with the invalid-character error when the start path is empty
// or it or the mask holds "/": a switch typed straight after the file mask
// (*.BAK/S), or given in its place (/S).
void RefuseSwitchCharacter(const Text& startPath, const Text& mask, const Text& argument);
// The canonical form of a path, the one that programs show, store and
// compare: drive and absolute path, "." and ".." resolved, each existing
// component the DOS name a listing shows (a long host name typed in full
// becomes its alias), the rest upper case. A path that holds "/" is given
// back as it is: the programs refuse it as a switch typed into a path.
Text CanonicalPath(const Text& path);
bool DirectoryExists(const Text& path);
bool FileExists(const Text& path);
void UpperCaseText(Text& text);
Text GetEnvironmentEntry(const Text& key);
void AddExclusion(const Text& directory);
// The menu shell takes the directory of the configuration file as its suite
// directory, which needs a DOS path. A configuration file on no drive is read
// from its host path all the same; then this gives the line that says so
// and which VDRIVES would cover it, for the shell to show instead of a suite
// directory:
//   /home/me/vt is on no drive: VDRIVES='C=/srv;D=/home/me/vt' would cover it.
// Empty when ConfigFilePath is a DOS path (or empty).
Text ConfigurationOnNoDriveLine();

// The last entry whose name is `key` ("VTOOLS=", name and equals sign,
// case-sensitive), or the empty text: the rule by which GetEnvironmentEntry
// picks among the environment entries. The name must match whole, so that
// OLDVTOOLS= or MYCOMSPEC= never decides which file is read or which
// interpreter runs.
Text LastEntryNamed(const std::vector<Text>& entries, const Text& key);
