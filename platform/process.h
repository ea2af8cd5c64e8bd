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

// Parameters as the shell passed them (1-based); an index beyond the count
// gives the empty text.
int ParameterCount();
std::string Parameter(int index);

// The command tail: a blank, then the parameters joined by blanks; when no
// parameter holds a double quote, the first one is put back between quotes.
// Empty when there are no parameters.
std::string CommandTail();

// The environment as the programs see it: "NAME=value" entries in host order,
// VTOOLS given as a DOS path, and COMSPEC always present.
const std::vector<std::string>& EnvironmentEntries();

// Ends the program: screen flushed (line mode writes the rows left), printer
// closed, terminal restored, exit code given.
[[noreturn]] void EndProgram(int exitCode);

// Tests replace the end of a program (the hook must not return: it throws).
// An empty hook restores the real end.
void SetEndHook(std::function<void(int exitCode)> hook);

// How a command tail becomes the started program's arguments: split at
// blanks; for a command interpreter a leading switch /C also becomes "-c" and
// the rest of the tail one argument. A utility takes plain words, where a "/C"
// the user typed is a word like any other.
enum class TailForm { CommandInterpreter, Words };

// Runs a program given by DOS path with a command tail, in the current
// directory, with the environment of this run. The terminal is handed over in
// its normal mode and taken back afterwards. Returns the program's exit code,
// or -(DOS error) when it cannot be started.
int RunProgram(const std::string& dosProgramPath, const std::string& commandTail,
               TailForm form = TailForm::CommandInterpreter);

}  // namespace dos
