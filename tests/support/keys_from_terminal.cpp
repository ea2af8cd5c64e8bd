/*
 * Starts a program with a pseudo-terminal as standard input and pipes for its output and errors,
 * so that keys are typed while both streams stay separate. A test waits for a prompt with
 * WaitForError, sends keys with Type and ends with Finish. Error text gathers in error_ across
 * these calls.
 */
#include "tests/support/keys_from_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/clean_environment.h"
#include "tests/support/runner.h"

namespace vt_test {

KeysFromTerminal::KeysFromTerminal(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::pair<std::string, std::string>>& environment,
                                   const std::string& workingDirectory) {
  // Both arrays are built before the fork, so the child has nothing to allocate before execve.
  std::vector<std::string> entries = CleanEnvironment(environment, false);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{ProgramPath(program)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int slave = -1;
  int out[2], err[2];
  if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    // The pseudo-terminal is the controlling terminal, on standard input
    // only.
    setsid();
    // Only a session leader can take a controlling terminal, hence setsid first.
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Code 126 means the directory change failed, 127 that execve did. _exit leaves the test
    // process's copied buffers and exit handlers alone.
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  // While the parent held the write ends, its reads from the pipes would never see the end.
  close(slave);
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

KeysFromTerminal::~KeysFromTerminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

// The search covers all error text so far, so text that has already arrived matches at once. The
// end of the stream gives false without waiting out the time.
bool KeysFromTerminal::WaitForError(const std::string& text, int milliseconds) {
  const long long until = NowMilliseconds() + milliseconds;
  while (error_.find(text) == std::string::npos) {
    const long long left = until - NowMilliseconds();
    if (left <= 0) return false;
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) {
      char buffer[4096];
      ssize_t n = read(err_, buffer, sizeof buffer);
      if (n <= 0) return false;
      error_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return true;
}

void KeysFromTerminal::Type(const std::string& keys) {
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int KeysFromTerminal::Finish(std::string& output) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  while ((n = read(err_, buffer, sizeof buffer)) > 0) error_.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid_, &status, 0);
  // The process is reaped, so the destructor must not signal a number that may be in use again.
  pid_ = -1;
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vt_test
