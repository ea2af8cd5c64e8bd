// The help page table: every page fills the help area exactly, and the
// parameter rules are those of the programs.
#include <gtest/gtest.h>

#include <string>

#include "help/help_pages.h"

namespace {

// Asks HelpPageRow for each row of the help area, as a drawing loop would. The loop skips two of
// the 18 rows from 5 to 22, which leaves the 16 counted at the end.
TEST(HelpPagesTest, EveryPageWritesSixteenRowsThatFitTheHelpArea) {
  ASSERT_FALSE(HelpPages().empty());
  for (const HelpPage& page : HelpPages()) {
    SCOPED_TRACE(std::string(page.entryName));
    int written = 0;
    for (int row = kHelpFirstRow; row <= kHelpLastRow; ++row) {
      std::string text = HelpPageRow(page, row);
      // These two rows come back as an empty string, not as blanks, so they overwrite nothing. A
      // blank row elsewhere on a page still has to carry its full width of blanks.
      if (row == 6 || row == 18) {
        EXPECT_TRUE(text.empty()) << row;
        continue;
      }
      ++written;
      // Every row covers the page before it, and stays inside the frame
      // (column 20 onwards, the frame at column 79).
      EXPECT_GE(text.size(), 58u) << row;
      // From column 20, 58 characters end at column 77 and 59 at column 78, the last one before
      // the frame.
      std::size_t limit = page.entryName == "VDUPS.EXE" ? 59 : 58;
      EXPECT_LE(text.size(), limit) << row << ": " << text;
      EXPECT_LE(kHelpColumn + static_cast<int>(text.size()) - 1, 78) << row;
    }
    EXPECT_EQ(written, 16);
    // The title row starts with 26 blanks, which puts the name at column 46.
    EXPECT_EQ(HelpPageRow(page, kHelpFirstRow).find_first_not_of(' '), 26u);
  }
}

TEST(HelpPagesTest, TheSwitchesHeadingGoesOnWithAllDrivesWhereThePageSaysSo) {
  const std::string heading = "           SWITCHES AVAILABLE :";
  // The heading is 31 characters and the /A part 27, together 58. A page without the /A part has
  // 27 blanks there, so that it still covers the row.
  struct Case {
    const char* name;
    std::string row19;
  } cases[] = {
      {"VFIND.EXE", heading + " /A : All subsequent drives"},
      {"VDUPS.EXE", heading + " /A : All subsequent drives"},
      {"VDELBUT.EXE", heading + std::string(27, ' ')},
      {"VFLAG.EXE", heading + std::string(27, ' ')},
      {"SETUP.EXE", std::string(58, ' ')},
      {"EXIT", std::string(58, ' ')},
  };
  for (const Case& c : cases) {
    const HelpPage* page = FindHelpPage(c.name);
    ASSERT_NE(page, nullptr) << c.name;
    EXPECT_EQ(HelpPageRow(*page, 19), c.row19) << c.name;
  }
  // The part starts at index 32, one past the heading: the blank between the two is not counted as
  // part of it.
  EXPECT_EQ(HelpRowAllDrivesPart(*FindHelpPage("VFIND.EXE")), heading.size() + 1);
  EXPECT_EQ(HelpRowAllDrivesPart(*FindHelpPage("VFLAG.EXE")), std::string::npos);
}

TEST(HelpPagesTest, NamesAreComparedExactly) {
  EXPECT_NE(FindHelpPage("VFIND.EXE"), nullptr);
  EXPECT_EQ(FindHelpPage("vfind.exe"), nullptr);
  EXPECT_EQ(FindHelpPage("VFIND"), nullptr);
  EXPECT_NE(FindHelpPage("README.EXE"), nullptr);
}

TEST(HelpPagesTest, ParameterRulesRefuseAnEmptyAnswerWhereAProgramNeedsOne) {
  struct Case {
    const char* name;
    bool allowed;
    const char* refusal;
  } cases[] = {
      {"VDIRRUN.EXE", true, nullptr},
      {"VDUPS.EXE", true, nullptr},
      {"README.EXE", true, nullptr},
      {"SETUP.EXE", true, nullptr},
      {"VFIND.EXE", false, "  ERROR: Filename Required  "},
      {"VDEL.EXE", false, "  ERROR: Filename Required  "},
      {"VREP.EXE", false, "  ERROR: Filename Required  "},
      {"VDELBUT.EXE", false, "  ERROR: Filename Required  "},
      {"VFLAG.EXE", false, "  ERROR: Filename Required  "},
      {"VRD.EXE", false, "  ERROR: Path Required  "},
      {"VSEP.EXE", false, "  ERROR: Size Required  "},
      {"VGLOBAL.EXE", false, nullptr},
      {"OTHER.EXE", false, nullptr},
  };
  for (const Case& c : cases) {
    ParameterRule rule = ParameterRuleOf(c.name);
    EXPECT_EQ(rule.emptyAllowed, c.allowed) << c.name;
    // A null refusal is a result of its own: VGLOBAL refuses an empty answer without a message,
    // and so does a name such as OTHER.EXE. The texts are compared when both sides have one.
    EXPECT_EQ(rule.refusal == nullptr, c.refusal == nullptr) << c.name;
    if (rule.refusal != nullptr && c.refusal != nullptr) {
      EXPECT_STREQ(rule.refusal, c.refusal) << c.name;
    }
  }
}

}  // namespace
