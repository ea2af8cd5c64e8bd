#pragma once
// The platform, the library and a program's main run inside the test process:
// drives mapped onto fixture trees, the end of the program turned into an
// exception, and the working directory put back afterwards.
#include <string>
#include <vector>

namespace vt_test {

struct ProgramEnded {
  int exitCode;
};

// For the life of the object the program's end throws ProgramEnded; at its
// end the real end is back, with the working directory and VDRIVES as before.
class InProcessRun {
 public:
  InProcessRun();
  ~InProcessRun();
  InProcessRun(const InProcessRun&) = delete;
  InProcessRun& operator=(const InProcessRun&) = delete;

  // Maps the drives ("C=/host;D=/other"), moves to a host directory and
  // starts the drives afresh; false when the platform refuses.
  bool MapDrives(const std::string& mapping, const std::string& workingDirectory);

 private:
  std::string savedWorkingDirectory_;
};

// Runs `action`, which must end the program; the exit code it ended with, or
// -1 when it returned instead.
template <typename Action>
int EndCodeOf(Action action) {
  try {
    action();
  } catch (const ProgramEnded& ended) {
    return ended.exitCode;
  }
  return -1;
}

// Calls a program's main function (VfindMain and the like) with the program
// name and these parameters.
int RunMainInProcess(int (*programMain)(int, char**), const std::string& program,
                     std::vector<std::string> parameters);

}  // namespace vt_test
