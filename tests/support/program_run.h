#pragma once
// What the program tests share: a program run with its drives mapped onto
// fixture trees, the lines and totals of what it wrote, and the rows of a
// table of runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace vt_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` with VDRIVES set to `drives` (then `extra`), in the host
// directory `workingDirectory`, with `input` as its keys. A run that had to
// be killed fails the test.
RunResult RunOnDrives(const std::string& program, const std::string& drives, const std::string& workingDirectory,
                      std::vector<std::string> arguments, const std::string& input = "", Environment extra = {});

std::vector<std::string> Lines(const std::string& text);
// Whether `wanted` is one of the lines, whole.
bool HasLine(const std::string& text, const std::string& wanted);
bool Contains(const std::string& text, const std::string& part);
// The names in a host directory ("." and ".." left out), in the order read.
std::vector<std::string> HostNames(const std::string& directory);
int Occurrences(const std::string& text, const std::string& part);

// The figure of the totals line that begins with `label`: -1 when the line
// is missing, -2 when its figure is not right-aligned digits grouped in
// threes by commas.
long long Total(const std::string& output, const std::string& label);

// The last of the 25 rows that begins with `text`, 0 when none does.
int RowStartingWith(ScreenSession& session, const std::string& text);

// A listing on the screen with the directory SUB and the file FILE.TXT:
// SUB's attribute letters ("----D-", columns 23 to 28) blink, its name does
// not, and FILE.TXT's letters do not. SUB's row, 0 when a row is missing
// (the test has failed then).
int ExpectBlinkingLettersOfSub(ScreenSession& session);

// A row of a table of runs: its name in the test's name, the arguments and
// the exit code the run ends with.
struct ProgramCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode = 0;
};

void PrintTo(const ProgramCase& row, std::ostream* out);
std::string ProgramCaseName(const ::testing::TestParamInfo<ProgramCase>& info);

// A program's main run inside the test, started on drive D in D:\WORK to
// work in C:\SUB (holding KEEP.TXT and OTHER.DOC): it ends with the row's
// exit code, drive D current in D:\WORK again, C:\ the directory of drive C,
// and KEEP.TXT kept.
void ExpectBothDrivesPutBackAfterWorkInSub(int (*programMain)(int, char**), const std::string& program,
                                           const ProgramCase& row);

}  // namespace vt_test
