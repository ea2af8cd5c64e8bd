#pragma once
// What the library's tests share: a fixture tree mapped as drive C (and a
// second one as drive D) with C:\WORK current, the end of the program turned
// into an exception, and the library's state back at its start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/output.h"
#include "lib/settings.h"
#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"

using vt_test::EndCodeOf;
using vt_test::ProgramEnded;

class LibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driveC_.Directory("WORK").Directory("DOS/UTIL").Directory("TEMP");
    driveD_.Directory("SUB");
    ASSERT_TRUE(run_.MapDrives("C=" + driveC_.Root() + ";D=" + driveD_.Root(), driveC_.HostPath("WORK")));

    CloseReportFile();
    Settings = SettingsRecord{};
    ExcludeList = ExclusionList{};
    ReportPath.clear();
    ConfigFilePath.clear();
    UtilityId = 0;
    // Also takes up the screen's count of wrapped rows from earlier tests.
    PageControl(0);
    dos::ClearScreen();
  }

  void TearDown() override { CloseReportFile(); }

  // The 1-based row whose text begins with `text`, 0 when none does.
  static int RowStartingWith(const std::string& text) {
    for (int row = 1; row <= dos::kScreenRows; ++row) {
      if (dos::ScreenRowText(row).rfind(text, 0) == 0) return row;
    }
    return 0;
  }

  static std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  static std::string TrimmedRow(int row) { return Trimmed(dos::ScreenRowText(row)); }

  // Whether the row begins with exactly `text`, trailing blanks included.
  static bool RowBeginsWith(int row, const std::string& text) {
    return dos::ScreenRowText(row).compare(0, text.size(), text) == 0;
  }

  vt_test::FixtureTree driveC_;
  vt_test::FixtureTree driveD_;
  // Last, so that it puts the working directory back before the trees go.
  vt_test::InProcessRun run_;
};
