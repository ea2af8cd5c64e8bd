#pragma once
// A fixture tree mapped as drive C: and made current, the process's drives
// and working directory set up afresh for each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_system/drives.h"
#include "tests/support/fixture.h"

namespace vt_test {

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    saved_ = cwd != nullptr ? cwd : "/";
    std::free(cwd);
  }
  void TearDown() override {
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
    unsetenv("VDRIVES");
  }
  // Maps `drives` (VDRIVES syntax) and starts in the host directory `cwd`.
  bool Start(const std::string& drives, const std::string& cwd) {
    setenv("VDRIVES", drives.c_str(), 1);
    if (chdir(cwd.c_str()) != 0) return false;
    return dos::InitializeDrives();
  }
  // The tree as drive C:, current at its root.
  void StartInTree() { ASSERT_TRUE(Start("C=" + tree.Root(), tree.Root())); }

  FixtureTree tree;

 private:
  std::string saved_;
};

}  // namespace vt_test
