// SETUP: asks where the configuration file is to live and which preferences it
// is to hold, writes it, and tells the user how to make the programs find it.
// A program of its own, on the platform alone: it reads no command line and
// uses no colours.
#include "setup/setup.h"

#include <string>

#include "help/usage.h"
#include "help/version.h"
#include "platform/dos.h"
#include "platform/file_system/names.h"
#include "platform/file_system/text_replacement.h"

namespace {

using Text = std::string;

constexpr int kNameLimit = 16;
constexpr int kPathLimit = 90;
const Text kTitleLine = "Vantorelware SETUP - Copyright (C) Vantorelware. Free to use and to pass on.";

struct Answers {
  bool colour = false;
  bool askBeforeDirectories = false;
  bool alwaysPrint = false;
  bool reportFile = false;
  bool excludedDirectories = false;
};

// One run's state: a fresh one is a fresh run.
struct SetupRun {
  Text DefaultFileName;
  // As the pages show it (code page 437), and as it is created: a DOS path
  // in code page 437, a host path with the bytes as typed, for the host.
  Text DefaultFilePath;
  Text CreatedPath;
  // The new content goes beside the existing file and replaces it only once
  // the user has confirmed the summary, so that an interrupted SETUP leaves
  // the old file as it was.
  dos::TextReplacement ConfigurationFile;

  int Main(int argc, char** argv);
  [[noreturn]] void InputEnded();
  int WaitForKey();
  bool AskYesNo(const Text& prompt);
  Text ReadAnswerLine(int limit, dos::TypedLine form = dos::TypedLine::kCodePage437);
  void AskFilePlace();
  void WriteSetting(const Text& line);
  Answers AskPreferences();
  bool ConfirmSummary(const Answers& answers);
  void ReplaceConfigurationFile();
  void ClosingPage();
};

void Write(const Text& text) { dos::WriteText(text); }
void Line(const Text& text) {
  dos::WriteText(text);
  dos::WriteLineEnd();
}
void EmptyLine() { dos::WriteLineEnd(); }

// The user's input ended (or was cut off) before the summary was confirmed:
// nothing is replaced.
void SetupRun::InputEnded() {
  ConfigurationFile.Abandon();
  EmptyLine();
  const Text ended = "SETUP ended before its questions were answered; no file was changed.";
  Line(ended);
  // Where nobody sees the screen, the reason for the exit code goes to
  // standard error too, as every program's messages do.
  if (!dos::ScreenIsTerminal()) dos::CopyToStandardError(ended + "\n");
  dos::EndProgram(1);
}

// Each page is a DOS screen of up to 22 rows of 80 columns, read whole
// before its key: on a smaller terminal its first lines would scroll away
// unseen. Where the screen is a file there is nothing to fit.
constexpr int kSmallestColumns = 80;
constexpr int kSmallestRows = 24;

void RefuseSmallTerminal() {
  int columns = 0, rows = 0;
  if (!dos::TerminalSize(columns, rows)) return;
  if (columns >= kSmallestColumns && rows >= kSmallestRows) return;
  dos::WriteErrorText("SETUP needs a terminal of at least 80 columns and 24 rows; this one has " +
                      std::to_string(columns) + " columns and " + std::to_string(rows) + " rows.");
  dos::EndProgram(1);
}

int SetupRun::WaitForKey() {
  int key = dos::ReadKey();
  if (key == dos::kEndOfInput) InputEnded();
  return key;
}

bool IsYes(int key) { return key == 'Y' || key == 'y'; }

// One key, not echoed; an extended key answers with its first code and leaves
// its second for the next question, as the keyboard delivers them.
bool SetupRun::AskYesNo(const Text& prompt) {
  Write(prompt);
  int key = WaitForKey();
  dos::WriteLineEnd();
  return IsYes(key);
}

// The answers name files: code page 437, as every typed name is taken,
// unless the caller needs them as typed.
Text SetupRun::ReadAnswerLine(int limit, dos::TypedLine form) {
  Text line;
  if (!dos::ReadLine(line, limit, form)) InputEnded();
  return line;
}

// A directory typed as a host path is joined as one, with "/"; a DOS path
// gets one backslash, none more when it ends with one. The joined path is not
// cut: a cut path would name another file.
Text JoinPath(const Text& directory, const Text& name) {
  char separator = !directory.empty() && directory[0] == '/' ? '/' : '\\';
  Text path = directory;
  if (path.empty() || path.back() != separator) path += separator;
  return path + name;
}

void TitlePage() {
  dos::ClearScreen();
  Line(kTitleLine);
  EmptyLine();
}

void SetupRun::AskFilePlace() {
  int key = 0;
  do {
    TitlePage();
    Line("Creating default file...");
    EmptyLine();
    Line("Enter name for default file ( Ex: VTOOLS.CFG ) ");
    Write("==>");
    DefaultFileName = ReadAnswerLine(kNameLimit, dos::TypedLine::kAsTyped);
    EmptyLine();
    Line("Enter the drive and path for default file ( Ex: C:\\VT ) ");
    Line("NOTE: To use the utility shell included, the default ");
    Line("      file MUST be in the same directory as Vantorelware.");
    // The installed suite's directory is root's; the menu shell takes the
    // programs installed with it when the file's directory holds none.
    Line("      On Linux any directory you can write will do, such as your");
    Line("      home: the menu shell then starts the programs installed with it.");
    Write("==>");
    Text directory = ReadAnswerLine(kPathLimit, dos::TypedLine::kAsTyped);
    const Text typedPath = JoinPath(directory, DefaultFileName);
    // A host path goes to the host with the bytes typed; a DOS path names
    // the DOS view's names.
    DefaultFilePath = dos::TypedTextToCp437(typedPath);
    CreatedPath = !typedPath.empty() && typedPath[0] == '/' ? typedPath : DefaultFilePath;
    EmptyLine();
    EmptyLine();
    Line(DefaultFilePath);
    EmptyLine();
    Write("Is this correct? ( Y/N ) : ");
    key = WaitForKey();
  } while (!IsYes(key));
  EmptyLine();
}

void SetupRun::WriteSetting(const Text& line) {
  int error = ConfigurationFile.WriteLine(line);
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kWriting, DefaultFilePath);
}

struct Preference {
  const char* question;
  const char* settingLine;
  bool Answers::*answer;
};

// The questions with one key, and the line each writes when answered yes
// (the programs' defaults are the other answers).
constexpr Preference kPreferences[] = {
    {"Do you have a color video card and monitor? ( Y/N ) : ", "MONO=NO", &Answers::colour},
    {"Request permission to enter directories? ( Y/N ) : ", "QUESTION=YES", &Answers::askBeforeDirectories},
    {"Always print report or results? ( Y/N ) : ", "PRINT=YES", &Answers::alwaysPrint},
};

Answers SetupRun::AskPreferences() {
  Answers answers;
  int error = ConfigurationFile.Begin(CreatedPath);
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kCreating, DefaultFilePath);

  TitlePage();
  Line("Creating default file : " + DefaultFilePath);
  EmptyLine();
  EmptyLine();
  for (const Preference& preference : kPreferences) {
    answers.*(preference.answer) = AskYesNo(preference.question);
    if (answers.*(preference.answer)) WriteSetting(preference.settingLine);
  }
  if (AskYesNo("Always skip any directories? ( Y/N ) : ")) {
    for (;;) {
      EmptyLine();
      Line("Enter directory to always skip : ");
      Line("  or press ENTER to end entry");
      Text directory = ReadAnswerLine(kPathLimit);
      if (directory.empty()) break;
      WriteSetting("EXCLUDE=" + directory);
      answers.excludedDirectories = true;
    }
  }

  TitlePage();
  Line("Creating default file : " + DefaultFilePath);
  if (AskYesNo("Always report results in a file? ( Y/N ) : ")) {
    EmptyLine();
    Write("Enter path and filename for report file : ");
    Text reportPath = ReadAnswerLine(kPathLimit);
    if (!reportPath.empty()) {
      WriteSetting("REPORT=" + reportPath);
      answers.reportFile = true;
    }
  }
  return answers;
}

struct SummaryLine {
  bool Answers::*answer;
  const char* yes;
  const char* no;
};

constexpr SummaryLine kSummary[] = {
    {&Answers::colour, "Color Monitor.", "No color monitor."},
    {&Answers::askBeforeDirectories, "Ask permission to enter each directory.",
     "Do not ask permission to enter directories."},
    {&Answers::alwaysPrint, "ALWAYS print a report.", "Print report only when requested."},
    {&Answers::reportFile, "ALWAYS write report to disk.", "Write report to disk only when requested."},
    {&Answers::excludedDirectories, "ALWAYS Exclude directories given.", "No directories to always be excluded."},
};

bool SetupRun::ConfirmSummary(const Answers& answers) {
  dos::ClearScreen();
  for (const SummaryLine& line : kSummary) Line(answers.*(line.answer) ? line.yes : line.no);
  EmptyLine();
  EmptyLine();
  Line("Is this correct? ( Y/N ) : ");
  int key = WaitForKey();
  dos::WriteLineEnd();
  return IsYes(key);
}

void SetupRun::ReplaceConfigurationFile() {
  int error = ConfigurationFile.Commit();
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kWriting, DefaultFilePath);
}

// The host path as a Linux shell takes it: quoted when it holds anything but
// the characters of ordinary names.
Text ShellWord(const Text& hostPath) {
  bool plain = true;
  for (char c : hostPath) {
    bool ordinary = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    Text("/._-+,:@%~").find(c) != Text::npos;
    if (!ordinary) plain = false;
  }
  if (plain) return hostPath;
  Text quoted = "'";
  for (char c : hostPath) quoted += c == '\'' ? Text("'\\''") : Text(1, c);
  return quoted + "'";
}

// What DOS users put into AUTOEXEC.BAT, and below it what a Linux user puts
// into the shell's start-up file, and where: the same setting with the
// file's host path.
void SetupRun::ClosingPage() {
  Text shown;
  Text word = ShellWord(ConfigurationFile.HostPath());
  if (!dos::Utf8ToCp437(word, shown)) shown = word;
  dos::ClearScreen();
  EmptyLine();
  Line(kTitleLine);
  EmptyLine();
  Line("Default file created.");
  EmptyLine();
  Line("NOTE: you must add the following line to your AUTOEXEC.BAT:");
  EmptyLine();
  Line("SET VTOOLS=" + DefaultFilePath);
  Line("On Linux, this line goes into your shell's start-up file (~/.profile):");
  Line("export VTOOLS=" + shown);
  EmptyLine();
  EmptyLine();
  Line("You must also add the directory containing Vantorelware to your path");
  EmptyLine();
  Line("If these changes are not made, you will not be able to use these utilities.");
  EmptyLine();
  Line("After making these changes, you may execute any of the utilities");
  Line("  or VSHELL.EXE, the menu shell that lists all functions and ");
  Line("  options for the utilities");
  EmptyLine();
  EmptyLine();
  Line("Press any key to continue.");
  // The file is in place: the end of input here ends SETUP normally.
  dos::ReadKey();
}

int SetupRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  if (AsksForHelp(dos::Parameter(1))) {
    dos::WritePlainOutput(UsageText(*FindProgramHelp("vantorelware-setup")));
    dos::EndProgram(0);
  }
  // No question is asked.
  if (AsksForVersion(dos::Parameter(1))) {
    dos::WritePlainOutput(VersionText(FindProgramHelp("vantorelware-setup")->program));
    dos::EndProgram(0);
  }
  RefuseSmallTerminal();
  AskFilePlace();
  Answers answers = AskPreferences();
  while (!ConfirmSummary(answers)) answers = AskPreferences();
  ReplaceConfigurationFile();
  ClosingPage();
  dos::EndProgram(0);
}

}  // namespace

int SetupMain(int argc, char** argv) {
  SetupRun run;
  return run.Main(argc, argv);
}
