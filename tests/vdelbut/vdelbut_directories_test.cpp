// VDELBUT's main run inside this process: whichever way the run ends after
// it has entered the directory, the drive that was current and the
// directories of both drives are what they were before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "tests/support/program_run.h"
#include "vdelbut/vdelbut.h"

namespace {

using RestoreCase = vt_test::ProgramCase;

class VdelbutDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(VdelbutDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  vt_test::ExpectBothDrivesPutBackAfterWorkInSub(VdelbutMain, "vdelbut", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VdelbutDirectoriesTest,
    ::testing::Values(RestoreCase{"Completed", {"c:\\sub\\*.txt", "/N"}, 0},
                      // The existence test's error changes back before it ends.
                      RestoreCase{"NothingMatches", {"c:\\sub\\*.bak", "/N"}, 1}),
    vt_test::ProgramCaseName);

}  // namespace
