// VFLAG's main run inside this process: after the run, the drive that was
// current and the directories of both drives are what they were before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/fixture.h"
#include "tests/support/in_process.h"
#include "tests/support/program_run.h"
#include "vflag/vflag.h"

namespace {

using RestoreCase = vt_test::ProgramCase;

class VflagDirectoriesTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(VflagDirectoriesTest, PutsBackTheCurrentDriveAndBothDirectories) {
  vt_test::ExpectBothDrivesPutBackAfterWorkInSub(VflagMain, "vflag", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VflagDirectoriesTest,
    ::testing::Values(RestoreCase{"Completed", {"c:\\sub\\*.*", "+R"}, 0},
                      // Nothing matching is no error.
                      RestoreCase{"NothingMatches", {"c:\\sub\\*.bak", "+R"}, 0}),
    vt_test::ProgramCaseName);

}  // namespace
