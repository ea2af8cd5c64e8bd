// VSHELL: the suite's full-screen menu. It lists the programs present in the
// suite directory (the configuration file's, or where the suite is
// installed), shows the help page of the selected one, asks for its
// parameters and starts it.
#include "shell/vshell.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "lib/directories.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"
#include "help/help_pages.h"

namespace {

// README.EXE has a help page but is not offered: there is no such program
// here.
constexpr std::string_view kNotOffered = "README.EXE";
const Text kExitEntry = "EXIT";

// The screen: the frame spans columns 1 to 79, rows 1 to 23; the parameter
// prompt and the messages use rows 24 and 25. A terminal of 24 rows holds
// all but row 25, whose one line then follows the message on row 24.
constexpr int kFrameRight = 79;
constexpr int kFrameRows[] = {1, 4, 23};
constexpr int kFirstEntryRow = 6;
constexpr int kEntryColumn = 5;
constexpr int kPromptRow = 24;
constexpr int kContinueRow = 25;
constexpr int kMessageColumn = 3;
constexpr int kContinueColumn = 27;
constexpr int kParameterLineLimit = 255;
constexpr std::string_view kContinueLine = "Press Any Key to Continue.";

// Code page 437's double-line box.
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kLeftTee = '\xCC', kRightTee = '\xB9';

constexpr int kBlue = 9;  // a background: only its low three bits count
constexpr int kBlack = 0;

// One run's state: a fresh one is a fresh run.
struct VshellRun {
  std::vector<Text> ShellMenu;
  int SelectedEntry = 1;
  Text SuiteDirectory;
  Text StartDirectory;
  Text SuiteDriveDirectory;
  bool QuitRequested = false;

  int Main(int argc, char** argv);
  const Text& SelectedName() const { return ShellMenu[static_cast<std::size_t>(SelectedEntry - 1)]; }
  void DrawShellScreen();
  void DropMissingEntries();
  void StartEntry(const Text& name, const Text& typed);
  void RunEntry(const Text& name);
  void Highlight();
  void Unhighlight();
  void SelectPrevious();
  void SelectNext();
  void RunSelected();
  void RequestQuit();
  void MenuLoop();
  [[noreturn]] void QuitShell();
  bool HoldsProgramsOfTheSuite(const Text& directory);
  Text FindSuiteDirectory();
  void ShellStart();
};

int EntryRow(int entry) { return entry + kFirstEntryRow - 1; }
void ParkCursor() { dos::SetCursor(kFrameRight, kPromptRow); }
// Joined with one backslash, also after a drive's root (C:\VFIND.EXE).
Text ProgramPath(const Text& directory, const Text& name) {
  return directory.back() == '\\' ? directory + name : directory + '\\' + name;
}

// The menu is drawn by placing the cursor, on a terminal that holds the
// frame and the prompt's row below it; anything else would show the frame
// torn apart, or nothing at all while the shell waits for keys.
void RefuseWithoutScreen() {
  Text reason;
  int columns = dos::kScreenColumns, rows = dos::kScreenRows;
  if (!dos::ScreenIsTerminal() && !dos::ScreenIsTeletype()) {
    reason = "VSHELL is a full-screen menu and needs a terminal: its standard output is not one.";
  } else if (dos::TerminalIsDumb()) {
    reason = "VSHELL is a full-screen menu and needs a terminal that can place the cursor: TERM=dumb says this "
             "one cannot.";
  } else if (dos::TerminalSize(columns, rows) && (columns < kFrameRight || rows < kPromptRow)) {
    reason = "VSHELL needs a terminal of at least " + std::to_string(kFrameRight) + " columns and " +
             std::to_string(kPromptRow) + " rows; this one has " + std::to_string(columns) + " columns and " +
             std::to_string(rows) + " rows.";
  } else {
    return;
  }
  dos::WriteErrorText(reason);
  dos::EndProgram(1);
}

// Row 25, where the screen has it.
int ContinueRow() { return dos::ScreenRows() >= kContinueRow ? kContinueRow : kPromptRow; }

// The programs are started through the DOS view: a directory of them that
// no drive holds cannot serve. The line names it (in the screen's character
// set) and the VDRIVES that would cover it.
[[noreturn]] void ProgramsOnNoDrive(const Text& hostDirectory) {
  ErrorExitAbout("ERROR: The suite's programs are on no drive.", dos::NoDriveHoldsMessage(hostDirectory + "/"));
}

// Blue above the frame's bottom, black on the two rows below it.
void ClearShellScreen() {
  SetBackground(kBlue);
  dos::ClearScreen();
  SetBackground(kBlack);
  for (int row = kPromptRow; row <= ContinueRow(); ++row) {
    dos::SetCursor(1, row);
    dos::ClearToEndOfLine();
  }
  SetBackground(kBlue);
}

void VshellRun::DrawShellScreen() {
  SetColour(kResultColour);
  for (int row : kFrameRows) WriteAt(2, row, Text(kFrameRight - 2, kHorizontal));
  for (int row = 2; row <= 22; ++row) {
    if (row == 4) continue;
    WriteAt(1, row, Text(1, kVertical));
    WriteAt(kFrameRight, row, Text(1, kVertical));
  }
  WriteAt(1, 1, Text(1, kTopLeft));
  WriteAt(kFrameRight, 1, Text(1, kTopRight));
  WriteAt(1, 23, Text(1, kBottomLeft));
  WriteAt(kFrameRight, 23, Text(1, kBottomRight));
  WriteAt(1, 4, Text(1, kLeftTee));
  WriteAt(kFrameRight, 4, Text(1, kRightTee));

  SetColour(kStatusColour);
  WriteAt(3, 2, "Utility Shell      -");
  SetColour(kErrorColour);
  ScreenWrite("         Vantorelware      ");
  SetColour(kStatusColour);
  ScreenWrite("-      Ver 2.00 ");
  WriteAt(20, 3, "Copyright (C) Vantorelware. Free to use and to pass on.");

  SetColour(kResultColour);
  for (int entry = 1; entry <= static_cast<int>(ShellMenu.size()); ++entry) {
    WriteAt(kEntryColumn, EntryRow(entry), ShellMenu[static_cast<std::size_t>(entry - 1)]);
  }
  ParkCursor();
}

void VshellRun::DropMissingEntries() {
  std::erase_if(ShellMenu, [](const Text& name) { return name != kExitEntry && !FileExists(name); });
}

// ---- Help pages, the parameter prompt and starting a program ----------------

void ShowHelpPage(const Text& name) {
  const HelpPage* page = FindHelpPage(name);
  if (page == nullptr) return;
  for (int row = kHelpFirstRow; row <= kHelpLastRow; ++row) {
    Text text = HelpPageRow(*page, row);
    if (text.empty()) continue;
    std::size_t allDrives = row == 19 ? HelpRowAllDrivesPart(*page) : Text::npos;
    SetColour(HelpPageRowColour(row));
    WriteAt(kHelpColumn, row, text.substr(0, allDrives));
    if (allDrives != Text::npos) {
      SetColour(kResultColour);
      ScreenWrite(text.substr(allDrives));
    }
  }
  ParkCursor();
}

// A message on the prompt's row, and the wait for a key before the menu goes
// on. Without a row 25 the line that asks for the key follows the message
// (at its own column when the message ends before it); every message is
// short enough for both.
void ShowRowMessage(std::string_view message) {
  dos::SetCursor(1, kPromptRow);
  SetBackground(kBlack);
  dos::ClearToEndOfLine();
  dos::SetCursor(kMessageColumn, kPromptRow);
  SetColour(kErrorColour);
  ScreenWrite(Text(message));
  SetBackground(kBlue);
  int column = kContinueColumn;
  if (ContinueRow() == kPromptRow) column = std::max(column, kMessageColumn + static_cast<int>(message.size()));
  WriteAt(column, ContinueRow(), Text(kContinueLine));
  // One key code, thrown away: an extended key's scan code then reaches the
  // menu.
  dos::ReadKey();
}

// The utilities pause at their end when the switch Z is on, so that the user
// reads their last screen before the menu comes back. A "/z" typed by the
// user counts too and is not doubled.
bool HoldsPauseSwitch(const Text& commandLine) {
  return commandLine.find("/Z") != Text::npos || commandLine.find("/z") != Text::npos;
}

// The text is passed as typed: on this platform the case of a name or a
// command matters, and each utility upper-cases what it needs itself; nothing
// is cut, so " /Z" and the end of a mask are never lost.
void VshellRun::StartEntry(const Text& name, const Text& typed) {
  Text commandLine = " " + typed;
  if (!HoldsPauseSwitch(commandLine)) commandLine += " /Z";
  int result = dos::RunProgram(ProgramPath(SuiteDirectory, name), commandLine, dos::TailForm::Words);
  if (result < 0) {
    Text message = "  ERROR: Cannot start " + name + " (DOS error " + std::to_string(-result) + ").  ";
    ShowRowMessage(message);
  }
}

void VshellRun::RunEntry(const Text& name) {
  if (name == kExitEntry) QuitShell();
  SetColour(kErrorColour);
  SetBackground(kBlack);
  dos::SetCursor(1, kPromptRow);
  dos::ClearToEndOfLine();
  ScreenWrite("   Parameters: ");
  SetColour(kResultColour);
  dos::ClearToEndOfLine();
  Text typed;
  // As typed: the program started takes it as its own command line.
  const dos::LineEnd end = dos::ReadLineOrEscape(typed, kParameterLineLimit, dos::TypedLine::kAsTyped);
  SetBackground(kBlue);

  // Esc goes back to the menu and starts nothing, as does the end of input
  // (the menu then leaves).
  ParameterRule rule = ParameterRuleOf(name);
  if (end == dos::LineEnd::kEnter && typed.empty() && !rule.emptyAllowed) {
    ShowRowMessage(rule.refusal != nullptr ? rule.refusal : "");
  } else if (end == dos::LineEnd::kEnter) {
    StartEntry(name, typed);
  }
  ClearShellScreen();
  DrawShellScreen();
}

// ---- The menu ---------------------------------------------------------------

void VshellRun::Highlight() {
  SetColour(kErrorColour);
  // Mono: the terminal's own reverse video, so that nothing is coloured.
  if (Settings.Mono) dos::SetReverseVideo(true);
  WriteAt(kEntryColumn, EntryRow(SelectedEntry), SelectedName());
  if (Settings.Mono) dos::SetReverseVideo(false);
}

void VshellRun::Unhighlight() {
  SetColour(kResultColour);
  WriteAt(kEntryColumn, EntryRow(SelectedEntry), SelectedName());
  ParkCursor();
}

void VshellRun::SelectPrevious() {
  Unhighlight();
  SelectedEntry = SelectedEntry <= 1 ? static_cast<int>(ShellMenu.size()) : SelectedEntry - 1;
}

void VshellRun::SelectNext() {
  Unhighlight();
  SelectedEntry = SelectedEntry >= static_cast<int>(ShellMenu.size()) ? 1 : SelectedEntry + 1;
}

void VshellRun::RunSelected() { RunEntry(SelectedName()); }
void VshellRun::RequestQuit() { QuitRequested = true; }

struct MenuKey {
  int key;
  void (VshellRun::*action)();
};

// Up and Down are compared as plain codes, so "H" and "P" (their scan codes)
// move the selection too, and so do "8" and "2" of the numeric keypad. The end
// of input leaves as Esc does.
constexpr MenuKey kMenuKeys[] = {
    {72, &VshellRun::SelectPrevious}, {'8', &VshellRun::SelectPrevious}, {80, &VshellRun::SelectNext},
    {'2', &VshellRun::SelectNext},     {13, &VshellRun::RunSelected},     {27, &VshellRun::RequestQuit},
    {dos::kEndOfInput, &VshellRun::RequestQuit},
};

// The keyboard's wait takes the key as it comes, without a polling delay.
int ReadMenuKey() {
  int key = dos::ReadKey();
  // An extended key is known by its scan code.
  if (key == 0) key = dos::ReadKey();
  return key;
}

void VshellRun::MenuLoop() {
  while (!QuitRequested) {
    Highlight();
    ShowHelpPage(SelectedName());
    int key = ReadMenuKey();
    for (const MenuKey& entry : kMenuKeys) {
      if (entry.key == key) {
        (this->*entry.action)();
        break;
      }
    }
  }
}

// Both drives are left as the shell found them, the start drive current.
void VshellRun::QuitShell() {
  ChangeDirectory(SuiteDriveDirectory);
  ChangeDirectory(StartDirectory);
  SetColour(kNormalColour);
  SetBackground(kBlack);
  dos::ClearScreen();
  dos::EndProgram(0);
}

// The directory of the configuration file (the current one without VTOOLS);
// empty when that file is on no drive (it is read all the same).
Text ConfigurationDirectory() {
  if (!ConfigFilePath.empty() && ConfigFilePath[0] == '/') return {};
  PathParts parts = SplitPath(ConfigFilePath);
  return parts.drive + parts.directory;
}

bool VshellRun::HoldsProgramsOfTheSuite(const Text& directory) {
  if (directory.empty()) return false;
  for (const Text& name : ShellMenu) {
    if (name != kExitEntry && FileExists(ProgramPath(directory, name))) return true;
  }
  return false;
}

// The programs are started from the configuration file's directory when it
// holds any of them, as a DOS layout (VTOOLS unset: the current directory)
// and `make run`'s ./suite have it. Otherwise they are the ones installed
// beside the shell itself (a package's /usr/bin/vshell links to
// /usr/lib/vantorelware/vshell), so that a configuration of one's own
// (~/vt/VTOOLS.CFG) still has the whole menu.
Text VshellRun::FindSuiteDirectory() {
  const Text configurationDirectory = ConfigurationDirectory();
  if (HoldsProgramsOfTheSuite(configurationDirectory)) return configurationDirectory;
  const Text installed = dos::OwnProgramDirectory();
  if (installed.empty()) return configurationDirectory.empty() ? dos::CurrentDirectory(0) : configurationDirectory;
  const Text installedDirectory = dos::DosPathOfHost(installed);
  if (installedDirectory.empty()) ProgramsOnNoDrive(installed);
  return installedDirectory;
}

void VshellRun::ShellStart() {
  // Help and version need no screen.
  AnswerHelpOrVersion(kVshell);
  RefuseWithoutScreen();
  InitSettings(kVshell, 0, 1);
  ApplySettingLine("Report=No");
  ClearShellScreen();
  // The menu in the order of the help pages; entries whose program file is
  // missing are dropped once the suite directory is known.
  for (const HelpPage& page : HelpPages()) {
    if (page.entryName != kNotOffered) ShellMenu.emplace_back(page.entryName);
  }
  SuiteDirectory = FindSuiteDirectory();
  StartDirectory = dos::CurrentDirectory(0);
  SuiteDriveDirectory = dos::CurrentDirectory(SuiteDirectory[0] - 'A' + 1);
  ChangeDirectory(SuiteDirectory);
  DropMissingEntries();
  ChangeDirectory(StartDirectory);
  DrawShellScreen();
}

int VshellRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  ShellStart();
  MenuLoop();
  QuitShell();
}

}  // namespace

int VshellMain(int argc, char** argv) {
  VshellRun run;
  return run.Main(argc, argv);
}
