// A signal ignored when a program starts (nohup, a background job of a shell
// without job control) stays ignored: the program goes on through it and
// finishes its work, and what it starts finds it ignored too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/clean_environment.h"
#include "tests/support/fixture.h"

namespace {

// A program started with `ignored` ignored, its keys and its standard error
// on pipes of the test's; its standard output goes to a file.
class StartedWithSignalsIgnored {
 public:
  StartedWithSignalsIgnored(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& extra,
                            const std::string& directory, const std::vector<int>& ignored,
                            const std::string& outputFile) {
    std::vector<std::string> environment = vt_test::CleanEnvironment(extra, false);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {vt_test::ProgramPath(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in[0], 0);
      dup2(out, 1);
      dup2(err[1], 2);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
      for (int s : ignored) signal(s, SIG_IGN);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(err[1]);
    keys_ = in[1];
    errors_ = err[0];
  }
  ~StartedWithSignalsIgnored() {
    if (keys_ >= 0) close(keys_);
    if (errors_ >= 0) close(errors_);
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t Pid() const { return pid_; }
  // Reads standard error until `text` has come; false at its end.
  bool WaitForError(const std::string& text) {
    char buffer[4096];
    while (errorText_.find(text) == std::string::npos) {
      ssize_t n = read(errors_, buffer, sizeof buffer);
      if (n <= 0) return false;
      errorText_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Type(const std::string& keys) {
    if (write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "keys";
    close(keys_);
    keys_ = -1;
  }
  // The exit status as a shell shows it.
  int WaitForExit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  int errors_ = -1;
  int status_ = -1;
  std::string errorText_;
};

struct IgnoredCase {
  const char* name;
  std::vector<int> ignored;  // ignored at the start, and sent in the run
};

void PrintTo(const IgnoredCase& row, std::ostream* out) { *out << row.name; }

const IgnoredCase kIgnoredCases[] = {
    {"HangUp", {SIGHUP}},
    {"Interrupt", {SIGINT}},
    {"HangUpInterruptAndQuit", {SIGHUP, SIGINT, SIGQUIT}},
};

class SignalsIgnoredAtStart : public ::testing::TestWithParam<IgnoredCase> {};

// VDELBUT waits for its answer when the signals come; it then deletes all
// it was to delete.
TEST_P(SignalsIgnoredAtStart, StayIgnoredAndTheRunFinishes) {
  const IgnoredCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("w/keep.txt", 1).File("w/a.k", 1).File("w/b.k", 1);
  StartedWithSignalsIgnored run("vdelbut", {"KEEP.TXT"}, {{"VDRIVES", "C=" + tree.Root()}}, tree.HostPath("w"),
                                row.ignored, tree.HostPath("out.txt"));
  ASSERT_GT(run.Pid(), 0);
  // Where the screen is a file, the warning also goes to standard error:
  // the program has started and asks.
  ASSERT_TRUE(run.WaitForError("WARNING: Files Will Be Deleted."));
  // Pending before the answer is there: handled before it can be read.
  for (int signalNumber : row.ignored) kill(run.Pid(), signalNumber);
  run.Type("y");
  EXPECT_EQ(run.WaitForExit(), 0) << tree.Read("out.txt");
  EXPECT_EQ(faults::NamesIn(tree.HostPath("w")), std::vector<std::string>{"keep.txt"});
}

// VGLOBAL's command, in each directory, tells what it finds ignored and
// sends VGLOBAL the signals: VGLOBAL goes on to the end, and the commands
// found them ignored.
TEST_P(SignalsIgnoredAtStart, StayIgnoredForTheCommandsOfVglobal) {
  const IgnoredCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.Directory("w/a").Directory("w/b");
  const std::string log = tree.HostPath("ignored.log");
  std::string command = "grep SigIgn: /proc/self/status >> " + log;
  unsigned long mask = 0;
  for (int signalNumber : row.ignored) {
    command += "; kill -" + std::to_string(signalNumber) + " $PPID";
    mask |= 1UL << (signalNumber - 1);
  }
  StartedWithSignalsIgnored run("vglobal", {command, "/N"},
                                {{"VDRIVES", "C=" + tree.Root()}, {"COMSPEC", "/bin/sh"}}, tree.HostPath("w"),
                                row.ignored, tree.HostPath("out.txt"));
  ASSERT_GT(run.Pid(), 0);
  run.Type("");
  EXPECT_EQ(run.WaitForExit(), 0) << tree.Read("out.txt");
  const std::vector<std::string> lines = faults::Lines(tree.Read("ignored.log"));
  // W, A and B.
  ASSERT_EQ(lines.size(), 3u) << tree.Read("out.txt");
  for (const std::string& line : lines) {
    const unsigned long ignoredThere = std::strtoul(line.substr(line.find(':') + 1).c_str(), nullptr, 16);
    EXPECT_EQ(ignoredThere & mask, mask) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalsIgnoredAtStart, ::testing::ValuesIn(kIgnoredCases),
                         [](const ::testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

}  // namespace
