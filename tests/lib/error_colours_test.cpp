// Errors stand out in light red on a coloured screen, whichever part of the
// suite finds them: the configuration file, the switches, the drive, the
// report path, a directory change.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

constexpr int kLightRed = 9;  // DOS 12 on the terminal's palette

struct ErrorColourCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string moreConfiguration;  // after MONO=NO
  std::string error;              // the row that begins with it
};

void PrintTo(const ErrorColourCase& row, std::ostream* out) { *out << row.name; }

class ErrorColourTest : public ::testing::TestWithParam<ErrorColourCase> {};

TEST_P(ErrorColourTest, TheErrorLineIsLightRed) {
  const ErrorColourCase& row = GetParam();
  vt_test::FixtureTree tree, config;
  tree.File("a.txt");
  config.TextFile("vtools.cfg", "MONO=NO\r\n" + row.moreConfiguration);
  vt_test::ScreenSession session(vt_test::ProgramPath(row.program), row.arguments,
                                 {{"VDRIVES", "C=" + tree.Root() + ";E=" + config.Root()},
                                  {"VTOOLS", config.HostPath("vtools.cfg")}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor(row.error)) << session.Text();
  const int errorRow = vt_test::RowStartingWith(session, row.error);
  ASSERT_NE(errorRow, 0) << session.Text();
  EXPECT_EQ(session.Cell(1, errorRow).foreground, kLightRed) << session.Text();
  // The error block begins with a line end: an empty row stands above it.
  ASSERT_GT(errorRow, 1) << session.Text();
  EXPECT_EQ(session.Row(errorRow - 1).find_first_not_of(' '), std::string::npos) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorColourTest,
    ::testing::Values(
        ErrorColourCase{"ConfigurationLine", "vfind", {"*.TXT"}, " bad\r\n", "ERROR: Invalid Switch"},
        ErrorColourCase{"Switch", "vfind", {"*.TXT", "/K"}, "", "ERROR: Invalid command line option"},
        ErrorColourCase{"Drive", "vfind", {"G:*.TXT"}, "", "ERROR: Invalid Drive Reference."},
        ErrorColourCase{"ReportPath", "vdirrun", {"/R=C:\\NOPE\\X.TXT"}, "",
                        "ERROR: Path to Report File Does Not Exist."},
        ErrorColourCase{"Directory", "vflag", {"C:\\NOPE\\*.TXT", "+R"}, "",
                        "ERROR: Attempt to change to invalid directory."},
        ErrorColourCase{"Attribute", "vflag", {"*.TXT", "+Q"}, "", "ERROR: Invalid file attribute"}),
    [](const ::testing::TestParamInfo<ErrorColourCase>& info) { return std::string(info.param.name); });

}  // namespace
