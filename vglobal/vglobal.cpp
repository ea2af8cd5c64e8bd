// VGLOBAL: runs one command, given in double quotes, in the current directory
// and in every directory below it (or in the trees of every drive from the
// start drive on), through the command interpreter that COMSPEC names.
#include "vglobal/vglobal.h"

#include <cstddef>

#include "lib/directories.h"
#include "lib/formats.h"
#include "lib/output.h"
#include "lib/settings.h"
#include "lib/switches.h"
#include "platform/dos.h"
#include "walker/walker.h"

namespace {

// Two double horizontal lines and a right-pointing triangle in code page 437.
const Text kArrow = "\xCD\xCD\x10";
// More than a screenful: the paging prompt comes before every directory.
constexpr int kLinesPerDirectory = 30;

// One run's state: a fresh one is a fresh run.
struct VglobalRun {
  // The command as typed, handed to the interpreter byte for byte, and as
  // the screen and the report show it.
  Text Command;
  Text CommandShown;
  Text StartDirectory;
  // Start path and the directories-searched figure, lent to the walker; the
  // mask stays empty.
  Walk Global;
  // An interpreter that could not be started ends the run with the exit code
  // of an error, so that a mistyped COMSPEC is not taken for success.
  bool InterpreterNotStarted = false;

  int Main(int argc, char** argv);
  void ReportInterpreterNotStarted(const Text& interpreter, int dosError);
  void VisitDirectory(const Text& directory, const Text&);
  void ShowTotals();
};

[[noreturn]] void InvalidCommand() {
  SetColour(kErrorColour);
  ScreenLineEnd();
  ScreenLine("ERROR: Invalid command for global processing.", LineKind::kMessage);
  ErrorExit();
}

// The next word of switch text: the spaces and slashes before it are dropped,
// and it runs to the next space. False when no word is left. `afterSlash`
// tells whether a slash stood right before the word.
bool NextWord(const Text& text, std::size_t& position, Text& word, bool& afterSlash) {
  afterSlash = false;
  while (position < text.size() && (text[position] == ' ' || text[position] == '/')) {
    afterSlash = text[position] == '/';
    ++position;
  }
  if (position >= text.size()) return false;
  std::size_t end = text.find(' ', position);
  if (end == Text::npos) end = text.size();
  word = text.substr(position, end - position);
  position = end;
  return true;
}

// The switch text behind the quoted command. Without a second double quote
// only the text up to the first one goes (DOS's search finds nothing to cut
// the second time); without any, the whole tail is switches.
Text SwitchTextOfTail(const Text& tail) {
  Text text = tail;
  for (int quote = 0; quote < 2; ++quote) {
    std::size_t found = text.find('"');
    if (found != Text::npos) text.erase(0, found + 1);
  }
  return text;
}

void CommandTailSwitches() {
  Text tail = CommandTail();
  UpperCaseText(tail);
  const Text switches = SwitchTextOfTail(tail);
  std::size_t position = 0;
  Text word;
  bool afterSlash = false;
  // The same toggle table as the switches of every other program.
  while (NextWord(switches, position, word, afterSlash)) ApplySwitchText(word);
}

// Before the command only switches may stand, and they have no effect. A word
// there that is not a switch written with its slash means the quotes were not
// the command's: `grep -l "x" *.c` would otherwise run x, and `echo "x"` (E
// passes as a switch letter) would too.
bool OnlySwitchesBefore(const Text& text) {
  Text upper = text;
  UpperCaseText(upper);
  std::size_t position = 0;
  Text word;
  bool afterSlash = false;
  while (NextWord(upper, position, word, afterSlash)) {
    if (!afterSlash || !IsSwitchText(word)) return false;
  }
  return true;
}

// The text between the first two double quotes of the tail, its letter case
// kept; taken from the tail as typed, its bytes are what the interpreter
// gets. A tail with fewer than two runs no command at all, even when its
// words all passed as switches.
Text TakeQuotedCommand(const Text& tail) {
  const std::size_t open = tail.find('"');
  const std::size_t close = open == Text::npos ? Text::npos : tail.find('"', open + 1);
  if (close == Text::npos || !OnlySwitchesBefore(tail.substr(0, open))) InvalidCommand();
  Text command = tail.substr(open + 1, close - open - 1);
  if (command.empty()) InvalidCommand();
  return command;
}

// A line on the screen in the current colour, then to the printer and the
// report file when they are on.
void LineToAllSinks(const Text& text) {
  ScreenLine(text);
  CopyLine(text);
}

void VglobalRun::ReportInterpreterNotStarted(const Text& interpreter, int dosError) {
  SetColour(kErrorColour);
  ScreenLine("ERROR: Unable to start the command interpreter, DOS error " + std::to_string(dosError) + ".",
             LineKind::kMessage);
  ScreenLine(kMessageIndent + interpreter, LineKind::kMessage);
  SetColour(kNormalColour);
  InterpreterNotStarted = true;
}

void VglobalRun::VisitDirectory(const Text& directory, const Text&) {
  PageControl(kLinesPerDirectory);
  LineToAllSinks("");
  const Text heading = kArrow + "Executing command in directory ";
  MakeRoomForLine(static_cast<int>(heading.size() + directory.size()));
  SetColour(kErrorColour);
  ScreenWrite(heading);
  SetColour(kStatusColour);
  ScreenLine(directory);
  CopyLine(heading + directory);
  SetColour(kResultColour);
  LineToAllSinks(kArrow + CommandShown);

  // Looked up for every directory, as DOS did; beside the interpreter's start
  // it costs nothing.
  const Text entry = GetEnvironmentEntry("COMSPEC=");
  if (entry.empty()) {
    SetColour(kErrorColour);
    ScreenLineEnd();
    ScreenLineEnd();
    ScreenLine("ERROR: Unable to locate COMMAND.COM.", LineKind::kMessage);
    ErrorExit();
  }
  SetColour(kNormalColour);
  ScreenLineEnd();
  ScreenLineEnd();
  const Text interpreter = entry.substr(entry.find('=') + 1);

  // The command's own exit status is its business: it stops nothing.
  const dos::CommandResult result = dos::RunCommandInterpreter(interpreter, Command);
  if (result.startError != dos::kErrorNone) ReportInterpreterNotStarted(interpreter, result.startError);
  if (result.interrupted) {
    // Ctrl-C went to the command; the user meant the whole run. The report
    // keeps what it has.
    if (Settings.Report) CloseReportFile();
    dos::EndByInterrupt();
  }
}

void VglobalRun::ShowTotals() {
  ChangeDirectory(StartDirectory);
  const Text total = kArrow + "Total number of directories searched: " + FormatThousands(Global.directories, 9);
  const Text screenRule(63, '-');
  const Text rule(65, '-');
  ScreenLineEnd();
  ScreenLineEnd();
  SetColour(kTotalsColour);
  ScreenLine(screenRule);
  ScreenWrite(total);
  // The report has its rule after the total, the printer before it.
  if (Settings.Report) {
    ReportLine("");
    ReportLine(total);
    ReportLine(rule);
    ReportLine("");
  }
  if (Settings.Print) {
    PrinterLine("");
    PrinterLine(rule);
    PrinterLine(total);
    PrinterLine("");
  }
  ClosingStep();
}

int VglobalRun::Main(int argc, char** argv) {
  dos::StartProgram(argc, argv);
  InitSettings(kVglobal, -1, -1);
  CommandTailSwitches();
  ApplySettingLine("Subdirectories=yes");
  Command = TakeQuotedCommand(CommandTailAsTyped());
  CommandShown = TakeQuotedCommand(CommandTail());

  SetColour(kNormalColour);
  LineToAllSinks("");

  Global.directories = 1;
  StartDirectory = dos::CurrentDirectory();
  Global.startPath = StartDirectory;
  Global.visitDirectory = [this](const Text& directory, const Text& mask) { VisitDirectory(directory, mask); };
  // A directory's own visit comes before its subdirectories, so the command
  // runs first in the start directory (SubDirectories is forced on above).
  RunSearchMode(Global);
  ShowTotals();
  dos::EndProgram(EndOfRunExitCode(InterpreterNotStarted));
}

}  // namespace

int VglobalMain(int argc, char** argv) {
  VglobalRun run;
  return run.Main(argc, argv);
}
