// VFLAG run as a user runs it, with the mode bits and the bytes of
// user.DOSATTRIB checked on disk after each request.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system/attributes.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

using vt_test::HasLine;
using vt_test::Lines;
using vt_test::Total;

using vt_test::Environment;
// One refused entry is enough for this status even when other entries in the run were changed; a
// run rejected for its arguments ends with it too.
constexpr int kErrorExitCode = 1;
// The trailing space lets a test append the six letters directly. Those letters are the attributes
// that were asked for, while the entry's own line shows what it really has.
const std::string kWarning = "WARNING: Attribute change refused, requested: ";

// Each listed entry as "NAME LETTERS"; the letters begin in column 23 on the
// screen and at position 24 in the report.
constexpr std::size_t kScreenLetters = 22, kReportLetters = 23;
// An entry is recognised by its layout alone: four spaces, then a name at once, then six letters
// at a fixed offset. The totals are indented by two spaces and the detail lines of errors by more
// than four, so neither is taken for an entry.
std::vector<std::string> Listed(const std::string& output, std::size_t letters = kScreenLetters) {
  std::vector<std::string> listed;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("    ", 0) != 0 || line.size() < letters + 6 || line[4] == ' ') continue;
    // The name runs from position 4 to the next space, so its padding is dropped: "    A.TXT" with
    // "R----A" further on becomes "A.TXT R----A".
    listed.push_back(line.substr(4, line.find(' ', 4) - 4) + " " + line.substr(letters, 6));
  }
  return listed;
}

// The l form of the call reads the entry itself, not what a link points to. Any failure gives
// nullopt: no such attribute, no such file, no support for attributes, or a value longer than the
// buffer. An attribute that exists but is empty gives an empty string instead.
std::optional<std::string> StoredValue(const std::string& path) {
  char buffer[256];
  ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  // The length is passed because Samba's form contains zero bytes, at which a plain C string would
  // end.
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Flag 0 creates the attribute or replaces it, and no terminating zero is stored. A failed ASSERT
// leaves only this helper; the calling test is marked as failed but goes on.
void Store(const std::string& path, const std::string& value) {
  ASSERT_EQ(lsetxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << path;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. An entry that
// cannot be examined gives 0, the same as one with no permissions at all.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Support depends on the file system that holds the tree, so it is tried out on a real file there.
// Tests that expect stored bytes call this first and skip themselves when the answer is no.
bool HaveUserAttributes(const vt_test::FixtureTree& tree) {
  const std::string probe = tree.HostPath("probe");
  vt_test::FixtureTree& writable = const_cast<vt_test::FixtureTree&>(tree);
  writable.File("probe");
  bool ok = setxattr(probe.c_str(), "user.vt_probe", "1", 1, 0) == 0;
  // The probe has to be gone before VFLAG runs, or a mask such as "*.*" would list and count it.
  unlink(probe.c_str());
  return ok;
}

// Samba's binary form of hidden and system, as smbclient left it.
std::string SambaHiddenSystem() {
  const unsigned char bytes[] = {0, 0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The run under umask 002, so that clearing read-only shows which write
// bits it gives.
vt_test::RunResult RunVflag(const std::string& drives, const std::string& workingDirectory,
                            std::vector<std::string> arguments) {
  // The mask belongs to the whole process and is inherited by programs it starts, so the old one
  // is put back after the run. With 002, clearing read-only on a 0444 file adds 0222 without 0002,
  // that is 0220, and gives 0664.
  mode_t saved = umask(002);
  vt_test::RunResult result = vt_test::RunOnDrives("vflag", drives, workingDirectory, std::move(arguments));
  umask(saved);
  return result;
}

// One row is one file before and after one run. Read-only is held in the mode bits; hidden, system
// and archive are held in the stored value, so each row checks both places as well as the letters.
struct RequestCase {
  const char* name;
  std::vector<std::string> requests;
  unsigned modeBefore;
  // nullopt means that the file has no attribute at all. Such a file is listed with A, as the
  // ListOnly row shows, which differs from a stored "0x0".
  std::optional<std::string> storedBefore;
  unsigned modeAfter;
  std::optional<std::string> storedAfter;  // the bytes on disk afterwards
  const char* letters;                     // as listed
};

// GoogleTest finds this function by argument type and prints the row's name in its messages;
// without it, it would print the raw bytes of the struct.
void PrintTo(const RequestCase& row, std::ostream* out) { *out << row.name; }

class VflagRequestTest : public ::testing::TestWithParam<RequestCase> {};

// Drive C: holds one file that matches the mask and one that does not, and the report goes to D:,
// outside the listed tree. The result is then compared in four places: mode, stored bytes, screen
// and report.
TEST_P(VflagRequestTest, SetsWhatIsAskedAndWritesOnlyWhatChanges) {
  const RequestCase& row = GetParam();
  vt_test::FixtureTree tree, out;
  if (!HaveUserAttributes(tree)) GTEST_SKIP() << "no user extended attributes here";
  // The sizes differ so that the totals tell the files apart: 12 bytes means autoexec.bat alone,
  // 13 would mean that other.txt was counted as well.
  tree.File("autoexec.bat", 12, 0644).File("other.txt", 1, 0644);
  if (row.storedBefore) Store(tree.HostPath("autoexec.bat"), *row.storedBefore);
  // The mode is set after the attribute is stored, because a row may begin with 0444, and an owner
  // who is not root may not write a user attribute to a file without write permission.
  ASSERT_EQ(chmod(tree.HostPath("autoexec.bat").c_str(), row.modeBefore), 0);
  struct stat before;
  // Taken after Store and chmod, since both move the inode's change time; VFLAG's run is the only
  // thing left that could move it.
  ASSERT_EQ(lstat(tree.HostPath("autoexec.bat").c_str(), &before), 0);

  std::vector<std::string> arguments = {"*.BAT", "/R=D:\\REPORT.TXT"};
  arguments.insert(arguments.end(), row.requests.begin(), row.requests.end());
  vt_test::RunResult result = RunVflag("C=" + tree.Root() + ";D=" + out.Root(), tree.Root(), arguments);
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;

  EXPECT_EQ(ModeOf(tree.HostPath("autoexec.bat")), row.modeAfter);
  EXPECT_EQ(StoredValue(tree.HostPath("autoexec.bat")), row.storedAfter);
  const std::vector<std::string> expected = {std::string("AUTOEXEC.BAT ") + row.letters};
  EXPECT_EQ(Listed(result.output), expected) << result.output;
  EXPECT_EQ(Listed(out.Read("report.txt"), kReportLetters), expected) << out.Read("report.txt");
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
  for (const std::string& text : {result.output, out.Read("report.txt")}) {
    EXPECT_TRUE(HasLine(text, "Total number of matching files:                1")) << text;
    EXPECT_TRUE(HasLine(text, "  occupying a total, in bytes, of:            12")) << text;
  }
  // A file that does not match is not touched.
  EXPECT_EQ(StoredValue(tree.HostPath("other.txt")), std::nullopt);
  EXPECT_EQ(ModeOf(tree.HostPath("other.txt")), 0644u);
  // An entry whose attributes did not change keeps its inode's change time.
  if (row.modeAfter == row.modeBefore && row.storedAfter == row.storedBefore) {
    // Writing the same mode or the same value again would leave everything compared so far equal.
    // The change time is what gives such a needless write away, so both its seconds and its
    // nanoseconds are compared.
    struct stat after;
    ASSERT_EQ(lstat(tree.HostPath("autoexec.bat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  }
}

// In the stored value hidden is 0x2, system 0x4 and archive 0x20. ReadOnlyNotHidden starts with
// 0x22 and 0644: -H leaves 0x20, +R takes the write bits and leaves 0444, and the letters are
// R----A. ClearArchive has to store "0x0", because a file without the attribute would show A
// again.
INSTANTIATE_TEST_SUITE_P(
    Requests, VflagRequestTest,
    ::testing::Values(
        RequestCase{"ListOnly", {}, 0644, std::nullopt, 0644, std::nullopt, "-----A"},
        RequestCase{"ReadOnlyNotHidden", {"+R", "-H"}, 0644, "0x22", 0444, "0x20", "R----A"},
        RequestCase{"HiddenThenNotHidden", {"+H", "-H"}, 0644, "0x22", 0644, "0x20", "-----A"},
        RequestCase{"HiddenOnAFreshFile", {"+H"}, 0644, std::nullopt, 0644, "0x22", "-H---A"},
        RequestCase{"SystemOnAndOff", {"+S", "-S"}, 0644, "0x24", 0644, "0x20", "-----A"},
        // Both requests of one attribute: it ends up cleared, whatever it was.
        RequestCase{"ReadOnlyOnAndOffOfAWritableFile", {"+R", "-R"}, 0644, std::nullopt, 0644, std::nullopt, "-----A"},
        RequestCase{"ReadOnlyOnAndOffOfAReadOnlyFile", {"-R", "+R"}, 0444, "0x20", 0664, "0x20", "-----A"},
        RequestCase{"ArchiveOnAndOff", {"+A", "-A"}, 0644, std::nullopt, 0644, "0x0", "------"},
        RequestCase{"ArchiveOnAndOffOfAStoredArchive", {"-A", "+A"}, 0644, "0x22", 0644, "0x2", "-H----"},
        RequestCase{"SystemKeepsTheOthers", {"+S"}, 0644, "0x22", 0644, "0x26", "-HS--A"},
        RequestCase{"ClearArchive", {"-A"}, 0644, std::nullopt, 0644, "0x0", "------"},
        // Bits already as asked: nothing is written, a 0640 file stays 0640
        // under umask 002.
        RequestCase{"ArchiveAlreadyShown", {"+A"}, 0640, std::nullopt, 0640, std::nullopt, "-----A"},
        RequestCase{"ArchiveAlreadyStored", {"+A"}, 0640, "0x20", 0640, "0x20", "-----A"},
        RequestCase{"NotReadOnlyAlready", {"-R"}, 0640, std::nullopt, 0640, std::nullopt, "-----A"},
        // Clearing read-only gives write permission where there is read
        // permission, as the umask allows (Wine's rule).
        RequestCase{"ClearReadOnly", {"-R"}, 0444, "0x20", 0664, "0x20", "-----A"},
        RequestCase{"ReadOnlyKeepsTheAttribute", {"+R"}, 0600, "0x24", 0400, "0x24", "R-S--A"},
        // Samba's binary form is read; a change writes Wine's text form,
        // which both read; an unchanged write leaves Samba's bytes alone.
        RequestCase{"SambaFormChanged", {"+A"}, 0644, SambaHiddenSystem(), 0644, "0x26", "-HS--A"},
        RequestCase{"SambaFormUnchanged", {"+H", "+S"}, 0644, SambaHiddenSystem(), 0644, SambaHiddenSystem(),
                    "-HS---"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(Vflag, WhatItWritesIsWhatTheSambaAndWineReadersSee) {
  for (const char* text : {"0x26", "0x20", "0x0"}) {
    // The expected number is worked out here without the decoder: text + 2 steps over "0x", so
    // "0x26" is read as hexadecimal 26, which is 38.
    EXPECT_EQ(dos::DecodeDosAttrib(text), static_cast<std::uint8_t>(std::stoi(text + 2, nullptr, 16)));
  }
  // Hidden 2 plus system 4 makes 6, the same set that a row above expects to see as -HS---.
  EXPECT_EQ(dos::DecodeDosAttrib(SambaHiddenSystem()), 6);
}

// A directory keeps its attributes whatever the requests, and a link is
// listed and passed over: nothing is written through it.
// A case twin is changed like the name it shares with its twin, and a name
// beyond ASCII is changed when typed as the terminal sends it.
TEST(Vflag, ChangesBothCaseTwinsAndANameTypedBeyondAscii) {
  vt_test::FixtureTree tree;
  // Two pairs of names differ only in case, so the host's file system has to keep case apart for
  // all six files to exist.
  tree.File("readme.txt", 1, 0644).File("README.TXT", 1, 0644).File("Report.txt", 1, 0644);
  tree.File("report.TXT", 1, 0644).File("caf\xc3\xa9.txt", 1, 0644).File("other.txt", 1, 0644);
  // REPORT.TXT is spelled like neither file on disk, yet both Report.txt and report.TXT have to
  // change. Each name gets a run of its own.
  for (const char* typed : {"readme.txt", "REPORT.TXT", "caf\xc3\xa9.txt"}) {
    vt_test::RunResult result = RunVflag("C=" + tree.Root(), tree.Root(), {typed, "+R"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  }
  for (const char* name : {"readme.txt", "README.TXT", "Report.txt", "report.TXT", "caf\xc3\xa9.txt"})
    EXPECT_EQ(ModeOf(tree.HostPath(name)), 0444u) << name;
  EXPECT_EQ(ModeOf(tree.HostPath("other.txt")), 0644u);
  // Typed with the capital letter, the name still finds the file whose name has the small one, so
  // case is folded beyond ASCII too. The count of 1 shows that nothing else matched.
  vt_test::RunResult result = RunVflag("C=" + tree.Root(), tree.Root(), {"CAF\xc3\x89.TXT", "-R"});
  EXPECT_EQ(Total(result.output, "Total number of matching files:"), 1) << result.output;
  EXPECT_EQ(ModeOf(tree.HostPath("caf\xc3\xa9.txt")), 0664u);
}

TEST(Vflag, ADirectoryKeepsItsAttributesAndALinkIsPassedOver) {
  vt_test::FixtureTree tree, elsewhere;
  if (!HaveUserAttributes(tree)) GTEST_SKIP() << "no user extended attributes here";
  tree.Directory("sub.bat").File("plain.bat", 3, 0644);
  // The target lies in a tree of its own, where the mask cannot reach it: any change to it could
  // only have come through the link.
  elsewhere.File("target.txt", 4, 0644);
  tree.Link("link.bat", elsewhere.HostPath("target.txt"));
  // Read before the run and compared afterwards, so the test does not depend on the mode the
  // fixture gives a directory.
  const unsigned directoryMode = ModeOf(tree.HostPath("sub.bat"));
  vt_test::RunResult result = RunVflag("C=" + tree.Root(), tree.Root(), {"*.BAT", "+R", "+H"});
  const std::vector<std::string> expected = {"LINK.BAT -----A", "PLAIN.BAT RH---A", "SUB.BAT ----D-"};
  EXPECT_EQ(Listed(result.output), expected) << result.output;
  EXPECT_EQ(ModeOf(tree.HostPath("sub.bat")), directoryMode);
  EXPECT_EQ(StoredValue(tree.HostPath("sub.bat")), std::nullopt);
  EXPECT_EQ(ModeOf(elsewhere.HostPath("target.txt")), 0644u);
  EXPECT_EQ(StoredValue(elsewhere.HostPath("target.txt")), std::nullopt);
  // The file had no stored value and counts as archive, 0x20; +H adds 0x2. Read-only is not part
  // of the value.
  EXPECT_EQ(StoredValue(tree.HostPath("plain.bat")), "0x22");
  // The link did not take the change: said so, and the run ends with 1.
  EXPECT_TRUE(HasLine(result.output, kWarning + "RH---A")) << result.output;
  EXPECT_EQ(result.exitCode, kErrorExitCode);
  EXPECT_EQ(Total(result.output, "Total number of matching files:"), 3);
  // plain.bat has 3 bytes and the link counts with the 4 of its target; the directory adds
  // nothing.
  EXPECT_EQ(Total(result.output, "  occupying a total, in bytes, of:"), 7);
}

// Below a drive's root a directory search also returns "." and "..": they
// are neither listed nor counted.
TEST(Vflag, InASubdirectoryOnlyItsEntriesAreListedAndCounted) {
  vt_test::FixtureTree tree;
  // Were top.txt counted, the total would be 112 instead of 5 + 7 = 12.
  tree.File("sub/a.txt", 5).File("sub/b.txt", 7).File("top.txt", 100);
  vt_test::RunResult result = RunVflag("C=" + tree.Root(), tree.Root(), {"SUB\\*.*", "+R"});
  EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
  const std::vector<std::string> expected = {"A.TXT R----A", "B.TXT R----A"};
  EXPECT_EQ(Listed(result.output), expected) << result.output;
  EXPECT_EQ(Total(result.output, "Total number of matching files:"), 2) << result.output;
  EXPECT_EQ(Total(result.output, "  occupying a total, in bytes, of:"), 12) << result.output;
  // Had the request been applied to "." the directory would have lost its write bits.
  EXPECT_EQ(ModeOf(tree.HostPath("sub")), 0755u);
  EXPECT_EQ(ModeOf(tree.HostPath("top.txt")), 0644u);
}

// Each refused change takes two rows, the entry and its warning; a page
// holds no more than the screen shows, so the first entry is still there
// when the first page stops.
TEST(Vflag, RefusalWarningsCountOnThePage) {
  vt_test::FixtureTree tree;
  // A name with a leading dot is hidden by that name, so -H is refused for each file: 30 entries
  // take 60 rows. Counting from 10 keeps every number at two digits, so .f10 sorts first.
  for (int i = 10; i < 40; ++i) tree.File(".f" + std::to_string(i), 1);
  vt_test::ScreenSession session(vt_test::ProgramPath("vflag"), {"*.*", "-H"}, {{"VDRIVES", "C=" + tree.Root()}},
                                 tree.Root());
  ASSERT_TRUE(session.WaitFor("Press 'N' for non-stop")) << session.Text();
  // If the page counted only the entries, their warnings would have pushed this first one off the
  // top before the prompt came.
  EXPECT_NE(session.Text().find("    F10~1 "), std::string::npos) << session.Text();
  EXPECT_NE(vt_test::RowStartingWith(session, kWarning), 0) << session.Text();
  // This ends the paging, so the rest of the run needs no more keys and can reach its exit.
  session.Type("n");
  EXPECT_EQ(session.WaitForExit(), kErrorExitCode) << session.Text();
}

TEST(Vflag, ASubdirectoryIsListedWithBlinkingLettersAndARefusalWarnedInLightRed) {
  vt_test::FixtureTree tree, config;
  tree.Directory("sub").File("file.txt", 5).File(".dot", 1);
  config.TextFile("vtools.cfg", "MONO=NO\r\n");
  const Environment environment = {{"VDRIVES", "C=" + tree.Root() + ";E=" + config.Root()},
                                   {"VTOOLS", config.HostPath("vtools.cfg")}};
  vt_test::ScreenSession session(vt_test::ProgramPath("vflag"), {"*.*", "-H"}, environment, tree.Root());
  ASSERT_TRUE(session.WaitFor("occupying a total")) << session.Text();
  const int subRow = vt_test::ExpectBlinkingLettersOfSub(session);
  ASSERT_NE(subRow, 0);
  // Screen columns count from 1, so 23 to 28 are the same six letters that Listed takes from
  // offset 22.
  for (int column = 23; column <= 28; ++column) {
    EXPECT_EQ(session.Cell(column, subRow).foreground, 14) << column;  // light cyan is ANSI 14
  }
  const int warningRow = vt_test::RowStartingWith(session, kWarning);
  ASSERT_NE(warningRow, 0) << session.Text();
  // The warning stands directly below its own entry. Only .dot can cause one here: file.txt is not
  // hidden to begin with, and a directory is left alone without a refusal.
  EXPECT_EQ(session.Row(warningRow - 1).substr(0, 12), "    DOT~1   ") << session.Text();
  // DOS gives red the value 4 and ANSI gives it 1; with 8 added for the light shade, 12 on DOS is
  // 9 here. In the same way light cyan, 11 on DOS, is the 14 above.
  EXPECT_EQ(session.Cell(1, warningRow).foreground, 9);  // DOS 12, light red
  EXPECT_EQ(session.WaitForExit(), kErrorExitCode);
}

// A refusal is shown: the line has the attributes the entry really has, a
// warning in colour 12 follows on the screen only, the run goes on and ends
// with 1.
TEST(Vflag, TheHiddenBitOfADotFileCannotBeCleared) {
  vt_test::FixtureTree tree, out;
  if (!HaveUserAttributes(tree)) GTEST_SKIP() << "no user extended attributes here";
  // z.txt is listed after the refused entry, which shows that the run did not stop there.
  tree.File(".profile", 1).File("z.txt", 1);
  vt_test::RunResult result =
      RunVflag("C=" + tree.Root() + ";D=" + out.Root(), tree.Root(), {"*.*", "-H", "/R=D:\\REPORT.TXT"});
  EXPECT_EQ(result.exitCode, kErrorExitCode) << result.output;
  const std::vector<std::string> expected = {"PROFIL~1 -H---A", "Z.TXT -----A"};
  EXPECT_EQ(Listed(result.output), expected) << result.output;
  // The request was -H---A without its H, so the warning says -----A while the entry's line keeps
  // the H.
  EXPECT_TRUE(HasLine(result.output, kWarning + "-----A")) << result.output;
  EXPECT_EQ(out.Read("report.txt").find("WARNING"), std::string::npos);
  EXPECT_EQ(Listed(out.Read("report.txt"), kReportLetters), expected);
  // Nothing was written for it: it shows hidden by its name alone.
  EXPECT_EQ(StoredValue(tree.HostPath(".profile")), std::nullopt);
}

TEST(Vflag, AFileSystemWithoutExtendedAttributesRefusesHiddenButNotReadOnly) {
  vt_test::FixtureTree tree;
  // The mount covers the tree's directory, so the files are made after it. It needs privileges,
  // and the test is skipped where they are lacking.
  if (mount("none", tree.Root().c_str(), "ramfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount a ramfs here";
  tree.File("a.txt", 1, 0644).File("b.txt", 1, 0644);
  vt_test::RunResult hidden = RunVflag("C=" + tree.Root(), tree.Root(), {"A.TXT", "+H"});
  vt_test::RunResult readOnly = RunVflag("C=" + tree.Root(), tree.Root(), {"B.TXT", "+R"});
  // Both modes are read while the file system is still mounted, because the files vanish with it.
  // Nothing between mount and umount may leave the test early, or the mount would stay behind; the
  // expectations therefore come last.
  const unsigned modeA = ModeOf(tree.HostPath("a.txt")), modeB = ModeOf(tree.HostPath("b.txt"));
  umount(tree.Root().c_str());
  EXPECT_EQ(hidden.exitCode, kErrorExitCode) << hidden.output;
  EXPECT_EQ(Listed(hidden.output), std::vector<std::string>{"A.TXT -----A"}) << hidden.output;
  EXPECT_TRUE(HasLine(hidden.output, kWarning + "-H---A")) << hidden.output;
  EXPECT_EQ(modeA, 0644u);
  EXPECT_EQ(readOnly.exitCode, 0) << readOnly.output;
  EXPECT_EQ(Listed(readOnly.output), std::vector<std::string>{"B.TXT R----A"}) << readOnly.output;
  // Read-only needs nothing but a change of mode, from 0644 to 0444, so it works where no
  // attribute can be stored.
  EXPECT_EQ(modeB, 0444u);
}

TEST(Vflag, AFileOfAnotherUserIsRefused) {
  vt_test::FixtureTree tree;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  tree.File("root.txt", 1, 0644).File("mine.txt", 1, 0644);
  // Only a file's owner or root may change its mode. With mine.txt given away and root.txt kept,
  // one run meets both a change that works and one that is refused.
  ASSERT_EQ(chown(tree.HostPath("mine.txt").c_str(), 65534, 65534), 0);
  // The other user must be able to enter and list the directory, whatever mode the fixture created
  // it with.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  vt_test::RunOptions options;
  // setpriv takes its own options first, then the program to start and that program's arguments.
  // This run does not go through RunVflag, so the drives and the working directory are set here.
  options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", vt_test::ProgramPath("vflag"), "*.TXT",
                       "+R"};
  options.environment = {{"VDRIVES", "C=" + tree.Root()}};
  options.workingDirectory = tree.Root();
  vt_test::RunResult result = vt_test::Run("/usr/bin/setpriv", options);
  // Without VFLAG's heading the program did not get to run as the other user, so the test is
  // skipped rather than failed.
  if (result.output.find("Attribute Setting") == std::string::npos) GTEST_SKIP() << result.error;
  EXPECT_EQ(result.exitCode, kErrorExitCode) << result.output << result.error;
  const std::vector<std::string> expected = {"MINE.TXT R----A", "ROOT.TXT -----A"};
  EXPECT_EQ(Listed(result.output), expected) << result.output;
  EXPECT_TRUE(HasLine(result.output, kWarning + "R----A")) << result.output;
  EXPECT_EQ(ModeOf(tree.HostPath("root.txt")), 0644u);
  EXPECT_EQ(ModeOf(tree.HostPath("mine.txt")), 0444u);
}

struct BadInputCase {
  const char* name;
  std::vector<std::string> arguments;
  // Lines the output has to hold: the error and, where there is one, the indented line that names
  // what was rejected, such as Q for +Q.
  std::vector<std::string> lines;
  int exitCode;
  long long matching;  // the totals' figure, -1 when no totals are shown
};

void PrintTo(const BadInputCase& row, std::ostream* out) { *out << row.name; }

class VflagBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(VflagBadInputTest, ReportsAndChangesNothing) {
  const BadInputCase& row = GetParam();
  vt_test::FixtureTree tree;
  tree.File("a.txt", 1, 0644).File("sub/b.txt", 1, 0644);
  // The run starts in sub, and each directory holds a .txt file. A wrong drive or a missing
  // directory that fell back to the current one would therefore change b.txt and be noticed.
  vt_test::RunResult result = RunVflag("C=" + tree.Root(), tree.HostPath("sub"), row.arguments);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error;
  for (const std::string& line : row.lines) EXPECT_TRUE(HasLine(result.output, line)) << line << "\n" << result.output;
  EXPECT_TRUE(Listed(result.output).empty()) << result.output;
  // Total gives -1 when the label is absent, so a run that was rejected (-1) is told apart from
  // one that searched and found nothing (0).
  EXPECT_EQ(Total(result.output, "Total number of matching files:"), row.matching) << result.output;
  for (const char* name : {"a.txt", "sub/b.txt"}) {
    EXPECT_EQ(ModeOf(tree.HostPath(name)), 0644u);
    EXPECT_EQ(StoredValue(tree.HostPath(name)), std::nullopt);
  }
}

// The rows with "*.TXT" would match B.TXT, so their error has to be found before any entry is
// changed. A search without a match is no error: it ends with 0 and shows a total of 0. "C:\" has
// no mask and matches nothing, although A.TXT lies in that root.
INSTANTIATE_TEST_SUITE_P(
    Errors, VflagBadInputTest,
    ::testing::Values(
        BadInputCase{"NoParameter", {}, {"ERROR: No File Name or File Mask Specified."}, kErrorExitCode, -1},
        BadInputCase{"SwitchInPlaceOfTheMask", {"/S"}, {"ERROR: Invalid character '/' in path or file name.", "      /S"},
                     kErrorExitCode, -1},
        BadInputCase{"InvalidDrive", {"G:*.TXT", "+R"}, {"ERROR: Invalid Drive Reference."}, kErrorExitCode, -1},
        BadInputCase{"InvalidAttribute", {"*.TXT", "+Q"}, {"ERROR: Invalid file attribute", "       Q"},
                     kErrorExitCode, -1},
        // The current directory, with B.TXT, must not be changed in the
        // missing one's place.
        BadInputCase{"MissingDirectory", {"C:\\NOPE\\*.TXT", "+R"},
                     {"ERROR: Attempt to change to invalid directory.", "       Directory:C:\\NOPE"}, kErrorExitCode, -1},
        BadInputCase{"NothingMatches", {"*.BAK", "+R"}, {}, 0, 0},
        BadInputCase{"EmptyMask", {"C:\\", "+R"}, {}, 0, 0}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

}  // namespace
