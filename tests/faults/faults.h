#pragma once
// What the fault tests share: running a program on drives mapped onto
// fixture trees, and a picture of a host tree (every entry, its kind, mode,
// size and content) to tell that a run changed nothing it should not have
// and left no file of its own behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/clean_environment.h"
#include "tests/support/fixture.h"
#include "tests/support/runner.h"

namespace faults {

using Environment = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline bool HasLine(const std::string& text, const std::string& wanted) {
  for (const std::string& line : Lines(text)) {
    if (line == wanted) return true;
  }
  return false;
}

// `program` in `workingDirectory` with `drives` ("C=/x;D=/y") and the keys of
// `input`.
inline vt_test::RunResult RunOn(const std::string& program, const std::string& drives,
                                const std::string& workingDirectory, std::vector<std::string> arguments,
                                const std::string& input = "", Environment extra = {}) {
  vt_test::RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = {{"VDRIVES", drives}};
  for (auto& entry : extra) options.environment.push_back(std::move(entry));
  options.workingDirectory = workingDirectory;
  options.input = input;
  return vt_test::Run(program, options);
}

// Starts `program` in the directory `relative` of `tree` (drive C), its
// standard streams on /dev/null, no signal blocked or ignored, with the
// environment entries `extra`; its process number, for a test that acts on
// the run while it goes (waits for it to stop, signals it).
inline pid_t Start(const std::string& program, const std::vector<std::string>& programArguments,
                   const vt_test::FixtureTree& tree, const std::string& relative, const Environment& extra) {
  Environment entries = {{"VDRIVES", "C=" + tree.Root()}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  std::vector<std::string> environment = vt_test::CleanEnvironment(entries, false);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = {vt_test::ProgramPath(program)};
  arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string directory = tree.HostPath(relative);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < 32; ++s) signal(s, SIG_DFL);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Relative path to "kind mode size content" (the link's target for a link),
// every entry below the directory that `fd` holds open; walked through
// descriptors, so any depth and any name.
inline void Picture(int fd, const std::string& prefix, std::map<std::string, std::string>& entries) {
  int copy = dup(fd);
  DIR* directory = fdopendir(copy);
  if (directory == nullptr) {
    close(copy);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::ostringstream described;
    described << (st.st_mode & 0170000) << ' ' << (st.st_mode & 07777) << ' ' << st.st_size << ' ';
    if (S_ISREG(st.st_mode)) {
      int file = openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      char buffer[4096];
      for (ssize_t n; file >= 0 && (n = read(file, buffer, sizeof buffer)) > 0;) described.write(buffer, n);
      if (file >= 0) close(file);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlinkat(fd, name.c_str(), target, sizeof target);
      if (n > 0) described.write(target, n);
    }
    entries[prefix + name] = described.str();
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        Picture(sub, prefix + name + "/", entries);
        close(sub);
      }
    }
  }
}

inline std::map<std::string, std::string> Picture(const std::string& root) {
  std::map<std::string, std::string> entries;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return entries;
  Picture(fd, "", entries);
  close(fd);
  return entries;
}

// The entries of one directory, names only.
inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& [path, described] : Picture(directory)) {
    if (path.find('/') == std::string::npos) names.push_back(path);
  }
  return names;
}

}  // namespace faults
