#pragma once
// Runs a built program as a user would from a shell: arguments, environment,
// working directory and the keys on standard input; returns what it wrote.
#include <string>
#include <utility>
#include <vector>

namespace vt_test {

struct RunOptions {
  std::vector<std::string> arguments;
  // Added to (or replacing in) a clean environment: the host environment less
  // VTOOLS, VDRIVES, VPRINTER and NO_COLOR, with TERM removed and VPRINTER
  // set to /dev/null unless given here.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workingDirectory;
  std::string input;          // bytes on standard input, then end of input
  int timeoutSeconds = 30;    // killed after that; the result says so
};

struct RunResult {
  std::string output;
  std::string error;
  int exitCode = -1;
  bool timedOut = false;
};

// `program` is a name in build/bin ("vdirrun") or a path.
RunResult Run(const std::string& program, const RunOptions& options);
std::string ProgramPath(const std::string& program);
// `program` run by a shell that first runs `prepare` in the same process, so
// `$$` in it is the process number the program will have: what another user
// who can guess that number could do before the program starts.
RunResult RunAfter(const std::string& prepare, const std::string& program, const RunOptions& options);

}  // namespace vt_test
