// The program's life: start, parameters, environment, the ways out, and the
// programs it starts.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/fs_internal.h"
#include "platform/keyboard_internal.h"
#include "platform/printer.h"
#include "platform/process_internal.h"

extern char** environ;

namespace dos {
namespace {

std::vector<std::string>& Parameters() {
  static std::vector<std::string> parameters;
  return parameters;
}

std::function<void(int)>& EndHook() {
  static std::function<void(int)> hook;
  return hook;
}

volatile sig_atomic_t childRunning = 0;
bool started = false;

// Every way out puts the terminal back: the screen first (colours, scroll
// region, cursor), then the keyboard's modes.
void RestoreTerminal() {
  internal::ConsoleRestoreTerminalFromSignal();
  internal::KeyboardRestoreFromSignal();
}

void OnFatalSignal(int signalNumber) {
  if (!childRunning) RestoreTerminal();
  // The handler was reset on entry: the signal now ends the program as it
  // would have, and the parent sees which signal it was.
  ::raise(signalNumber);
}

void OnSuspend(int) {
  int saved = errno;
  if (!childRunning) RestoreTerminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Running again.
  struct sigaction action{};
  action.sa_handler = OnSuspend;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &action, nullptr);
  errno = saved;
}

void OnResume(int) {
  int saved = errno;
  if (!childRunning) {
    internal::KeyboardReenterRaw();
    internal::ConsoleRedrawLater();
  }
  errno = saved;
}

void Install(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signalNumber, &action, nullptr);
}

void InstallHandlers() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
    Install(signalNumber, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  }
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers report these themselves.
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    Install(signalNumber, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  }
#endif
  // A broken pipe shows as EPIPE at the write, where the screen and the
  // printer tell their cases apart.
  ::signal(SIGPIPE, SIG_IGN);
  Install(SIGTSTP, OnSuspend, SA_RESTART);
  Install(SIGCONT, OnResume, SA_RESTART);
  std::atexit(RestoreTerminal);
}

std::string ProgramName(const char* argv0) {
  if (argv0 == nullptr) return "program";
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

}  // namespace

namespace internal {

std::string MakeCommandTail(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return {};
  bool quoted = false;
  for (const std::string& p : parameters) {
    if (p.find('"') != std::string::npos) quoted = true;
  }
  // The host shell took the quotes away; DOS would have passed them on.
  std::string tail;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    tail += ' ';
    if (i == 0 && !quoted) {
      tail += '"' + parameters[i] + '"';
    } else {
      tail += parameters[i];
    }
  }
  return tail;
}

std::vector<std::string> MakeEnvironmentEntries(char** hostEnvironment) {
  std::vector<std::string> entries;
  bool haveComspec = false;
  for (char** e = hostEnvironment; e != nullptr && *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("VTOOLS=/", 0) == 0) {
      std::string dosPath = DosPathOfHost(entry.substr(7));
      // A host path outside every drive stays as it was: the program then
      // reports the configuration file it cannot find.
      if (!dosPath.empty()) entry = "VTOOLS=" + dosPath;
    }
    if (entry.rfind("COMSPEC=", 0) == 0) haveComspec = true;
    entries.push_back(std::move(entry));
  }
  if (!haveComspec) {
    // DOS always has a command interpreter.
    const char* shell = std::getenv("SHELL");
    entries.push_back(std::string("COMSPEC=") + (shell != nullptr && *shell != '\0' ? shell : "/bin/sh"));
  }
  return entries;
}

std::vector<std::string> SplitCommandTail(const std::string& tail) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  };
  skipBlanks();
  if (i + 1 < tail.size() && tail[i] == '/' && (tail[i + 1] == 'c' || tail[i + 1] == 'C') &&
      (i + 2 == tail.size() || tail[i + 2] == ' ' || tail[i + 2] == '\t')) {
    // "/c command": the command is one argument of the interpreter.
    i += 2;
    skipBlanks();
    arguments.push_back("-c");
    arguments.push_back(tail.substr(i));
    return arguments;
  }
  while (i < tail.size()) {
    std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
    arguments.push_back(tail.substr(start, i - start));
    skipBlanks();
  }
  return arguments;
}

[[noreturn]] void DieBySignal(int signalNumber) {
  RestoreTerminal();
  ::signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

bool ChildRunning() { return childRunning != 0; }

}  // namespace internal

namespace {

// A deep walk holds directories open: the soft limit goes up to the hard one
// (the drives take their share of it from there).
// A started program gets the limit it would have had from the shell (some
// still use select, which fails on descriptors from 1024 up).
struct rlimit g_shellLimit {};
bool g_limitRaised = false;

void RaiseDescriptorLimit() {
  if (g_limitRaised || ::getrlimit(RLIMIT_NOFILE, &g_shellLimit) != 0) return;
  if (g_shellLimit.rlim_cur >= g_shellLimit.rlim_max) return;
  struct rlimit raised = g_shellLimit;
  raised.rlim_cur = raised.rlim_max;
  g_limitRaised = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
}

}  // namespace

void StartProgram(int argc, char** argv) {
  std::vector<std::string>& parameters = Parameters();
  parameters.clear();
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  RaiseDescriptorLimit();
  if (!InitializeDrives()) {
    // Any length: a working directory may be longer than PATH_MAX.
    char* cwd = ::getcwd(nullptr, 0);
    const char* where = cwd != nullptr ? cwd : "the working directory";
    const char* drives = std::getenv("VDRIVES");
    std::fprintf(stderr, "%s: %s is on no drive (VDRIVES=%s)\n", ProgramName(argc > 0 ? argv[0] : nullptr).c_str(),
                 where, drives != nullptr ? drives : "C=/");
    std::free(cwd);
    std::exit(1);
  }
  if (started) return;
  started = true;
  InstallHandlers();
  internal::ConsoleStart();
  internal::KeyboardStart();
}

int ParameterCount() { return static_cast<int>(Parameters().size()); }

std::string Parameter(int index) {
  if (index < 1 || index > ParameterCount()) return {};
  return Parameters()[index - 1];
}

std::string CommandTail() { return internal::MakeCommandTail(Parameters()); }

const std::vector<std::string>& EnvironmentEntries() {
  // Built afresh each time: tests and programs may change the environment.
  static std::vector<std::string> entries;
  entries = internal::MakeEnvironmentEntries(environ);
  return entries;
}

[[noreturn]] void EndProgram(int exitCode) {
  if (EndHook()) {
    std::function<void(int)> hook = EndHook();
    hook(exitCode);
    std::abort();  // a hook must not return
  }
  // A failure while ending (the last rows cannot be written) ends again
  // through here with its own code; then nothing more is tried.
  static int depth = 0;
  if (++depth == 1) {
    internal::ConsoleFinish();
    int error = PrinterClose();
    if (error != kErrorNone) FailCheckedOperation(error, "closing", "LPT1");
  }
  RestoreTerminal();
  std::exit(exitCode);
}

void SetEndHook(std::function<void(int exitCode)> hook) { EndHook() = std::move(hook); }

int RunProgram(const std::string& dosProgramPath, const std::string& commandTail) {
  int error = kErrorNone;
  // COMSPEC names a host program; every other program is found through the
  // DOS view.
  std::string program = !dosProgramPath.empty() && dosProgramPath[0] == '/' ? dosProgramPath
                                                                             : HostPathOf(dosProgramPath, &error);
  if (program.empty()) return -(error != kErrorNone ? error : kErrorFileNotFound);
  // The child starts in the current directory as it is held open, not by a
  // host path resolved again (which may be longer than PATH_MAX).
  HandlePath current = CurrentHandlePath();
  const int directoryFd = current.empty() ? -1 : current.back()->Fd();
  if (directoryFd < 0) return -kErrorPathNotFound;

  std::vector<std::string> arguments = internal::SplitCommandTail(commandTail);
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -DosErrorFromErrno(errno);

  internal::ConsoleBeforeChild();
  internal::KeyboardRestoreFromSignal();
  // Ctrl-C during the run is the child's: the terminal sends it to both, and
  // we let it pass, as a shell does while it waits.
  struct sigaction ignore{}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  childRunning = 1;

  pid_t pid = ::fork();
  if (pid == 0) {
    for (int signalNumber : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGTERM, SIGHUP}) {
      ::signal(signalNumber, SIG_DFL);
    }
    if (g_limitRaised) ::setrlimit(RLIMIT_NOFILE, &g_shellLimit);
    if (::fchdir(directoryFd) == 0) ::execve(program.c_str(), argv.data(), environ);
    int failure = errno;
    ssize_t ignored = ::write(report[1], &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
  }
  int startError = 0;
  int result = 0;
  ::close(report[1]);
  if (pid < 0) {
    startError = errno;
  } else {
    int failure = 0;
    ssize_t n;
    while ((n = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof failure)) startError = failure;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives the shell's number for it.
    result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::close(report[0]);

  childRunning = 0;
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  internal::KeyboardReenterRaw();
  internal::ConsoleAfterChild();
  if (startError != 0) return -DosErrorFromErrno(startError);
  return result;
}

}  // namespace dos
