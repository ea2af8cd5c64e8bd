#pragma once
// The program's life on this platform: start, parameters, environment, end,
// and starting other programs.
#include <functional>
#include <string>
#include <vector>

namespace dos {

// Sets up the DOS view for this run: the drives (VDRIVES), the current drive
// and directory from the host working directory, the console and keyboard, and
// the handlers that restore the terminal on every way out (normal end, error,
// SIGINT, SIGTERM, SIGHUP, SIGPIPE, suspend and resume). When no drive holds
// the working directory it prints a one-line error and exits non-zero.
void StartProgram(int argc, char** argv);

// Parameters as the shell passed them (1-based), taken from the terminal's
// UTF-8 into code page 437 (TypedTextToCp437 in names.h), so that a name
// typed as the listing shows it is that name; an index beyond the count
// gives the empty text.
int ParameterCount();
std::string Parameter(int index);

// What the first parameter is to the program: a switch when it begins with
// "/" (VGLOBAL's /N before the command), or always a text (VASK reads no
// switches: its first parameter is the question, whatever it begins with).
enum class FirstParameter { kSwitchOrText, kText };

// The command tail: a blank, then the parameters joined by blanks; when no
// parameter holds a double quote, the first one is put back between quotes,
// unless it is a switch (a switch stays a switch). Empty when there are no
// parameters. In code page 437, as Parameter gives them.
std::string CommandTail(FirstParameter first = FirstParameter::kSwitchOrText);
// The same tail with the bytes as typed, for text that is handed on to
// another program (VGLOBAL's command), which takes it as the user typed it.
std::string CommandTailAsTyped(FirstParameter first = FirstParameter::kSwitchOrText);

// The host directory of this program's own executable, links resolved (a
// program started as /usr/bin/vshell, a link, is in /usr/lib/vantorelware);
// empty when the system does not say.
std::string OwnProgramDirectory();

// The environment as the programs see it: "NAME=value" entries in host order,
// VTOOLS given as a DOS path, and COMSPEC always present. A value that is a
// host path (beginning with "/") keeps its bytes; every other entry is taken
// into code page 437 as typed text is.
const std::vector<std::string>& EnvironmentEntries();

// Ends the program: screen flushed (line mode writes the rows left), printer
// closed, terminal restored, exit code given.
[[noreturn]] void EndProgram(int exitCode);

// Holds back the signals that end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) for its lifetime, so that an act made of more than one step (an
// attribute and a mode, a deletion and its line in the report, a new file
// renamed into place) is found by a signal wholly before or wholly after it;
// a signal that came meanwhile ends the program right after. Never around a
// wait for the user: the keys would not stop the run.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  unsigned long long previous_[16];  // the signal mask before, as sigset_t holds it
};

// The exit code of every end through a failure of the platform (a failed
// checked operation, the start refused outside every drive) instead of the
// failure's own (its DOS number, 1). Negative: the failure's own. For a
// program whose exit codes are answers (VASK); set before StartProgram.
void SetFailureExitCode(int exitCode);
// The exit code that a failure ending with `ownCode` ends with.
int FailureExitCode(int ownCode);

// A shortage of memory that nothing caught (an allocation that failed on
// the program's own thread, or one the run-time could not even report by an
// exception) ends the program with "Runtime error 8 allocating memory" and
// exit code 8: the terminal restored, the pending new file of a replacement
// removed, the report file closed with what it holds. Memory set aside at
// start is given back for that end. A program that reports the shortage in
// its own words (VDUPS) names its report here; it must not return.
void SetShortageOfMemoryReport(void (*report)());
// Tests replace the end of a program (the hook must not return: it throws).
// An empty hook restores the real end.
void SetEndHook(std::function<void(int exitCode)> hook);

// How a command tail becomes the started program's arguments: split at
// blanks outside double quotes, the quotes kept, so that the program's own
// command tail is the one given; for a command interpreter a leading switch /C also becomes "-c" and
// the rest of the tail one argument. A utility takes plain words, where a "/C"
// the user typed is a word like any other.
enum class TailForm { CommandInterpreter, Words };

// Runs a program given by DOS path with a command tail, in the current
// directory, with the environment of this run. The terminal is handed over in
// its normal mode and taken back afterwards. Returns the program's exit code,
// or -(DOS error) when it cannot be started.
int RunProgram(const std::string& dosProgramPath, const std::string& commandTail,
               TailForm form = TailForm::CommandInterpreter);

struct CommandResult {
  int exitCode = 0;     // the command's own; 128 + N when a signal ended it
  int startError = 0;   // the DOS error when the interpreter could not be started
  bool interrupted = false;  // Ctrl-C (or Ctrl-\) was pressed while it ran
};

// Runs the command interpreter (a host program, as COMSPEC names it; a path
// not beginning with "/" is a DOS path) as `interpreter -c command` in the
// current directory: the command is one argument, exactly as given. The
// terminal is handed over and taken back as RunProgram does; Ctrl-C reaches
// the command, and `interrupted` tells the caller that the user asked to stop.
CommandResult RunCommandInterpreter(const std::string& interpreter, const std::string& command);

// Ends the program as Ctrl-C ends it: the terminal restored, then SIGINT
// (status 130), so that a script that started it stops too.
[[noreturn]] void EndByInterrupt();

}  // namespace dos
