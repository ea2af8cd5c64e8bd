// With the screen in a file or a pipe nobody sees it: every error and warning
// of every program reaches standard error too, its line under it included,
// whatever its first word, and nothing else does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"

namespace {

struct MessageCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  // VTOOLS: the text of a configuration file in the tree, or, beginning
  // with "=", the value of VTOOLS itself; nothing when empty.
  std::string configuration;
  std::string keys;
  std::vector<std::pair<std::string, std::string>> environment;
  int exitCode;
  std::string error;  // standard error, exactly
};

void PrintTo(const MessageCase& row, std::ostream* out) { *out << row.name; }

class MessagesOnStandardErrorTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessagesOnStandardErrorTest, EveryLineOfTheMessageIsThere) {
  const MessageCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("a.txt").Directory("sub");
  vt_test::RunOptions options;
  options.arguments = row.arguments;
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  if (!row.configuration.empty() && row.configuration[0] == '=') {
    options.environment.emplace_back("VTOOLS", row.configuration.substr(1));
  } else if (!row.configuration.empty()) {
    tree.TextFile("vtools.cfg", row.configuration);
    options.environment.emplace_back("VTOOLS", tree.HostPath("vtools.cfg"));
  }
  for (const auto& entry : row.environment) options.environment.push_back(entry);
  options.workingDirectory = tree.Root();
  options.input = row.keys;
  const vt_test::RunResult result = vt_test::Run(row.program, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  EXPECT_EQ(result.error, row.error) << result.output;
}

std::string ElevenExclusions() {
  std::string lines;
  for (int i = 1; i <= 11; ++i) lines += "E=C:\\X" + std::to_string(i) + "\r\n";
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MessagesOnStandardErrorTest,
    ::testing::Values(
        // Its first word is neither ERROR nor WARNING, and it is a message.
        MessageCase{"MissingConfigurationFile", "vfind", {"*.bak"}, "=C:\\CFG\\NOPE.CFG", "", {}, 1,
                    "Configuration File Does Not Exist.C:\\CFG\\NOPE.CFG\n"
                    "Use Command  : SET VTOOLS=DRIVE:\\PATH\\FILENAME.EXT \n"
                    "To point to desired configuration file. \n"},
        MessageCase{"MissingConfigurationFileOfVdirrun", "vdirrun", {}, "=C:\\NOPE.CFG", "", {}, 1,
                    "Configuration File Does Not Exist.C:\\NOPE.CFG\n"
                    "Use Command  : SET VTOOLS=DRIVE:\\PATH\\FILENAME.EXT \n"
                    "To point to desired configuration file. \n"},
        MessageCase{"InvalidConfigurationLine", "vdups", {}, "MONO=NO\r\n#comment\r\n", "", {}, 1,
                    "ERROR: Invalid Switch\n       #COMMENT\n"},
        MessageCase{"EleventhExclusion", "vfind", {"*.TXT"}, ElevenExclusions(), "", {}, 0,
                    "WARNING: Directory not excluded : Only 10 excludes allowed.\nExclusion Skipped:C:\\X11\n"},
        MessageCase{"NoParameters", "vrep", {}, "", "", {}, 1, "ERROR: No Paramaters Given.\n"},
        MessageCase{"NoFileMask", "vflag", {}, "", "", {}, 1, "ERROR: No File Name or File Mask Specified.\n"},
        MessageCase{"InvalidOption", "vrep", {"A.TXT", "/K"}, "", "", {}, 1,
                    "ERROR: Invalid command line option\n       K\n"},
        MessageCase{"InvalidAttribute", "vflag", {"*.TXT", "+Q"}, "", "", {}, 1,
                    "ERROR: Invalid file attribute \n       Q\n"},
        MessageCase{"InvalidDrive", "vfind", {"G:*.TXT"}, "", "", {}, 1,
                    "ERROR: Invalid Drive Reference.\n       *.TXT\n"},
        MessageCase{"InvalidCharacter", "vfind", {"*.TXT/S"}, "", "", {}, 1,
                    "ERROR: Invalid character '/' in path or file name.\n      *.TXT/S\n"},
        MessageCase{"ReportPath", "vdirrun", {"/R=C:\\NOPE\\X.TXT"}, "", "", {}, 1,
                    "ERROR: Path to Report File Does Not Exist.\n"},
        MessageCase{"DirectoryToChangeTo", "vflag", {"C:\\NOPE\\*.TXT"}, "", "", {}, 1,
                    "ERROR: Attempt to change to invalid directory.\n       Directory:C:\\NOPE\n"},
        MessageCase{"DirectoryOfTheWalk", "vfind", {"NOPE\\*.X"}, "", "", {}, 1,
                    "ERROR: Attempting to Change to an Invalid Directoty.\n       Directory:C:\\NOPE\n"},
        MessageCase{"NothingMatchesTheMaskToKeep", "vdelbut", {"*.ZZZ", "/N"}, "", "", {}, 1,
                    "ERROR: File not found to match  specified filemask.\n       *.ZZZ\n"},
        MessageCase{"DeletionWarningWithoutAnswer", "vdelbut", {"A.TXT"}, "", "", {}, 1,
                    "WARNING: Files Will Be Deleted.\nERROR: No answer given: end of keyboard input\n"},
        MessageCase{"DeletionWarningAnsweredN", "vdelbut", {"A.TXT"}, "", "n", {}, 1,
                    "WARNING: Files Will Be Deleted.\nPROGRAM ABORTED AT USER REQUEST\n"},
        MessageCase{"SourceMissing", "vrep", {"NOPE.TXT"}, "", "", {}, 1,
                    "ERROR: Source file does NOT exist\n       C:\\NOPE.TXT\n"},
        MessageCase{"NoCommand", "vglobal", {"/N"}, "", "", {}, 1, "ERROR: Invalid command for global processing.\n"},
        MessageCase{"InterpreterNotStarted", "vglobal", {"true", "/N", "/S"}, "", "", {{"COMSPEC", "/nonexistent/sh"}},
                    1,
                    "ERROR: Unable to start the command interpreter, DOS error 2.\n       /nonexistent/sh\n"
                    "ERROR: Unable to start the command interpreter, DOS error 2.\n       /nonexistent/sh\n"},
        // VASK's errors, which begin "ERROR : ", and its end without an
        // answer, whose question stands above the error.
        MessageCase{"InvalidQuestion", "vask", {"", "Y,N"}, "", "", {}, 0, "ERROR : Invalid question\n"},
        MessageCase{"InvalidResponses", "vask", {"Go?", "Y,"}, "", "", {}, 0, "ERROR : Invalid responses\n"},
        MessageCase{"NoAnswer", "vask", {"Go?", "Y,N"}, "", "", {}, 0,
                    "Go? ( Y,N )\nERROR : No answer given: end of keyboard input\n"},
        // Results are no messages.
        MessageCase{"AListing", "vfind", {"*.TXT"}, "", "", {}, 0, ""}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace
