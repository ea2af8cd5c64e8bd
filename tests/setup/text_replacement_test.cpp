// The platform's replacing text file, as SETUP uses it: nothing of the target
// changes before Commit, nothing is left beside it without one, and a link at
// the target is replaced, never written through.
#include "platform/file_system/text_replacement.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

using vt_test::HostNames;

TEST(TextReplacementTest, TheTargetChangesOnlyAtCommit) {
  vt_test::FixtureTree tree;
  tree.TextFile("vt/old.cfg", "OLD\n");
  dos::TextReplacement file;
  ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
  ASSERT_EQ(file.WriteLine("MONO=NO"), dos::kErrorNone);
  // The line has been accepted by now, yet the old text must still be read back, so the new text
  // has to wait somewhere other than in the target.
  EXPECT_EQ(tree.Read("vt/old.cfg"), "OLD\n");
  ASSERT_EQ(file.Commit(), dos::kErrorNone);
  // WriteLine was given a bare line, so the CR LF read back here is its own addition.
  EXPECT_EQ(tree.Read("vt/old.cfg"), "MONO=NO\r\n");
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"old.cfg"});
}

TEST(TextReplacementTest, BeginningAgainOrAbandoningLeavesNothingBeside) {
  vt_test::FixtureTree tree;
  tree.TextFile("vt/old.cfg", "OLD\n");
  {
    // The inner scope ends the object's life before the listing is read again, which puts its
    // destructor under test.
    dos::TextReplacement file;
    ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
    ASSERT_EQ(file.WriteLine("FIRST"), dos::kErrorNone);
    // A Begin over unfinished text has to drop whatever FIRST was written to, or that leftover
    // would show in the listing below.
    ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
    file.Abandon();
    EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"old.cfg"});
    ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
  }
  // Destroyed without Commit.
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"old.cfg"});
  EXPECT_EQ(tree.Read("vt/old.cfg"), "OLD\n");
}

TEST(TextReplacementTest, ALinkAtTheTargetIsReplacedAndItsTargetKept) {
  vt_test::FixtureTree tree;
  tree.TextFile("elsewhere/precious", "KEEP\n").Directory("vt").Link("vt/vtools.cfg", tree.HostPath("elsewhere/precious"));
  dos::TextReplacement file;
  ASSERT_EQ(file.Begin(tree.HostPath("vt/vtools.cfg")), dos::kErrorNone);
  ASSERT_EQ(file.WriteLine("MONO=NO"), dos::kErrorNone);
  ASSERT_EQ(file.Commit(), dos::kErrorNone);
  EXPECT_EQ(tree.Read("elsewhere/precious"), "KEEP\n");
  struct stat st;
  // lstat looks at the name itself. With stat a surviving link would pass too, since the file it
  // leads to is also a regular one.
  ASSERT_EQ(lstat(tree.HostPath("vt/vtools.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(tree.Read("vt/vtools.cfg"), "MONO=NO\r\n");
}

TEST(TextReplacementTest, ErrorsAreThoseOfCreatingTheFile) {
  vt_test::FixtureTree tree;
  tree.Directory("vt/sub");
  dos::TextReplacement file;
  // A missing directory gives path not found, a directory at the target gives access denied, and a
  // path ending in a slash, which names no file, gives path not found again. One object takes the
  // three calls in turn.
  EXPECT_EQ(file.Begin(tree.HostPath("none/x.cfg")), dos::kErrorPathNotFound);
  EXPECT_EQ(file.Begin(tree.HostPath("vt/sub")), dos::kErrorAccessDenied);
  EXPECT_EQ(file.Begin(tree.HostPath("vt") + "/"), dos::kErrorPathNotFound);
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"sub"});
}

// What another process may do to the target while SETUP asks its
// questions (between Begin and Commit), and what Commit then does: the
// decision is taken on the target as it is at Commit, nothing is written
// through a link, and what is refused stays exactly as that process left it.
struct TargetChange {
  const char* name;
  std::function<void(vt_test::FixtureTree&, const std::string&)> change;
  int commitError;
  const char* targetAfter;  // the text at the target afterwards ("" none to read)
};

// GoogleTest calls this to print a parameter, which keeps its messages to the row's name.
void PrintTo(const TargetChange& row, std::ostream* out) { *out << row.name; }

class TargetChangedDuringQuestionsTest : public ::testing::TestWithParam<TargetChange> {};

// A rename needs write permission only on the directory, so it would succeed over a read-only file
// or a FIFO. The rows that expect access denied therefore demand that Commit looks at the target
// before it replaces it.
const TargetChange kTargetChanges[] = {
    {"MadeReadOnly", [](vt_test::FixtureTree&, const std::string& target) { chmod(target.c_str(), 0444); },
     dos::kErrorAccessDenied, "OLD\n"},
    {"SwappedForALink",
     [](vt_test::FixtureTree& tree, const std::string& target) {
       // symlink fails where the name already exists, so the old file has to go first.
       std::remove(target.c_str());
       symlink(tree.HostPath("elsewhere/precious").c_str(), target.c_str());
     },
     dos::kErrorNone, "MONO=NO\r\n"},
    {"SwappedForAReadOnlyFile",
     [](vt_test::FixtureTree& tree, const std::string& target) {
       tree.TextFile("vt/other", "OTHER\n");
       chmod(tree.HostPath("vt/other").c_str(), 0444);
       // The rename puts a different inode at the target and uses up the name vt/other, so the
       // final listing still holds one name.
       rename(tree.HostPath("vt/other").c_str(), target.c_str());
     },
     dos::kErrorAccessDenied, "OTHER\n"},
    {"SwappedForADirectory",
     [](vt_test::FixtureTree&, const std::string& target) {
       std::remove(target.c_str());
       mkdir(target.c_str(), 0755);
     },
     dos::kErrorAccessDenied, ""},
    {"SwappedForAFifo",
     [](vt_test::FixtureTree&, const std::string& target) {
       std::remove(target.c_str());
       mkfifo(target.c_str(), 0644);
     },
     dos::kErrorAccessDenied, ""},
    {"HardLinkedElsewhere",
     [](vt_test::FixtureTree& tree, const std::string& target) {
       // This is a second name for the same inode. Commit has to put a new file at the target,
       // since writing into the old one would change the text under both names.
       link(target.c_str(), tree.HostPath("elsewhere/second").c_str());
     },
     dos::kErrorNone, "MONO=NO\r\n"},
};

TEST_P(TargetChangedDuringQuestionsTest, CommitDecidesOnTheTargetAsItIsThen) {
  const TargetChange& row = GetParam();
  vt_test::FixtureTree tree;
  tree.TextFile("vt/vtools.cfg", "OLD\n").TextFile("elsewhere/precious", "KEEP\n");
  const std::string target = tree.HostPath("vt/vtools.cfg");
  dos::TextReplacement file;
  ASSERT_EQ(file.Begin(target), dos::kErrorNone);
  ASSERT_EQ(file.WriteLine("MONO=NO"), dos::kErrorNone);
  row.change(tree, target);
  struct stat before {};
  // Taken after the change, so a refused Commit is measured against what the row left, not against
  // the first file.
  ASSERT_EQ(lstat(target.c_str(), &before), 0);
  EXPECT_EQ(file.Commit(), row.commitError);
  EXPECT_EQ(tree.Read("elsewhere/precious"), "KEEP\n");
  struct stat after {};
  ASSERT_EQ(lstat(target.c_str(), &after), 0);
  if (row.commitError != dos::kErrorNone) {
    // The same inode and mode show that the refused target was neither replaced nor given other
    // permissions.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  } else {
    EXPECT_TRUE(S_ISREG(after.st_mode));
  }
  // The directory and FIFO rows have an empty text and are not read: opening a FIFO for reading
  // would block until a writer came.
  if (*row.targetAfter != '\0') {
    EXPECT_EQ(tree.Read("vt/vtools.cfg"), row.targetAfter);
  }
  // A second name of the old file keeps the old text.
  if (access(tree.HostPath("elsewhere/second").c_str(), F_OK) == 0) {
    EXPECT_EQ(tree.Read("elsewhere/second"), "OLD\n");
  }
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"vtools.cfg"});
}

INSTANTIATE_TEST_SUITE_P(SetupQuestions, TargetChangedDuringQuestionsTest, ::testing::ValuesIn(kTargetChanges),
                         [](const ::testing::TestParamInfo<TargetChange>& info) { return info.param.name; });

}  // namespace
