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

struct ProgramEnded {
  int exitCode;
};

class LibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    driveC_.Directory("WORK").Directory("DOS/UTIL").Directory("TEMP");
    driveD_.Directory("SUB");
    std::string drives = "C=" + driveC_.Root() + ";D=" + driveD_.Root();
    setenv("VDRIVES", drives.c_str(), 1);
    std::filesystem::current_path(driveC_.HostPath("WORK"));
    ASSERT_TRUE(dos::InitializeDrives());
    dos::SetEndHook([](int exitCode) { throw ProgramEnded{exitCode}; });

    CloseReportFile();
    Settings = SettingsRecord{};
    ExcludeList = ExclusionList{};
    ReportPath.clear();
    ConfigFilePath.clear();
    LineCount = 0;
    UtilityId = 0;
    dos::ClearScreen();
  }

  void TearDown() override {
    CloseReportFile();
    dos::SetEndHook({});
    std::filesystem::current_path(previousDirectory_);
  }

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

  // Runs `action`, which must end the program through ErrorExit; gives the
  // exit code it ended with (-1 when it returned).
  template <typename Action>
  static int EndCodeOf(Action action) {
    try {
      action();
    } catch (const ProgramEnded& ended) {
      return ended.exitCode;
    }
    return -1;
  }

  vt_test::FixtureTree driveC_;
  vt_test::FixtureTree driveD_;

 private:
  std::filesystem::path previousDirectory_;
};
