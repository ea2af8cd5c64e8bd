// Runs a program as uid 65534 when the tests run as root.
#include "tests/support/ordinary_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace vt_test {

AsOrdinaryUser::AsOrdinaryUser(std::string program, std::vector<std::string> probe)
    : program_(std::move(program)), probe_(std::move(probe)) {
  // An empty prefix_ is what marks the tests as already running without root: Run then starts the
  // program itself and Unavailable has nothing to check.
  if (geteuid() != 0) return;
  // The path is resolved here because the program becomes an argument of setpriv, and the runner
  // looks up only the name it starts.
  prefix_ = {"--reuid=65534", "--regid=65534", "--clear-groups", ProgramPath(program_)};
}

RunResult AsOrdinaryUser::Run(const std::string& root, const std::vector<std::string>& arguments,
                              const std::string& workingDirectory) const {
  RunOptions options;
  options.arguments = prefix_;
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = {{"VDRIVES", "C=" + root}};
  options.workingDirectory = workingDirectory.empty() ? root : workingDirectory;
  return vt_test::Run(prefix_.empty() ? program_ : "/usr/bin/setpriv", options);
}

std::string AsOrdinaryUser::Unavailable(const std::string& root) const {
  if (prefix_.empty()) return "";
  if (access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is missing";
  // A temporary directory is made for its owner alone.
  if (chmod(root.c_str(), 0755) != 0) return "cannot open the fixture to other users";
  // The probe takes the same route as the real runs, so it covers the change of user, the
  // program's start and access to the tree together.
  RunResult probe = Run(root, probe_);
  if (probe.exitCode != 0 || probe.output.find("Total number of") == std::string::npos) {
    return "cannot run as an ordinary user here: " + probe.error;
  }
  return "";
}

bool RanAsOrdinaryUser() {
  // This also ends the recursion: in the copy the effective uid is 65534, so it returns false
  // there and the test body runs.
  if (geteuid() != 0) return false;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    ADD_FAILURE() << "setpriv is missing: " << name << " cannot run as an ordinary user";
    return true;
  }
  RunOptions options;
  options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups",
                       std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name};
  // The copy makes its fixture where any user may.
  options.environment = {{"TMPDIR", "/tmp"}};
  options.workingDirectory = "/tmp";
  RunResult result = vt_test::Run("/usr/bin/setpriv", options);
  // An exit code of 0 is not enough, since gtest can also return it when the test was skipped or
  // the filter matched nothing.
  const bool passed = result.exitCode == 0 && result.output.find("[  PASSED  ] 1 test.") != std::string::npos &&
                      result.output.find("[  SKIPPED ]") == std::string::npos;
  EXPECT_TRUE(passed) << name << " as uid 65534:\n" << result.output << result.error;
  return true;
}

}  // namespace vt_test
