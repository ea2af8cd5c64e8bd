#pragma once
// The Settings record, the configuration file, paths and the exclusion list.
#include <array>
#include <string>
#include <vector>

using Text = std::string;

enum UtilityIdValue : int {
  kVshell = 0, kVdel = 1, kVask = 2, kVfind = 3, kVrd = 4, kVglobal = 5, kVrep = 6,
  kVdelbut = 7, kVdirrun = 8, kVflag = 9, kVsep = 10, kVdups = 11, kVtree = 12,
};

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
};

extern int UtilityId;
extern SettingsRecord Settings;
extern ExclusionList ExcludeList;
extern Text ConfigFilePath;
extern Text ReportPath;

struct PathParts {
  Text drive;      // "C:"
  Text directory;  // absolute, "\" for the root, no trailing backslash otherwise
  Text name;       // after the last backslash; may be empty or a mask
};

void InitSettings(int utilityId, int firstSwitch, int lastSwitch);
void ApplySettingLine(const Text& line);
PathParts SplitPath(const Text& path);
bool DirectoryExists(const Text& path);
bool FileExists(const Text& path);
void UpperCaseText(Text& text);
Text GetEnvironmentEntry(const Text& key);
void AddExclusion(const Text& directory);

// The last entry whose name is `key` ("VTOOLS=", name and equals sign,
// case-sensitive), or the empty text: the rule by which GetEnvironmentEntry
// picks among the environment entries. The name must match whole, so that
// OLDVTOOLS= or MYCOMSPEC= never decides which file is read or which
// interpreter runs.
Text LastEntryNamed(const std::vector<Text>& entries, const Text& key);
