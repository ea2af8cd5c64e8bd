// VREP on the terminal, where the walk's question stays on its row after the
// answer.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/screen.h"

namespace {

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// With /Q each replaced file's name stands alone on a line, not behind the
// question about its directory.
TEST(VrepScreenTest, WithQuestionsEachReplacedNameStandsOnALineOfItsOwn) {
  vt_test::FixtureTree tree;
  tree.TextFile("src/t.txt", "new").TextFile("r/w/t.txt", "old").TextFile("r/x/t.txt", "old");
  vt_test::ScreenSession session(vt_test::ProgramPath("vrep"), {"C:\\SRC\\T.TXT", "/Q"},
                                 {{"VDRIVES", "C=" + tree.Root()}}, tree.HostPath("r"));
  for (const char* directory : {"C:\\R", "C:\\R\\W", "C:\\R\\X"}) {
    ASSERT_TRUE(session.WaitFor(std::string("Continue execution in directory ") + directory + " or stop asking"))
        << session.Text();
    session.Type("y");
  }
  ASSERT_TRUE(session.WaitFor("Total Number of files replaced")) << session.Text();
  EXPECT_EQ(session.WaitForExit(), 0);
  int alone = 0;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = Trimmed(session.Row(row));
    if (text == "C:\\R\\W\\T.TXT" || text == "C:\\R\\X\\T.TXT") ++alone;
    EXPECT_EQ(text.find("?C:\\"), std::string::npos) << session.Text();
  }
  EXPECT_EQ(alone, 2) << session.Text();
  EXPECT_EQ(tree.Read("r/w/t.txt"), "new");
  EXPECT_EQ(tree.Read("r/x/t.txt"), "new");
}

}  // namespace
