// Times commands side by side: one warm-up round, then rounds in which every
// command runs once in turn, so that a drift of the machine (other jobs, the
// cache, the CPU clock) falls on all of them alike and their ratios hold even
// when the absolute times do not.
//
//   interleave [--warmup N] [--runs N] [--log FILE] [--progress TEXT]
//              [--setup LABEL COMMAND ...] LABEL COMMAND [LABEL COMMAND ...]
//
// Each COMMAND runs as `/bin/sh -c COMMAND` (give it an `exec` so that the
// shell does not wait around) with standard input from /dev/null, standard
// output to /dev/null and standard error to the log (or /dev/null). The
// start-up of the shell is measured with `true` and taken off every time.
// A --setup COMMAND runs, untimed, before every run of the command LABEL
// (to give a deleting command a fresh copy of its directory); a setup that
// fails counts as a failure of that run. --progress writes TEXT and the round
// to standard error at the start of each round.
// Prints one line per command:
//
//   LABEL median_ns min_ns max_ns max_rss_kb failures user_ns system_ns
//
// the resident size being the largest of the timed runs (wait4's ru_maxrss),
// user and system time the medians of the CPU time the runs took.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Command {
  std::string label, text, setup;
  std::vector<long long> times, user, system;
  long maxRss = 0;
  int failures = 0;
};

long long Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// One run: the time in nanoseconds, the child's peak resident size, and
// whether it ended with status 0.
long long Nanoseconds(const timeval& tv) {
  return static_cast<long long>(tv.tv_sec) * 1000000000LL + static_cast<long long>(tv.tv_usec) * 1000LL;
}

bool RunOnce(const std::string& text, int logFd, long long& elapsed, long& maxRss, long long& user,
             long long& system) {
  const long long start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("interleave: fork");
    std::exit(1);
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(logFd >= 0 ? logFd : null, 2);
    execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  elapsed = Now() - start;
  maxRss = usage.ru_maxrss;
  user = Nanoseconds(usage.ru_utime);
  system = Nanoseconds(usage.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long Median(std::vector<long long> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: interleave [--warmup N] [--runs N] [--log FILE] [--progress TEXT] [--setup LABEL COMMAND]"
               " LABEL COMMAND ...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int warmup = 1, runs = 5;
  int logFd = -1;
  std::string progress;
  std::vector<std::pair<std::string, std::string>> setups;
  std::vector<Command> commands;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) Usage();
    if (option == "--warmup") warmup = std::atoi(argv[++i]);
    else if (option == "--progress") progress = argv[++i];
    else if (option == "--setup") {
      if (i + 2 >= argc) Usage();
      setups.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    }
    else if (option == "--runs") runs = std::atoi(argv[++i]);
    else if (option == "--log") {
      logFd = open(argv[++i], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (logFd < 0) {
        std::perror(argv[i]);
        return 1;
      }
    } else Usage();
  }
  if ((argc - i) % 2 != 0 || argc - i == 0 || runs < 1 || warmup < 0) Usage();
  for (; i < argc; i += 2) commands.push_back({argv[i], argv[i + 1], "", {}, {}, {}, 0, 0});
  for (const auto& [label, text] : setups) {
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const Command& c) { return c.label == label; });
    if (command == commands.end()) Usage();
    command->setup = text;
  }

  Command shell{"(shell)", "true", "", {}, {}, {}, 0, 0};
  const bool terminal = isatty(2);
  for (int round = 0; round < warmup + runs; ++round) {
    const bool timed = round >= warmup;
    if (!progress.empty()) {
      if (timed) std::fprintf(stderr, "\r%s: round %d of %d   %s", progress.c_str(), round - warmup + 1, runs,
                              terminal ? "" : "\n");
      else std::fprintf(stderr, "\r%s: warm-up   %s", progress.c_str(), terminal ? "" : "\n");
    }
    long long elapsed, user, system;
    long rss;
    RunOnce(shell.text, logFd, elapsed, rss, user, system);
    if (timed) shell.times.push_back(elapsed);
    for (Command& command : commands) {
      bool ok = true;
      if (!command.setup.empty()) ok = RunOnce(command.setup, logFd, elapsed, rss, user, system);
      ok = RunOnce(command.text, logFd, elapsed, rss, user, system) && ok;
      if (!timed) continue;
      command.times.push_back(elapsed);
      command.user.push_back(user);
      command.system.push_back(system);
      command.maxRss = std::max(command.maxRss, rss);
      if (!ok) ++command.failures;
    }
  }
  if (!progress.empty() && terminal) std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress.size()) + 24, "");
  const long long overhead = Median(shell.times);
  std::printf("%s %lld %lld %lld %ld %d %d %d\n", shell.label.c_str(), overhead, overhead, overhead, 0L, 0, 0, 0);
  for (Command& command : commands) {
    for (long long& t : command.times) t = std::max(0LL, t - overhead);
    const auto [low, high] = std::minmax_element(command.times.begin(), command.times.end());
    std::printf("%s %lld %lld %lld %ld %d %lld %lld\n", command.label.c_str(), Median(command.times), *low, *high,
                command.maxRss, command.failures, Median(command.user), Median(command.system));
  }
  return 0;
}
