// Every program under a limit of its address space (the shell's ulimit -v),
// from one too small to load it up to the first that lets the run complete:
// each run ends complete, with the shortage reported and a non-zero exit, or
// before the program's first line, never by a signal; and whatever a run
// left, every entry of the tree is as it was before or as the complete run
// leaves it, with nothing of the program's own left behind. The read-ahead's
// workers run (VTHREADS=4) beside a directory of 400 files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

using faults::Contains;
using faults::Lines;

const std::string kShortage = "Runtime error 8 allocating memory";

struct MemoryCase {
  const char* program;
  std::vector<std::string> arguments;
  std::string input;
  // The exit code of the shortage's report (VASK ends its errors with 0).
  int shortageExit = 8;
  // Where the program reports the shortage in its own words (exit code 1).
  std::vector<std::string> ownReports = {};
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.program; }

// The tree every run starts from, made again at the same place each time:
// a directory of 400 files, copies of OUT.TXT for VREP, a subdirectory
// for the walks, a place for SETUP's file.
void MakeTree(const std::string& root) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directory(root);
  auto write = [&](const std::string& relative, const std::string& content) {
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(content.c_str(), file);
    std::fclose(file);
  };
  for (int k = 0; k < 400; ++k) write("d/f" + std::to_string(1000 + k) + ".txt", "file " + std::to_string(k) + "\n");
  write("out.txt", "the new content\n");
  write("d/out.txt", "old d\n");
  write("e/out.txt", "old e\n");
  write("e/sub/keep.txt", "kept\n");
  write("d/keep.txt", "kept\n");
  std::filesystem::create_directory(std::filesystem::path(root) / "vt");
}

struct LimitedRun {
  vt_test::RunResult result;
  std::map<std::string, std::string> tree;
};

LimitedRun RunUnder(const MemoryCase& c, const std::string& root, int limitKb) {
  MakeTree(root);
  vt_test::RunOptions options;
  if (limitKb > 0) {
    options.arguments = {"-c", "ulimit -v " + std::to_string(limitKb) + " && exec \"$0\" \"$@\"",
                         vt_test::ProgramPath(c.program)};
  }
  for (const std::string& argument : c.arguments) options.arguments.push_back(argument);
  options.environment = {{"VDRIVES", "C=" + root}, {"VTHREADS", "4"}, {"COMSPEC", "/bin/true"}};
  options.workingDirectory = root;
  options.input = c.input;
  LimitedRun run;
  run.result = vt_test::Run(limitKb > 0 ? "/bin/sh" : c.program, options);
  run.tree = faults::Picture(root);
  return run;
}

std::string LastLine(const std::string& text) {
  std::string last;
  for (const std::string& line : Lines(text)) {
    if (line.find_first_not_of(' ') != std::string::npos) last = line;
  }
  return last;
}

// The entries that are neither as before nor as the complete run left them.
std::vector<std::string> HalfChanged(const std::map<std::string, std::string>& now,
                                     const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
  std::map<std::string, bool> paths;
  for (const auto* picture : {&now, &before, &after})
    for (const auto& [path, described] : *picture) paths[path] = true;
  auto at = [](const std::map<std::string, std::string>& picture, const std::string& path) {
    auto it = picture.find(path);
    return it == picture.end() ? std::string("(none)") : it->second;
  };
  std::vector<std::string> changed;
  for (const auto& [path, unused] : paths) {
    const std::string is = at(now, path);
    if (is != at(before, path) && is != at(after, path)) changed.push_back(path + ": " + is);
  }
  return changed;
}

class AnAllocationThatFails : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(AnAllocationThatFails, EndsWithItsReportAndNothingHalfChanged) {
  const MemoryCase& c = GetParam();
  vt_test::FixtureTree place;
  const std::string root = place.HostPath("c");
  MakeTree(root);
  const std::map<std::string, std::string> before = faults::Picture(root);
  const LimitedRun complete = RunUnder(c, root, 0);
  ASSERT_FALSE(complete.result.timedOut);
  ASSERT_EQ(complete.result.error.find("Runtime error"), std::string::npos) << complete.result.error;

  int shortages = 0;
  bool completed = false;
  for (int limitKb = 4096; limitKb <= 128 * 1024 && !completed; limitKb += 64) {
    const LimitedRun run = RunUnder(c, root, limitKb);
    const vt_test::RunResult& r = run.result;
    const std::string described = std::to_string(limitKb) + " KB: exit " + std::to_string(r.exitCode) + "\n" +
                                  r.output + "\n" + r.error;
    ASSERT_FALSE(r.timedOut) << described;
    EXPECT_EQ(HalfChanged(run.tree, before, complete.tree), std::vector<std::string>{}) << described;
    bool ownReport = false;
    for (const std::string& report : c.ownReports) ownReport = ownReport || Contains(r.output, report);
    if (r.exitCode == complete.result.exitCode && LastLine(r.output) == LastLine(complete.result.output) &&
        run.tree == complete.tree && !Contains(r.error, kShortage)) {
      completed = true;
    } else if ((Contains(r.error, kShortage) && (r.exitCode == c.shortageExit || (r.exitCode == 8 && r.output.empty()))) ||
               (r.exitCode == 1 && ownReport)) {
      // Before the program's first line it ends with 8 whatever its own
      // codes are.
      ++shortages;
    } else {
      // Too little to load the program: the loader gives up before its
      // first line, and nothing is changed.
      EXPECT_EQ(r.exitCode, 127) << described;
      EXPECT_TRUE(Contains(r.error, "error while loading shared libraries") ||
                  Contains(r.error, "cannot allocate TLS data structures"))
          << described;
      EXPECT_EQ(r.output, "") << described;
      EXPECT_EQ(run.tree, before) << described;
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(shortages, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, AnAllocationThatFails,
    ::testing::Values(MemoryCase{"vdirrun", {"C:\\D\\*.*", "/N"}, ""},
                      MemoryCase{"vfind", {"*.TXT", "/N"}, ""},
                      MemoryCase{"vdelbut", {"C:\\D\\KEEP.TXT", "/N"}, ""},
                      MemoryCase{"vflag", {"C:\\D\\*.TXT", "+R", "/N"}, ""},
                      MemoryCase{"vdups", {"", "/N"}, "", 8, {"ERROR: Not Enough Memory To Load File Table."}},
                      MemoryCase{"vrep", {"C:\\OUT.TXT", "/N"}, ""},
                      MemoryCase{"vglobal", {"true", "/N"}, "", 8,
                                 {"ERROR: Unable to start the command interpreter, DOS error 8."}},
                      MemoryCase{"vask", {"Continue?", "Y,N"}, "y", 0},
                      MemoryCase{"setup", {}, "VTOOLS.CFG\rC:\\VT\rynnnnny\r"},
                      MemoryCase{"vshell", {}, ""}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.program); });

}  // namespace
#endif
