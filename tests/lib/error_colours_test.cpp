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

namespace {

// Q at the paging prompt: the prompt's row is cleared, and the message
// stands in light red below an empty row of its own.
TEST(ErrorColourTest, TheAbortAtTheUsersRequestIsLightRedBelowTwoEmptyRows) {
  vt_test::FixtureTree tree, config;
  for (int i = 10; i < 50; ++i) tree.File("f" + std::to_string(i) + ".txt");
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  vt_test::ScreenSession session(vt_test::ProgramPath("vfind"), {"*.TXT"},
                                 {{"VDRIVES", "C=" + tree.Root() + ";E=" + config.Root()},
                                  {"VTOOLS", config.HostPath("vtools.cfg")}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("Press 'N' for non-stop")) << session.Text();
  session.Type("q");
  const std::string aborted = "PROGRAM ABORTED AT USER REQUEST.";
  ASSERT_TRUE(session.WaitFor(aborted)) << session.Text();
  const int row = vt_test::RowStartingWith(session, aborted);
  ASSERT_GT(row, 2) << session.Text();
  EXPECT_EQ(session.Cell(1, row).foreground, kLightRed) << session.Text();
  EXPECT_EQ(session.Row(row - 1).find_first_not_of(' '), std::string::npos) << session.Text();
  EXPECT_EQ(session.Row(row - 2).find_first_not_of(' '), std::string::npos) << session.Text();
  EXPECT_EQ(session.Text().find("Press 'N' for non-stop"), std::string::npos) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
