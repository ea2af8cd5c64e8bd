// DOS error numbers of host failures, and the report of a failed checked
// operation.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/processes/process.h"

namespace {

struct ErrnoCase {
  int errnoValue;
  bool writing;
  bool directoryMissing;
  int dosError;
};

class ErrnoTable : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTable, GivesTheDosNumber) {
  const ErrnoCase& c = GetParam();
  EXPECT_EQ(dos::DosErrorFromErrno(c.errnoValue, c.writing, c.directoryMissing), c.dosError) << c.errnoValue;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoTable,
    ::testing::Values(ErrnoCase{ENOENT, false, false, 2}, ErrnoCase{ENOENT, false, true, 3},
                      ErrnoCase{ENOTDIR, false, false, 3}, ErrnoCase{ENAMETOOLONG, false, false, 3},
                      ErrnoCase{ELOOP, false, false, 3}, ErrnoCase{EMFILE, false, false, 4},
                      ErrnoCase{ENFILE, false, false, 4}, ErrnoCase{EACCES, false, false, 5},
                      ErrnoCase{EPERM, false, false, 5}, ErrnoCase{EISDIR, true, false, 5},
                      ErrnoCase{EBADF, false, false, 6}, ErrnoCase{ENOMEM, false, false, 8},
                      ErrnoCase{EXDEV, false, false, 17}, ErrnoCase{EROFS, true, false, 19},
                      ErrnoCase{ENXIO, false, false, 21}, ErrnoCase{ENODEV, false, false, 21},
                      ErrnoCase{EIO, true, false, 29}, ErrnoCase{EIO, false, false, 30},
                      ErrnoCase{EAGAIN, false, false, 32}, ErrnoCase{EEXIST, false, false, 80},
                      ErrnoCase{ENOSPC, true, false, 39}, ErrnoCase{EDQUOT, true, false, 39},
                      ErrnoCase{EINVAL, false, false, 31}, ErrnoCase{ENOTEMPTY, false, false, 31},
                      // A failure that gives no reason is never success.
                      ErrnoCase{0, true, false, 39}, ErrnoCase{0, false, false, 31}));

struct Ended {
  int code;
};

TEST(FailCheckedOperation, ReportsOnStandardErrorAndEndsWithTheNumber) {
  dos::SetEndHook([](int code) { throw Ended{code}; });
  ::testing::internal::CaptureStderr();
  int code = -1;
  try {
    dos::FailCheckedOperation(5, dos::operation::kCreating, "C:\\FOUND.TXT\r\b\a\t\x1b");
  } catch (const Ended& e) {
    code = e.code;
  }
  std::string error = ::testing::internal::GetCapturedStderr();
  dos::SetEndHook(nullptr);
  EXPECT_EQ(code, 5);
  // Control characters of the path are shown as the screen shows them.
  EXPECT_EQ(error, "Runtime error 5 creating C:\\FOUND.TXT♪◘•○←\n");
}

}  // namespace

namespace {

// No text on standard error acts on the terminal: control characters are
// shown as the screen shows them, line ends between copied lines kept.
TEST(StandardError, ControlCharactersOfMessagesAreShown) {
  ::testing::internal::CaptureStderr();
  dos::CopyToStandardError("a\rb\nc\x1b\n");
  dos::WriteErrorLine("x\ay");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a♪b\nc←\nx•y\n");
}

}  // namespace
