// Runs a built program on pipes: the keys are written to its standard input
// (then end of input), its standard output and error are read at the same
// time, so that neither side can block the other.
#include "runner.h"

#include "clean_environment.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <map>

// Starts a program with fork and execve on three pipes and gathers its output, error text and exit
// code within one time limit. Run prepares the environment and argument arrays before the fork,
// then a poll loop feeds the input and drains both outputs until they close, and a second loop
// waits for the process under the same deadline. RunAfter puts a shell in front and goes through
// Run as well. The environment is rebuilt from environ on each call, so nothing is kept between
// runs but the ignored SIGPIPE.
extern char** environ;

namespace vt_test {

// The monotonic clock has no fixed start, so a value serves only to measure against another one;
// setting the system clock cannot move a deadline.
long long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::vector<std::string> CleanEnvironment(const std::vector<std::pair<std::string, std::string>>& extra,
                                          bool keepTerm) {
  // The host's settings of the suite must not leak into a test.
  std::map<std::string, std::string> values;
  // The map sorts by name, so the order of first appearance is kept here; a name enters once, and
  // its last value counts.
  std::vector<std::string> order;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string name = entry.substr(0, equals);
    if (name == "VTOOLS" || name == "VDRIVES" || name == "VPRINTER" || name == "NO_COLOR" ||
        (name == "TERM" && !keepTerm)) {
      continue;
    }
    if (!values.count(name)) order.push_back(name);
    values[name] = entry.substr(equals + 1);
  }
  auto set = [&](const std::string& name, const std::string& value) {
    if (!values.count(name)) order.push_back(name);
    values[name] = value;
  };
  set("VPRINTER", "/dev/null");
  // Applied after the VPRINTER default and the filter above, so a test can replace the one and
  // bring back a name the other dropped.
  for (const auto& [name, value] : extra) set(name, value);
  std::vector<std::string> entries;
  for (const std::string& name : order) entries.push_back(name + "=" + values[name]);
  return entries;
}

std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return std::string(VT_BIN_DIR) + "/" + program;
}

RunResult RunAfter(const std::string& prepare, const std::string& program, const RunOptions& options) {
  RunOptions shell = options;
  // The argument after the script becomes $0 and the rest "$@", so quoting in the arguments
  // survives. exec keeps the process number, so the kill and waitpid in Run reach the program
  // itself.
  shell.arguments = {"-c", prepare + "\nexec \"$0\" \"$@\"", ProgramPath(program)};
  shell.arguments.insert(shell.arguments.end(), options.arguments.begin(), options.arguments.end());
  return Run("/bin/sh", shell);
}

RunResult Run(const std::string& program, const RunOptions& options) {
  RunResult result;
  // A program that ends without reading its keys must not kill the test.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;

  std::string path = ProgramPath(program);
  std::vector<std::string> environment = CleanEnvironment(options.environment, false);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{path};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec drops the original descriptors in the program while the dup2 copies stay.
  // Otherwise it would hold the write end of its own input and never see its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Its own session: no controlling terminal, as under CI, and one group
    // to kill on a timeout.
    setsid();
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals outlast execve, so the SIGPIPE setting made above would otherwise reach the
    // program.
    for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While this process held a write end, the reads below would never report end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    result.error = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  // A full pipe must give EAGAIN here; a blocking write would stop the draining of the outputs.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  int inFd = in[1];
  std::size_t written = 0;
  if (options.input.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  long long deadline = NowMilliseconds() + options.timeoutSeconds * 1000LL;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    int outIndex = -1, errIndex = -1, inIndex = -1;
    // The index is taken before n grows: with standard output closed, standard error gets 0 and
    // the input 1.
    if (outFd >= 0) outIndex = n, fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) errIndex = n, fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) inIndex = n, fds[n++] = {inFd, POLLOUT, 0};
    long long left = deadline - NowMilliseconds();
    if (left <= 0) {
      result.timedOut = true;
      break;
    }
    int ready = poll(fds, n, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    auto drain = [&](int index, int& fd, std::string& into) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      char buffer[65536];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    };
    drain(outIndex, outFd, result.output);
    drain(errIndex, errFd, result.error);
    if (inIndex >= 0 && fds[inIndex].revents) {
      ssize_t put = write(inFd, options.input.data() + written, options.input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // EAGAIN leaves the rest for the next round; the last byte or a broken pipe closes the
      // input.
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  // The negative number addresses the whole group made by setsid, so children of the program end
  // too.
  if (result.timedOut) kill(-pid, SIGKILL);
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  int status = 0;
  // The pipes are closed; the program ends now, or is ended.
  for (;;) {
    // A program may close its outputs and run on, so it is polled until the deadline; once killed,
    // a blocking wait is enough.
    pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (done == 0) {
      if (NowMilliseconds() > deadline) {
        result.timedOut = true;
        kill(-pid, SIGKILL);
      } else {
        usleep(1000);
      }
    }
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // As a shell reports a program ended by a signal.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace vt_test
