// The walking programs give the same bytes with the directories read ahead on
// worker threads as with the walk reading each one itself (VTHREADS=1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/runner.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Links to files and directories, a dangling one, dot directories and one
// marked hidden, an excluded tree, names that need aliases and collide in
// case, executables without a dot, and a directory that keeps changing
// while it is walked (the command of VGLOBAL writes into the next one).
void BuildAwkwardTree(vt_test::FixtureTree& tree) {
  tree.Directory("alpha/one/two/three").Directory("beta").Directory("gamma/deep");
  tree.File("alpha/one/two/three/leaf.txt", 11).File("alpha/one/notes.txt", 300).File("beta/x.txt", 7);
  tree.File("alpha/Makefile", 5).File("alpha/makefile", 6).File("alpha/configuration_backup_00001.com", 9);
  tree.File("alpha/configuration_backup_00002.com", 10).File("alpha/runme", 40, 0755).File("alpha/data", 41);
  tree.Time("alpha/one/notes.txt", 1999, 12, 31, 23, 59, 58).Time("beta/x.txt", 2024, 2, 29, 12, 0, 0);
  tree.Link("linkdir", "alpha").Link("alpha/linkfile.txt", "../beta/x.txt").Link("alpha/dangling", "nowhere");
  tree.Link("gamma/up", "..");
  tree.File(".hidden/inner/secret.txt", 3).File(".git/objects/pack.txt", 4);
  tree.File("marked/inside.txt", 12).DosAttributes("marked", 0x02);
  // Attributes and sizes that the listing shows, which the workers fetch.
  tree.File("alpha/one/flagged.txt", 21).DosAttributes("alpha/one/flagged.txt", 0x07);
  tree.File("alpha/one/two/plain.txt", 22, 0444).File("gamma/deep/archived.txt", 23).DosAttributes("gamma/deep/archived.txt", 0x20);
  tree.File("skip/below/excluded.txt", 13).File("skip/excluded.txt", 14);
  tree.File("gamma/deep/readme.txt", 15).File("gamma/readme.txt", 16).File("readme.txt", 17);
  for (int k = 0; k < 30; ++k) tree.File("wide/d" + std::to_string(k) + "/readme.txt", k);
  // Case twins, beyond ASCII too, which a mask matches by their plain names:
  // the workers fetch their details as the walk's search would.
  tree.File("gamma/README.TXT", 18).File("gamma/deep/Readme.txt", 19).DosAttributes("gamma/deep/Readme.txt", 0x22);
  tree.File("beta/caf\xc3\xa9.txt", 24).File("beta/CAF\xc3\x89.TXT", 25);
  for (int k = 0; k < 30; k += 3) tree.File("wide/d" + std::to_string(k) + "/README.txt", 100 + k);
}

// A few thousand entries in some hundreds of directories, three levels deep.
void BuildLargerTree(vt_test::FixtureTree& tree) {
  for (int top = 0; top < 12; ++top) {
    const std::string a = "top" + std::to_string(top);
    for (int middle = 0; middle < 8; ++middle) {
      const std::string b = a + "/Middle_Directory_" + std::to_string(middle);
      for (int low = 0; low < 4; ++low) {
        const std::string c = b + "/l" + std::to_string(low);
        for (int f = 0; f < 6; ++f) {
          const std::string name = f % 3 == 0 ? "readme.txt" : f % 3 == 1 ? "file" + std::to_string(f * low) + ".bak"
                                                                           : "Long name " + std::to_string(f) + ".text";
          tree.File(c + "/" + name, (top * 131 + middle * 17 + low * 5 + f) % 4000);
        }
      }
      tree.File(b + "/readme.txt", middle);
    }
  }
}

struct Outcome {
  std::string output;
  std::string error;
  int exitCode = -1;
};

Outcome RunWith(const std::string& program, std::vector<std::string> arguments, const vt_test::FixtureTree& tree,
                const vt_test::FixtureTree& config, const std::string& threads, Environment extra = {}) {
  vt_test::RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = {{"VDRIVES", "C=" + tree.Root() + ";E=" + config.Root()},
                         {"VTOOLS", config.HostPath("vtools.cfg")},
                         {"VTHREADS", threads}};
  for (auto& entry : extra) options.environment.push_back(entry);
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run(program, options);
  EXPECT_FALSE(result.timedOut) << program;
  return Outcome{result.output, result.error, result.exitCode};
}

struct Case {
  const char* program;
  std::vector<std::string> arguments;
};

// Every program's output, read ahead by 2, 8 and 64 workers, against the walk
// that reads alone.
// The listing with the date and time on the line of this run's own report
// left out.
std::string WithoutTimeOfTheReport(const std::string& output) {
  std::string kept;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // The month's two places stand before the date's first slash.
    if (line.rfind("    REPORT.TXT ", 0) == 0 && line.find('/') != std::string::npos) {
      line = line.substr(0, line.find('/') - 2);
    }
    kept += line + "\n";
  }
  return kept;
}

std::string AsListed(const std::string& output) { return output; }

void ExpectSameOnEveryPath(const vt_test::FixtureTree& tree, const vt_test::FixtureTree& config,
                           const std::vector<Case>& cases, Environment extra = {},
                           std::string (*compared)(const std::string&) = AsListed) {
  for (const Case& c : cases) {
    const Outcome alone = RunWith(c.program, c.arguments, tree, config, "1", extra);
    EXPECT_EQ(alone.exitCode, 0) << c.program << "\n" << alone.output << alone.error;
    EXPECT_GT(alone.output.size(), 200u) << c.program;
    for (const char* threads : {"2", "8", "64"}) {
      const Outcome ahead = RunWith(c.program, c.arguments, tree, config, threads, extra);
      EXPECT_EQ(ahead.exitCode, alone.exitCode) << c.program << " VTHREADS=" << threads;
      EXPECT_EQ(compared(ahead.output), compared(alone.output)) << c.program << " VTHREADS=" << threads;
      EXPECT_EQ(ahead.error, alone.error) << c.program << " VTHREADS=" << threads;
    }
  }
}

const std::vector<Case> kCases = {
    {"vfind", {"*.*"}},
    {"vfind", {"*.TXT"}},
    // Programs without a dot: read ahead for a mask that shows them, and
    // for one that shows them only without ".EXE".
    {"vfind", {"*.EXE"}},
    {"vfind", {"*."}},
    {"vfind", {"C:\\ALPHA\\*.*"}},
    {"vfind", {"readme.txt"}},
    {"vfind", {"caf\xc3\xa9.txt"}},
    {"vdups", {}},
    {"vglobal", {"ls -a"}},
};

TEST(ReadAheadTest, AnAwkwardTreeGivesTheSameOutputWithAndWithoutWorkers) {
  vt_test::FixtureTree tree, config;
  BuildAwkwardTree(tree);
  config.TextFile("vtools.cfg", "NON_STOP=YES\r\nEXCLUDE=C:\\SKIP\r\nEXCLUDE=C:\\ALPHA\\ONE\\TWO\r\n");
  ExpectSameOnEveryPath(tree, config, kCases, {{"COMSPEC", "/bin/sh"}});
}

// The report is written into the tree being walked: the sizes VFIND lists
// for it are the ones of the moment it is listed, as the walk that reads
// alone gives them, whatever was read ahead before a write.
TEST(ReadAheadTest, AReportWrittenIntoTheWalkedTreeIsListedAsItIsThen) {
  vt_test::FixtureTree tree, config;
  BuildAwkwardTree(tree);
  for (int k = 0; k < 60; ++k) tree.File("zeta/d" + std::to_string(k) + "/report" + std::to_string(k) + ".txt", k);
  config.TextFile("vtools.cfg", "NON_STOP=YES\r\nREPORT=C:\\ZETA\\D59\\REPORT.TXT\r\n");
  // Each run writes the report anew: its date and time are those of the
  // run, which may fall in another minute than the run before.
  ExpectSameOnEveryPath(tree, config, {{"vfind", {"*.TXT"}}, {"vfind", {"REPORT.*"}}}, {}, WithoutTimeOfTheReport);
}

// The benchmarks' tree, made small: long names that need aliases, case
// pairs, executables without a dot, dot directories, links to files and to
// the parent, sparse files and stored attributes.
TEST(ReadAheadTest, TheBenchmarkTreeGivesTheSameOutputWithAndWithoutWorkers) {
  vt_test::FixtureTree tree, config;
  const std::string root = tree.HostPath("bench");
  const std::string command = std::string(VT_MAKE_TREE) + " --root '" + root + "' --files 4000 --dirs 400 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  config.TextFile("vtools.cfg", "NON_STOP=YES\r\n");
  ExpectSameOnEveryPath(tree, config, {{"vfind", {"*.*"}}, {"vfind", {"*.BAK"}}, {"vdups", {}}});
}

TEST(ReadAheadTest, ALargerTreeGivesTheSameOutputWithAndWithoutWorkers) {
  vt_test::FixtureTree tree, config;
  BuildLargerTree(tree);
  config.TextFile("vtools.cfg", "NON_STOP=YES\r\n");
  ExpectSameOnEveryPath(tree, config, {{"vfind", {"*.*"}}, {"vfind", {"*.BAK"}}, {"vdups", {}}});
}

// The command of VGLOBAL renames a directory in the next one before the
// walk enters it: a table the workers read before the change is never used,
// so the walk enters the directory under its new name as the walk that
// reads alone does.
TEST(ReadAheadTest, ADirectoryChangedAfterItWasReadAheadIsReadAgain) {
  // In D1nn, the directory OLD of D1nn+1 becomes MADE.
  // The script comes through the environment: VGLOBAL reads "/", "|" and
  // ")" in a command line as its own.
  Environment shell = {
      {"COMSPEC", "/bin/sh"},
      {"MAKE_NEXT", "n=$(basename \"$PWD\"); case $n in d1[0-9][0-9]) echo $n; cd .. && cd d$((${n#d} + 1)) && mv old made;; esac"}};
  const std::string command = "eval $MAKE_NEXT";
  std::vector<Outcome> outcomes;
  for (const char* threads : {"1", "8"}) {
    vt_test::FixtureTree tree, config;
    for (int k = 0; k < 40; ++k) tree.File("d" + std::to_string(100 + k) + "/old/old.txt", k);
    config.TextFile("vtools.cfg", "NON_STOP=YES\r\n");
    outcomes.push_back(RunWith("vglobal", {command}, tree, config, threads, shell));
    EXPECT_EQ(outcomes.back().exitCode, 0) << outcomes.back().output << outcomes.back().error;
  }
  EXPECT_EQ(outcomes[1].output, outcomes[0].output);
  for (int k = 1; k < 40; ++k)
    EXPECT_NE(outcomes[1].output.find("C:\\D" + std::to_string(100 + k) + "\\MADE"), std::string::npos)
        << k << outcomes[1].output;
}

// The command of VGLOBAL makes a directory in its own directory: the walk's
// search for subdirectories after it finds it and does not enter it, as the
// tree did not hold it when the command began; the same on both paths.
TEST(ReadAheadTest, ADirectoryTheVisitMakesIsNotEntered) {
  Environment shell = {{"COMSPEC", "/bin/sh"},
                       {"MAKE_HERE", "case $(basename \"$PWD\") in d1[0-9][0-9]) mkdir made;; esac"}};
  std::vector<Outcome> outcomes;
  for (const char* threads : {"1", "8"}) {
    vt_test::FixtureTree tree, config;
    for (int k = 0; k < 30; ++k) tree.File("d" + std::to_string(100 + k) + "/old.txt", k);
    config.TextFile("vtools.cfg", "NON_STOP=YES\r\n");
    outcomes.push_back(RunWith("vglobal", {"eval $MAKE_HERE"}, tree, config, threads, shell));
    EXPECT_EQ(outcomes.back().exitCode, 0) << outcomes.back().output << outcomes.back().error;
  }
  EXPECT_EQ(outcomes[1].output, outcomes[0].output);
  for (int k = 0; k < 30; ++k) {
    EXPECT_NE(outcomes[1].output.find("C:\\D" + std::to_string(100 + k) + "\n"), std::string::npos)
        << k << outcomes[1].output;
    EXPECT_EQ(outcomes[1].output.find("C:\\D" + std::to_string(100 + k) + "\\MADE"), std::string::npos)
        << k << outcomes[1].output;
  }
}

}  // namespace
