// A program run on fixture drives, and what it wrote read back.
#include "tests/support/program_run.h"

#include <dirent.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"

namespace vt_test {

RunResult RunOnDrives(const std::string& program, const std::string& drives, const std::string& workingDirectory,
                      std::vector<std::string> arguments, const std::string& input, Environment extra) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = {{"VDRIVES", drives}};
  // A VDRIVES entry in `extra` wins over `drives`, because CleanEnvironment keeps the last value
  // given for a name.
  for (auto& entry : extra) options.environment.push_back(std::move(entry));
  options.workingDirectory = workingDirectory;
  options.input = input;
  RunResult result = Run(program, options);
  EXPECT_FALSE(result.timedOut) << program;
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A newline at the end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", ""
  // and "b".
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::string& text, const std::string& wanted) {
  const std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> HostNames(const std::string& directory) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives the same empty list as one without entries.
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  // The search moves on by one character, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

long long Total(const std::string& output, const std::string& label) {
  // Must match the whole rest of the line: "   1,234" gives 1234, while "1234" or "1,234 bytes"
  // gives -2.
  static const std::regex grouped(" *([0-9]{1,3}(,[0-9]{3})*)");
  for (const std::string& line : Lines(output)) {
    // The first line with the label decides; a later one is not looked at even when the figure of
    // the first is malformed.
    if (line.rfind(label, 0) != 0) continue;
    std::smatch figure;
    const std::string rest = line.substr(label.size());
    if (!std::regex_match(rest, figure, grouped)) return -2;
    std::string digits = figure[1].str();
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stoll(digits);
  }
  return -1;
}

int RowStartingWith(ScreenSession& session, const std::string& text) {
  int found = 0;
  for (int row = 1; row <= 25; ++row) {
    // There is no break, so a later row replaces an earlier one.
    if (session.Row(row).rfind(text, 0) == 0) found = row;
  }
  return found;
}

int ExpectBlinkingLettersOfSub(ScreenSession& session) {
  const int subRow = RowStartingWith(session, "    SUB ");
  const int fileRow = RowStartingWith(session, "    FILE.TXT ");
  EXPECT_NE(subRow, 0) << session.Text();
  EXPECT_NE(fileRow, 0) << session.Text();
  // EXPECT_NE does not leave the function, and row 0 is no row of the screen, so the checks below
  // must not run with it.
  if (subRow == 0 || fileRow == 0) return 0;
  // substr counts from 0 and Cell from 1: offset 22 with length 6 is columns 23 to 28.
  EXPECT_EQ(session.Row(subRow).substr(22, 6), "----D-");
  for (int column = 23; column <= 28; ++column) {
    EXPECT_TRUE(session.Cell(column, subRow).blink) << column;
    EXPECT_FALSE(session.Cell(column, fileRow).blink) << column;
  }
  // Column 5 is the S of SUB, after the four spaces the row begins with.
  EXPECT_FALSE(session.Cell(5, subRow).blink);
  return subRow;
}

void PrintTo(const ProgramCase& row, std::ostream* out) { *out << row.name; }

std::string ProgramCaseName(const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; }

void ExpectBothDrivesPutBackAfterWorkInSub(int (*programMain)(int, char**), const std::string& program,
                                           const ProgramCase& row) {
  FixtureTree c, d;
  c.File("sub/keep.txt").File("sub/other.doc");
  d.Directory("work");
  InProcessRun run;
  // ASSERT_TRUE leaves only this function, so a caller with more to do after it goes on even when
  // the mapping failed.
  ASSERT_TRUE(run.MapDrives("C=" + c.Root() + ";D=" + d.Root(), d.HostPath("work")));

  EXPECT_EQ(RunMainInProcess(programMain, program, row.arguments), row.exitCode);
  // Drives are numbered from 1 for A, so 3 is C and 4 is D.
  EXPECT_EQ(dos::CurrentDrive(), 4);
  EXPECT_EQ(dos::CurrentDirectory(4), "D:\\WORK");
  // The run entered C:\SUB; the drive's own directory is its root again.
  EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
  EXPECT_TRUE(c.Exists("sub/keep.txt"));
}

}  // namespace vt_test
