/*
 * Installs an end hook that throws ProgramEnded, which EndCodeOf catches and turns into an exit
 * code. An InProcessRun must therefore be alive while RunMainInProcess runs.
 */
#include "tests/support/in_process.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/file_system/drives.h"
#include "platform/processes/process.h"

namespace vt_test {

InProcessRun::InProcessRun() : savedWorkingDirectory_(std::filesystem::current_path().string()) {
  dos::SetEndHook([](int exitCode) { throw ProgramEnded{exitCode}; });
}

InProcessRun::~InProcessRun() {
  dos::SetEndHook({});
  std::error_code ignored;
  // The error_code overload keeps a vanished directory from throwing out of the destructor.
  std::filesystem::current_path(savedWorkingDirectory_, ignored);
  unsetenv("VDRIVES");
}

bool InProcessRun::MapDrives(const std::string& mapping, const std::string& workingDirectory) {
  setenv("VDRIVES", mapping.c_str(), 1);
  if (chdir(workingDirectory.c_str()) != 0) return false;
  return dos::InitializeDrives();
}

int RunMainInProcess(int (*programMain)(int, char**), const std::string& program,
                     std::vector<std::string> parameters) {
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must be complete before the first
  // pointer is taken.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The value main returns is dropped: a plain return gives -1.
  return EndCodeOf([&] { programMain(static_cast<int>(arguments.size()), argv.data()); });
}

}  // namespace vt_test
