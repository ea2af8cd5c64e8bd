// The platform's replacing text file, as SETUP uses it: nothing of the target
// changes before Commit, nothing is left beside it without one, and a link at
// the target is replaced, never written through.
#include "platform/file_system/text_replacement.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

using vt_test::HostNames;

// The target is read between WriteLine and Commit to show that the new text is held somewhere else
// until then. After Commit the old content is replaced whole, not appended to.
TEST(TextReplacementTest, TheTargetChangesOnlyAtCommit) {
  vt_test::FixtureTree tree;
  tree.TextFile("vt/old.cfg", "OLD\n");
  dos::TextReplacement file;
  ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
  ASSERT_EQ(file.WriteLine("MONO=NO"), dos::kErrorNone);
  EXPECT_EQ(tree.Read("vt/old.cfg"), "OLD\n");
  ASSERT_EQ(file.Commit(), dos::kErrorNone);
  // WriteLine was given no line end, so the CR LF comes from the class: 7 characters become 9
  // bytes.
  EXPECT_EQ(tree.Read("vt/old.cfg"), "MONO=NO\r\n");
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"old.cfg"});
}

TEST(TextReplacementTest, BeginningAgainOrAbandoningLeavesNothingBeside) {
  vt_test::FixtureTree tree;
  tree.TextFile("vt/old.cfg", "OLD\n");
  {
    dos::TextReplacement file;
    ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
    ASSERT_EQ(file.WriteLine("FIRST"), dos::kErrorNone);
    // A second Begin while the first still holds "FIRST" has to drop that pending text, or its
    // leftover would show in the listing after Abandon.
    ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
    file.Abandon();
    EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"old.cfg"});
    // Begun once more so that the destructor, at the end of the block, has something pending to
    // clean up.
    ASSERT_EQ(file.Begin(tree.HostPath("vt/old.cfg")), dos::kErrorNone);
  }
  // Destroyed without Commit.
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"old.cfg"});
  EXPECT_EQ(tree.Read("vt/old.cfg"), "OLD\n");
}

TEST(TextReplacementTest, ALinkAtTheTargetIsReplacedAndItsTargetKept) {
  vt_test::FixtureTree tree;
  // The link's target lies in another directory, so text written through the link would show up in
  // precious.
  tree.TextFile("elsewhere/precious", "KEEP\n").Directory("vt").Link("vt/vtools.cfg", tree.HostPath("elsewhere/precious"));
  dos::TextReplacement file;
  ASSERT_EQ(file.Begin(tree.HostPath("vt/vtools.cfg")), dos::kErrorNone);
  ASSERT_EQ(file.WriteLine("MONO=NO"), dos::kErrorNone);
  ASSERT_EQ(file.Commit(), dos::kErrorNone);
  EXPECT_EQ(tree.Read("elsewhere/precious"), "KEEP\n");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat(tree.HostPath("vt/vtools.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(tree.Read("vt/vtools.cfg"), "MONO=NO\r\n");
}

TEST(TextReplacementTest, ErrorsAreThoseOfCreatingTheFile) {
  vt_test::FixtureTree tree;
  tree.Directory("vt/sub");
  dos::TextReplacement file;
  EXPECT_EQ(file.Begin(tree.HostPath("none/x.cfg")), dos::kErrorPathNotFound);
  EXPECT_EQ(file.Begin(tree.HostPath("vt/sub")), dos::kErrorAccessDenied);
  // With the trailing slash no file name is left, which counts as a path not found although the
  // directory exists.
  EXPECT_EQ(file.Begin(tree.HostPath("vt") + "/"), dos::kErrorPathNotFound);
  EXPECT_EQ(HostNames(tree.HostPath("vt")), std::vector<std::string>{"sub"});
}

}  // namespace
