#pragma once
// The pure rules of the process part, reachable by the tests.
#include <string>
#include <vector>

namespace dos::internal {

// `switchFirst`: a first parameter that begins with "/" is a switch and is
// not put back between quotes.
std::string MakeCommandTail(const std::vector<std::string>& parameters, bool switchFirst = true);

// The environment view of host entries ("NAME=value"): VTOOLS holding a host
// path given as its DOS path, COMSPEC added when absent.
std::vector<std::string> MakeEnvironmentEntries(char** hostEnvironment);

// The arguments of a started program from a command tail: split at blanks
// outside double quotes (the quotes stay in the argument);
// a tail that begins with the switch /C gives "-c" and the rest as one
// argument, the POSIX form of a command interpreter's call.
std::vector<std::string> SplitCommandTail(const std::string& tail, bool interpreterSwitch = true);

// Ends the program as if the signal had not been caught, after the terminal
// is restored (a broken pipe on standard output ends this way, silently).
[[noreturn]] void DieBySignal(int signalNumber);

// Whether the signal was ignored when the program started (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGCONT): it stays ignored for
// every program it starts too.
bool IgnoredAtStart(int signalNumber);

// True while a started program has the terminal.
bool ChildRunning();

// The number of the runtime error that this run has reported, 0 before one.
int ReportedRuntimeError();
// Ends the run after the report of a failed checked operation.
[[noreturn]] void EndAfterRuntimeError(int dosError);

}  // namespace dos::internal
