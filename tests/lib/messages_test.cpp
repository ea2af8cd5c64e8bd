// With the screen in a file or a pipe nobody sees it: every error and warning
// of every program reaches standard error too, its line under it included,
// whatever its first word, and nothing else does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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

namespace {

// Linux habits: a host path typed where a DOS path or a switch belongs. The
// error (or the switch) stays what it always was; the line under it says how
// to type the path here, or which VDRIVES would hold it. "@" stands for the
// fixture's host root, "#" for the switch letter its first name gives.
struct HintCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::string drives;  // VDRIVES
  int exitCode;
  std::vector<std::string> lines;  // whole lines of the output, in order
};

void PrintTo(const HintCase& row, std::ostream* out) { *out << row.name; }

class HostPathHintTest : public ::testing::TestWithParam<HintCase> {};

std::string Expanded(std::string text, const std::string& root) {
  const std::string letter(1, static_cast<char>(std::toupper(static_cast<unsigned char>(root[1]))));
  for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) text.replace(at, 1, letter);
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size())) {
    text.replace(at, 1, root);
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_P(HostPathHintTest, TheLineUnderTheErrorSaysHowToTypeIt) {
  const HintCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("usr/share/doc/a.gz").File("usr/bin/tool", 0, 0755).Directory("media/usb").Directory("c");
  const std::string root = tree.Root();
  vt_test::RunOptions options;
  for (const std::string& argument : row.arguments) options.arguments.push_back(Expanded(argument, root));
  options.environment = {{"VDRIVES", Expanded(row.drives, root)}};
  options.workingDirectory = tree.HostPath("c");
  const vt_test::RunResult result = vt_test::Run(row.program, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  std::vector<std::string> wanted;
  for (const std::string& line : row.lines) {
    // The switch text is the upper-cased parameter without its slash.
    wanted.push_back(line.starts_with("       ^") ? "       " + Upper(Expanded(line.substr(8), root)).substr(1)
                                                 : Expanded(line, root));
  }
  const std::vector<std::string> lines = vt_test::Lines(result.output);
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << line << "\n" << result.output;
  }
  const bool hinted = std::any_of(row.lines.begin(), row.lines.end(), [](const std::string& line) {
    return line.find("Linux path") != std::string::npos || line.find("is on no drive") != std::string::npos;
  });
  EXPECT_EQ(vt_test::Occurrences(result.output, "Linux path") + vt_test::Occurrences(result.output, "on no drive"),
            hinted ? 1 : 0)
      << result.output;
  // Where the screen is a file, the hint goes to standard error with its
  // error.
  if (hinted) {
    EXPECT_NE(result.error.find(wanted[1]), std::string::npos) << result.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Habits, HostPathHintTest,
    ::testing::Values(
        HintCase{"AMaskInAHostDirectory", "vfind", {"@/usr/share/doc/*.gz"}, "C=@", 1,
                 {"ERROR: Invalid character '/' in path or file name.", "      @/usr/share/doc/*.gz",
                  "       Linux path: type it as 'C:\\USR\\SHARE\\DOC\\*.GZ'"}},
        HintCase{"AHostDirectoryOfTheSearch", "vflag", {"@/usr/bin"}, "C=@", 1,
                 {"ERROR: Invalid character '/' in path or file name.", "      @/usr/bin",
                  "       Linux path: type it as 'C:\\USR\\BIN'"}},
        HintCase{"AHostDirectoryNoDriveHolds", "vfind", {"@/usr/share/doc/*.gz"}, "C=@/c", 1,
                 {"ERROR: Invalid character '/' in path or file name.",
                  "       @/usr/share/doc is on no drive: VDRIVES='C=@/c;D=@/usr/share/doc' would cover it."}},
        // Through /usr, so that its first letter is no switch.
        HintCase{"AHostDirectoryForVdirrun", "vdirrun", {"/usr/..@/usr/bin"}, "C=@", 1,
                 {"ERROR: Invalid command line option", "       ^/usr/..@/usr/bin", "       Linux path: type it as 'C:\\USR\\BIN'"}},
        HintCase{"ASwitchAfterTheMask", "vfind", {"*.GZ", "/usr/..@/usr/bin"}, "C=@", 1,
                 {"ERROR: Invalid command line option", "       ^/usr/..@/usr/bin", "       Linux path: type it as 'C:\\USR\\BIN'"}},
        HintCase{"AColonInAHostPath", "vfind", {"@/usr/x:y/*.gz"}, "C=@", 1,
                 {"ERROR: Invalid Drive Reference.", "       Linux path: type it as 'C:\\USR\\X:Y\\*.GZ'"}},
        // A host path that is a valid switch stays that switch, and says so.
        HintCase{"AHostPathReadAsASwitch", "vdirrun", {"@/media/usb"}, "C=@", 0,
                 {"WARNING: @/media/usb was read as the switch /#.",
                  "       Linux path: type it as 'C:\\MEDIA\\USB'",
                  "Total number of directories searched:          1"}},
        // Switches and texts that are no host paths get no hint.
        HintCase{"ASwitch", "vfind", {"*.GZ", "/K"}, "C=@", 1, {"ERROR: Invalid command line option", "       K"}},
        HintCase{"ADoubledSlash", "vfind", {"*.GZ", "//P"}, "C=@", 1, {"ERROR: Invalid command line option", "       /P"}},
        HintCase{"ASwitchTypedIntoTheMask", "vfind", {"*.GZ/S"}, "C=@", 1,
                 {"ERROR: Invalid character '/' in path or file name.", "      *.GZ/S"}},
        HintCase{"AOneNamePathThatIsNotThere", "vdirrun", {"/nonexist"}, "C=@", 0,
                 {"Total number of directories searched:          1"}}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

// A one-name Linux path that starts like the report switch (`/run`) would
// have been a report file of that name in the current directory: it is
// refused before anything is created, and a file of that name is untouched.
TEST(HostPathReadAsTheReportSwitch, IsRefusedAndEmptiesNoFile) {
  struct stat st;
  for (const char* path : {"/run", "/root"}) {
    if (lstat(path, &st) != 0) continue;
    vt_test::FixtureTree tree;
    const std::string name = std::string(path + 1);
    tree.TextFile("c/" + name, "KEEP ME\n");
    vt_test::RunOptions options;
    options.arguments = {"*.GZ", path};
    options.environment = {{"VDRIVES", "C=" + tree.Root()}};
    options.workingDirectory = tree.HostPath("c");
    const vt_test::RunResult result = vt_test::Run("vfind", options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("ERROR: Invalid command line option"), std::string::npos) << result.output;
    EXPECT_EQ(tree.Read("c/" + name), "KEEP ME\n");
    return;
  }
  GTEST_SKIP() << "neither /run nor /root exists here";
}

}  // namespace

namespace {

// A VDRIVES with a mistake in it is refused whole, with the entry that is
// wrong and how the setting is written; empty entries and letters beyond F
// are no mistake, nor is a directory that is not there (a drive that does
// not exist). "@" stands for the fixture's host root, the working directory.
struct DrivesCase {
  const char* name;
  std::string setting;
  std::string malformed;  // the entry the message names; empty when accepted
};

void PrintTo(const DrivesCase& row, std::ostream* out) { *out << row.name; }

class MalformedDrivesTest : public ::testing::TestWithParam<DrivesCase> {};

TEST_P(MalformedDrivesTest, IsRefusedWithTheWayItIsWritten) {
  const DrivesCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("a.x");
  const std::string root = tree.Root();
  vt_test::RunOptions options;
  options.arguments = {"*.X"};
  options.environment = {{"VDRIVES", Expanded(row.setting, root)}};
  options.workingDirectory = root;
  const vt_test::RunResult result = vt_test::Run("vfind", options);
  ASSERT_FALSE(result.timedOut);
  if (row.malformed.empty()) {
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(result.error, "");
    return;
  }
  std::string shown = Expanded(row.setting, root);
  while (!shown.empty() && (shown.back() == ';' || shown.back() == ' ')) shown.pop_back();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.error, "vfind: VDRIVES=" + shown + " is malformed (\"" + Expanded(row.malformed, root) +
                              "\" is not a drive letter, \"=\" and a host directory beginning with \"/\"); it is "
                              "written VDRIVES='C=/;D=/media/usb'\n");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MalformedDrivesTest,
    ::testing::Values(DrivesCase{"AWord", "garbage", "garbage"},
                      DrivesCase{"AWordAfterADrive", "C=@;garbage", "garbage"},
                      DrivesCase{"AColonForTheEqualsSign", "C:@", "C:@"},
                      DrivesCase{"ADigitForTheLetter", "1=@", "1=@"},
                      DrivesCase{"TwoLetters", "CD=@", "CD=@"},
                      DrivesCase{"ARelativeDirectory", "C=@;D=media", "D=media"},
                      DrivesCase{"NoDirectory", "C=@;D=", "D="},
                      DrivesCase{"BlanksAroundTheEqualsSign", "C = @", "C = @"},
                      DrivesCase{"EmptyEntries", "C=@;;", ""},
                      DrivesCase{"BlanksAroundEntriesAndALowerCaseLetter", " c=@ ; ", ""},
                      DrivesCase{"ADirectoryThatIsNotThere", "C=@;E=@/missing", ""},
                      DrivesCase{"ALetterBeyondF", "Z=@", ""}),
    [](const ::testing::TestParamInfo<DrivesCase>& info) { return std::string(info.param.name); });

}  // namespace
