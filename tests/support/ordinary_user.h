#pragma once
// A user who is not root, for the tests where root's disregard of
// permissions would hide the fault: the program runs through setpriv as uid
// 65534, or the test is told why it cannot.
#include <string>
#include <vector>

#include "tests/support/runner.h"

namespace vt_test {

class AsOrdinaryUser {
 public:
  // `probe`: arguments with which the program lists the fixture's root and
  // shows its totals.
  AsOrdinaryUser(std::string program, std::vector<std::string> probe);
  // Runs the program on `root` mapped as drive C, in `workingDirectory`
  // (the root when empty).
  RunResult Run(const std::string& root, const std::vector<std::string>& arguments,
                const std::string& workingDirectory = "") const;
  // Empty when the program runs as the ordinary user and reaches the tree
  // (opened to other users for it); otherwise why not.
  std::string Unavailable(const std::string& root) const;

 private:
  std::string program_;
  std::vector<std::string> probe_;
  std::vector<std::string> prefix_;
};

// The same for a test that runs inside its test program: as root, the one
// test runs again in a copy of this program started through setpriv as uid
// 65534, and its outcome is this one's. Call at the start of the test:
//   if (vt_test::RanAsOrdinaryUser()) return;
// True when the copy ran it (a failure or skip of the copy is reported
// here); false when this process is no root and the test goes on in it.
bool RanAsOrdinaryUser();

}  // namespace vt_test
