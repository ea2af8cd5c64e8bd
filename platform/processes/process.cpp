// The program's life: start, parameters, environment, the ways out, and the
// programs it starts.
#include "platform/processes/process.h"

#include <cxxabi.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/console/keyboard_internal.h"
#include "platform/errors.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/drives.h"
#include "platform/file_system/files_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/names.h"
#include "platform/file_system/replacing_file.h"
#include "platform/processes/printer.h"
#include "platform/processes/process_internal.h"

extern char** environ;

namespace dos {
namespace {

// As the host passed them, and in code page 437.
std::vector<std::string>& Parameters() {
  static std::vector<std::string> parameters;
  return parameters;
}
std::vector<std::string>& TypedParameters() {
  static std::vector<std::string> parameters;
  return parameters;
}

std::function<void(int)>& EndHook() {
  static std::function<void(int)> hook;
  return hook;
}

volatile sig_atomic_t childRunning = 0;
volatile sig_atomic_t interruptedDuringChild = 0;
bool started = false;
int reportedRuntimeError = 0;
int failureExitCode = -1;

void OnInterruptDuringChild(int) { interruptedDuringChild = 1; }

// The signals the program takes over or sets back for what it starts, and
// those of them that were ignored when it started: those stay ignored, for
// the program and for every program it starts, as whoever started it asked
// (nohup, a background job of a shell without job control).
constexpr int kTakenOverSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP, SIGCONT};
sigset_t ignoredAtStart;

void NoteSignalsIgnoredAtStart() {
  sigemptyset(&ignoredAtStart);
  for (int signalNumber : kTakenOverSignals) {
    struct sigaction now{};
    if (::sigaction(signalNumber, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
      sigaddset(&ignoredAtStart, signalNumber);
    }
  }
}

// Every way out puts the terminal back: the screen first (colours, scroll
// region, cursor), then the keyboard's modes.
void RestoreTerminal() {
  internal::ConsoleRestoreTerminalFromSignal();
  internal::KeyboardRestoreFromSignal();
  // A file that was to replace another and was not finished is not left
  // beside it.
  internal::RemovePendingReplacement();
}

void OnFatalSignal(int signalNumber) {
  // The report is the record of what was done: what it holds goes out first.
  internal::WriteOutPendingText();
  if (!childRunning) RestoreTerminal();
  // The handler was reset on entry: the signal now ends the program as it
  // would have, and the parent sees which signal it was.
  ::raise(signalNumber);
}

// SIGCONT is held while this runs (see InstallHandlers): a continue sent
// while the terminal is being put back (a slow terminal takes the restore
// only as it reads) supersedes the stop, which would otherwise come after
// it with no one left to wake the program. It is still pending then, and
// its handler sets the terminal up again once this returns.
void OnSuspend(int) {
  int saved = errno;
  if (!childRunning) RestoreTerminal();
  sigset_t pending;
  if (::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1) {
    errno = saved;
    return;
  }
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
  sigaddset(&action.sa_mask, SIGCONT);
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

void Install(int signalNumber, void (*handler)(int), int flags, int alsoHeld = 0) {
  if (internal::IgnoredAtStart(signalNumber)) return;
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (alsoHeld != 0) sigaddset(&action.sa_mask, alsoHeld);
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
  // A file-size limit (ulimit -f) shows as EFBIG at the write, which is a
  // full disk for the file being written, not the end of the program.
  ::signal(SIGXFSZ, SIG_IGN);
  Install(SIGTSTP, OnSuspend, SA_RESTART, SIGCONT);
  Install(SIGCONT, OnResume, SA_RESTART);
  std::atexit(RestoreTerminal);
}

std::string ProgramName(const char* argv0) {
  if (argv0 == nullptr) return "program";
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

// ---- A shortage of memory ---------------------------------------------------

// Memory set aside before anything else of the program is made, and given
// back when memory has run out, so that the report of the shortage and the
// orderly end find some. Large enough to be a mapping of its own, which
// goes back to the system when it is freed.
constexpr std::size_t kMemoryReserve = 256 * 1024;
void* memoryReserve = nullptr;
pthread_t mainThread;
std::terminate_handler runTimeTerminate = nullptr;
void (*shortageReport)() = nullptr;

// An uncaught std::bad_alloc, or no exception at all: the run-time ends the
// program that way when it cannot allocate the exception it is to throw.
bool TerminatesForWantOfMemory() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type == nullptr || *type == typeid(std::bad_alloc) || *type == typeid(std::bad_array_new_length);
}

// The end that needs no memory at all: before the program has started
// (there is no terminal to restore yet), off its own thread, or when the
// orderly end ran out of memory too.
[[noreturn]] void EndForWantOfMemoryAtOnce(bool restoreTerminal) {
  internal::WriteOutPendingText();
  if (restoreTerminal) RestoreTerminal();
  static const char kLine[] = "Runtime error 8 allocating memory\n";
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  ::_exit(FailureExitCode(kErrorNotEnoughMemory));
}

[[noreturn]] void OnTerminate() {
  if (!TerminatesForWantOfMemory()) {
    // A fault of the program: the run-time reports it as it always does.
    if (runTimeTerminate != nullptr) runTimeTerminate();
    std::abort();
  }
  // Once only: a second shortage on the way out ends at once.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) EndForWantOfMemoryAtOnce(false);
  if (!started || !pthread_equal(pthread_self(), mainThread)) EndForWantOfMemoryAtOnce(started);
  std::free(memoryReserve);
  memoryReserve = nullptr;
  try {
    if (shortageReport != nullptr) shortageReport();
    FailCheckedOperation(kErrorNotEnoughMemory, operation::kAllocating, {});
  } catch (...) {
  }
  EndForWantOfMemoryAtOnce(true);
}

// Before every other initialisation of the program, which may allocate too.
__attribute__((constructor(101))) void PrepareForWantOfMemory() {
  mainThread = pthread_self();
  memoryReserve = std::malloc(kMemoryReserve);
  runTimeTerminate = std::set_terminate(OnTerminate);
}

}  // namespace

void SetShortageOfMemoryReport(void (*report)()) { shortageReport = report; }

namespace internal {

std::string MakeCommandTail(const std::vector<std::string>& parameters, bool switchFirst) {
  if (parameters.empty()) return {};
  bool quoted = false;
  for (const std::string& p : parameters) {
    if (p.find('"') != std::string::npos) quoted = true;
  }
  // The host shell took the quotes away; DOS would have passed them on.
  std::string tail;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    tail += ' ';
    // A first parameter that begins with "/" is a switch, never a quoted
    // text, where the program reads switches there.
    const bool isSwitch = switchFirst && parameters[i].rfind('/', 0) == 0;
    if (i == 0 && !quoted && !isSwitch) {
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
    const std::size_t equals = entry.find('=');
    if (entry.rfind("VTOOLS=/", 0) == 0) {
      std::string dosPath = DosPathOfHost(entry.substr(7));
      // A host path outside every drive stays as it was: the configuration
      // file is read from there (TextReader::OpenConfiguration), and a
      // program that needs its DOS directory says that it is on no drive
      // (NoDriveHoldsMessage).
      if (!dosPath.empty()) entry = "VTOOLS=" + dosPath;
    } else if (equals == std::string::npos || entry.compare(equals + 1, 1, "/") != 0) {
      // A DOS path typed into the environment is typed text like any other;
      // a host path goes to the host as it is.
      entry = TypedTextToCp437(entry);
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

std::vector<std::string> SplitCommandTail(const std::string& tail, bool interpreterSwitch) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  };
  skipBlanks();
  if (interpreterSwitch && i + 1 < tail.size() && tail[i] == '/' && (tail[i + 1] == 'c' || tail[i + 1] == 'C') &&
      (i + 2 == tail.size() || tail[i + 2] == ' ' || tail[i + 2] == '\t')) {
    // "/c command": the command is one argument of the interpreter.
    i += 2;
    skipBlanks();
    arguments.push_back("-c");
    arguments.push_back(tail.substr(i));
    return arguments;
  }
  // Blanks between double quotes do not split, and the quotes stay: the
  // started program's own tail is then the typed one, a quoted command's runs
  // of blanks included (VGLOBAL's "echo a   b").
  while (i < tail.size()) {
    std::size_t start = i;
    bool quoted = false;
    while (i < tail.size() && (quoted || (tail[i] != ' ' && tail[i] != '\t'))) {
      if (tail[i] == '"') quoted = !quoted;
      ++i;
    }
    arguments.push_back(tail.substr(start, i - start));
    skipBlanks();
  }
  return arguments;
}

bool IgnoredAtStart(int signalNumber) { return sigismember(&ignoredAtStart, signalNumber) == 1; }

[[noreturn]] void DieBySignal(int signalNumber) {
  WriteOutPendingText();
  RestoreTerminal();
  // Ignored since the start, it is not raised: the status tells it all the
  // same.
  if (IgnoredAtStart(signalNumber)) ::_exit(128 + signalNumber);
  ::signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

bool ChildRunning() { return childRunning != 0; }

int ReportedRuntimeError() { return reportedRuntimeError; }

[[noreturn]] void EndAfterRuntimeError(int dosError) {
  // A test's end hook sees every report on its own; the run goes on after it.
  if (!EndHook()) reportedRuntimeError = dosError;
  EndProgram(FailureExitCode(dosError));
}

}  // namespace internal

namespace {

// A deep walk holds directories open: the soft limit goes up to the hard one
// (the drives take their share of it from there).
void RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

void StartProgram(int argc, char** argv) {
  std::vector<std::string>& parameters = Parameters();
  parameters.clear();
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  // Taken into code page 437 once, here: every program compares them with
  // the names of the DOS view.
  std::vector<std::string>& typed = TypedParameters();
  typed.clear();
  for (const std::string& p : parameters) typed.push_back(TypedTextToCp437(p));
  RaiseDescriptorLimit();
  if (!InitializeDrives()) {
    // A refused resource is said as what it is, never as a place not found.
    if (std::string failedPath; int error = StartFailure(failedPath))
      FailCheckedOperation(error, operation::kOpening, failedPath);
    // Any length: a working directory may be longer than PATH_MAX.
    char* cwd = ::getcwd(nullptr, 0);
    const char* where = cwd != nullptr ? cwd : "the working directory";
    const std::string program = VisibleHostText(ProgramName(argc > 0 ? argv[0] : nullptr));
    // Host texts, shown with their control characters made visible.
    if (!MalformedDriveEntry().empty()) {
      std::fprintf(stderr,
                   "%s: VDRIVES=%s is malformed (\"%s\" is not a drive letter, \"=\" and a host directory beginning "
                   "with \"/\"); it is written VDRIVES='C=/;D=/media/usb'\n",
                   program.c_str(), VisibleHostText(DriveSetting()).c_str(),
                   VisibleHostText(MalformedDriveEntry()).c_str());
    } else if (StartDirectoryKeptMoving()) {
      std::fprintf(stderr,
                   "%s: the directory it was started in keeps moving (renamed, or a link put in its place, "
                   "while its path was checked; last seen as %s): nothing was done\n",
                   program.c_str(), VisibleHostText(where).c_str());
    } else {
      std::fprintf(stderr, "%s: %s is on no drive (VDRIVES=%s)\n", program.c_str(), VisibleHostText(where).c_str(),
                   VisibleHostText(DriveSetting()).c_str());
    }
    std::free(cwd);
    std::exit(FailureExitCode(1));
  }
  if (started) return;
  started = true;
  NoteSignalsIgnoredAtStart();
  InstallHandlers();
  internal::ConsoleStart();
  internal::KeyboardStart();
}

int ParameterCount() { return static_cast<int>(TypedParameters().size()); }

std::string Parameter(int index) {
  if (index < 1 || index > ParameterCount()) return {};
  return TypedParameters()[index - 1];
}

std::string CommandTail(FirstParameter first) {
  return internal::MakeCommandTail(TypedParameters(), first == FirstParameter::kSwitchOrText);
}

std::string CommandTailAsTyped(FirstParameter first) {
  return internal::MakeCommandTail(Parameters(), first == FirstParameter::kSwitchOrText);
}

std::string OwnProgramDirectory() {
  // The kernel's link names the executable itself, every link on the way
  // resolved.
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
  // A failure while ending (the last rows cannot be written, the printer
  // command failed) ends again through here, with its own number or, after
  // an earlier report, that report's; then nothing more is tried.
  static int depth = 0;
  if (++depth == 1) {
    internal::ConsoleFinish();
    int error = PrinterClose();
    if (error != kErrorNone) FailCheckedOperation(error, operation::kClosing, "LPT1");
  }
  RestoreTerminal();
  std::exit(exitCode);
}

void SetFailureExitCode(int exitCode) { failureExitCode = exitCode; }

int FailureExitCode(int ownCode) { return failureExitCode >= 0 ? failureExitCode : ownCode; }

void SetEndHook(std::function<void(int exitCode)> hook) { EndHook() = std::move(hook); }

namespace {

// A started program's host path: COMSPEC names a host program; every other
// program is found through the DOS view.
std::string HostProgramPath(const std::string& dosProgramPath, int* error) {
  if (!dosProgramPath.empty() && dosProgramPath[0] == '/') return dosProgramPath;
  return HostPathOf(dosProgramPath, error);
}

// Runs the host program with its arguments in the current directory and
// waits for it. Gives the exit code, the DOS error of a failed start, and
// whether Ctrl-C or Ctrl-\ came while it ran.
CommandResult RunHostProgram(const std::string& program, std::vector<std::string>& arguments) {
  CommandResult outcome;
  // The child starts in the current directory as it is held open, not by a
  // host path resolved again (which may be longer than PATH_MAX).
  HandlePath current = CurrentHandlePath();
  const int directoryFd = current.empty() ? -1 : current.back()->Fd();
  if (directoryFd < 0) {
    outcome.startError = kErrorPathNotFound;
    return outcome;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  internal::ConsoleBeforeChild();
  internal::KeyboardRestoreFromSignal();
  // Ctrl-C during the run is the child's: the terminal sends it to both, and
  // we only note it, as a shell does while it waits.
  // A signal ignored since the start stays so, and tells nothing.
  struct sigaction note{}, oldInt{}, oldQuit{};
  note.sa_handler = OnInterruptDuringChild;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  interruptedDuringChild = 0;
  ::sigaction(SIGINT, internal::IgnoredAtStart(SIGINT) ? nullptr : &note, &oldInt);
  ::sigaction(SIGQUIT, internal::IgnoredAtStart(SIGQUIT) ? nullptr : &note, &oldQuit);
  childRunning = 1;

  // posix_spawn shares our memory until the exec instead of copying its
  // tables, which is most of the cost of a start beside the program's own
  // (a command in each of thousands of directories), and reports a failed
  // change of directory or exec as its result. The child gets the default
  // action of every signal that we catch or ignore, but for one that was
  // ignored when we started, which it finds ignored; and no blocked signal.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int signalNumber : kTakenOverSignals) {
    if (!internal::IgnoredAtStart(signalNumber)) sigaddset(&defaults, signalNumber);
  }
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int startErrno = ::posix_spawn_file_actions_addfchdir_np(&actions, directoryFd);
  pid_t pid = -1;
  if (startErrno == 0) startErrno = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (startErrno == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives the shell's number for it.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  childRunning = 0;
  // Whatever the child wrote, the stats kept in the tables no longer tell.
  EntriesChanged();
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  outcome.interrupted = interruptedDuringChild != 0;
  internal::KeyboardReenterRaw();
  internal::ConsoleAfterChild();
  if (startErrno != 0) outcome.startError = DosErrorFromErrno(startErrno);
  return outcome;
}

}  // namespace

int RunProgram(const std::string& dosProgramPath, const std::string& commandTail, TailForm form) {
  int error = kErrorNone;
  std::string program = HostProgramPath(dosProgramPath, &error);
  if (program.empty()) return -(error != kErrorNone ? error : kErrorFileNotFound);
  std::vector<std::string> arguments =
      internal::SplitCommandTail(commandTail, form == TailForm::CommandInterpreter);
  CommandResult outcome = RunHostProgram(program, arguments);
  if (outcome.startError != kErrorNone) return -outcome.startError;
  return outcome.exitCode;
}

CommandResult RunCommandInterpreter(const std::string& interpreter, const std::string& command) {
  int error = kErrorNone;
  std::string program = HostProgramPath(interpreter, &error);
  if (program.empty()) {
    CommandResult outcome;
    outcome.startError = error != kErrorNone ? error : kErrorFileNotFound;
    return outcome;
  }
  // DOS's "/c command" is the POSIX "-c command"; the command is never split.
  std::vector<std::string> arguments = {"-c", command};
  return RunHostProgram(program, arguments);
}

void EndByInterrupt() { internal::DieBySignal(SIGINT); }

EndingSignalsHeld::EndingSignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof previous_);
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signalNumber);
  ::sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(previous_));
}

EndingSignalsHeld::~EndingSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr);
}

}  // namespace dos
