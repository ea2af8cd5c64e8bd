// Attribute bytes by DOS path: write bits for read-only, user.DOSATTRIB for
// hidden, system and archive, in the forms Wine and Samba keep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/file_system/attributes.h"
#include "platform/file_system/attributes_internal.h"
#include "platform/errors.h"
#include "platform/file_system/search.h"
#include "tests/platform_fs/drive_fixture.h"

namespace {

using vt_test::DriveTest;
// Sets and reads DOS attribute bytes by DOS path, then looks behind the calls at what the host
// file holds. The fixture makes one writable file and one directory and maps the tree as the
// current drive, or skips the test where user extended attributes cannot be written. Most expected
// values split the byte in two: read-only lives in the mode, the other settable bits in the stored
// text. The tables at the end give values straight to the decoder and encoder, with no file
// involved.
constexpr std::uint8_t R = dos::kAttributeReadOnly, H = dos::kAttributeHidden, S = dos::kAttributeSystem,
                       A = dos::kAttributeArchive, D = dos::kAttributeDirectory;

// A missing attribute, a missing file and a value longer than the buffer all give nullopt. A link
// is not followed, so what comes back belongs to the name itself.
std::optional<std::string> StoredValue(const std::string& path) {
  char buffer[256];
  ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

// A failed lstat gives 0, which no test expects as a mode, so a missing file shows up as a
// mismatch.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Attributes : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    tree.File("file.txt", 1, 0644).Directory("dir");
    // The probe goes on a file of mode 0644, since a user attribute needs write permission. A skip
    // here returns before the drive is mapped.
    if (setxattr(tree.HostPath("file.txt").c_str(), "user.vt_probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "no user extended attributes here";
    // Taken off again so that each test starts from a file that has no attributes of its own.
    removexattr(tree.HostPath("file.txt").c_str(), "user.vt_probe");
    StartInTree();
  }
};

TEST_F(Attributes, ANewFileShowsArchive) {
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("FILE.TXT", a), 0);
  EXPECT_EQ(a, A);
  ASSERT_EQ(dos::GetAttributes("DIR", a), 0);
  EXPECT_EQ(a, D);
  ASSERT_EQ(dos::GetAttributes("C:\\", a), 0);
  // The root has no name to look up in a parent directory, yet it must answer like any directory.
  EXPECT_EQ(a, D);
  EXPECT_EQ(dos::GetAttributes("NONE.TXT", a), dos::kErrorFileNotFound);
}

// What is set and what is read back are kept apart because bits the caller may not set are dropped
// on the way.
struct RoundTrip {
  std::uint8_t set;
  std::uint8_t read;
  std::optional<std::string> stored;  // nullopt: no attribute written
  unsigned mode;
};

class AttributeRoundTrip : public Attributes, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(AttributeRoundTrip, StoresAndReadsBack) {
  const RoundTrip& c = GetParam();
  // Giving write permission back goes by the umask, so the expected modes hold only with a known
  // one.
  umask(022);
  ASSERT_EQ(dos::SetAttributes("FILE.TXT", c.set), 0);
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("FILE.TXT", a), 0);
  EXPECT_EQ(a, c.read);
  EXPECT_EQ(StoredValue(tree.HostPath("file.txt")), c.stored);
  EXPECT_EQ(ModeOf(tree.HostPath("file.txt")), c.mode);
}

// A file without the attribute already reads as archive, so setting A stores nothing, while
// setting 0 must store "0x0" or archive would come back. In the fourth row the byte is 0x27: its
// read-only bit becomes mode 0444 and the remaining 0x26 is stored.
INSTANTIATE_TEST_SUITE_P(Table, AttributeRoundTrip,
                         ::testing::Values(RoundTrip{A, A, std::nullopt, 0644},  // nothing to change
                                           RoundTrip{H | A, H | A, "0x22", 0644},
                                           RoundTrip{0, 0, "0x0", 0644},
                                           RoundTrip{R | H | S | A, R | H | S | A, "0x26", 0444},
                                           RoundTrip{R | A, R | A, std::nullopt, 0444},
                                           // The directory and volume bits are not the caller's to set.
                                           RoundTrip{D | dos::kAttributeVolume | S, S, "0x4", 0644}));

TEST_F(Attributes, ClearingReadOnlyGivesWriteWhereThereIsReadLessTheUmask) {
  // Read for all three classes would give write 0222, of which umask 022 leaves 0200: 0444 becomes
  // 0644. Below, 0440 with umask 0 gains 0220 and becomes 0660, with others still shut out.
  tree.Mode("file.txt", 0444);
  umask(022);
  ASSERT_EQ(dos::SetAttributes("FILE.TXT", A), 0);
  EXPECT_EQ(ModeOf(tree.HostPath("file.txt")), 0644u);
  tree.Mode("file.txt", 0440);
  umask(0);
  ASSERT_EQ(dos::SetAttributes("FILE.TXT", A), 0);
  EXPECT_EQ(ModeOf(tree.HostPath("file.txt")), 0660u);
  // The umask belongs to the whole process and would carry over into later tests.
  umask(022);
}

TEST_F(Attributes, ReadOnlyFileTakesHiddenToo) {
  // Without write permission an ordinary user cannot set a user attribute, so the hidden bit has
  // to be stored in spite of the mode, and the mode must still end at 0444.
  tree.Mode("file.txt", 0444);
  ASSERT_EQ(dos::SetAttributes("FILE.TXT", R | H), 0);
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("FILE.TXT", a), 0);
  EXPECT_EQ(a, R | H);
  EXPECT_EQ(ModeOf(tree.HostPath("file.txt")), 0444u);
}

TEST_F(Attributes, DirectoriesAreNeverReadOnly) {
  // The call succeeds and keeps the hidden bit. Read-only is dropped without an error, so the
  // directory's mode stays as it was.
  ASSERT_EQ(dos::SetAttributes("DIR", R | H), 0);
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("DIR", a), 0);
  EXPECT_EQ(a, D | H);
  EXPECT_EQ(ModeOf(tree.HostPath("dir")), 0755u);
}

TEST_F(Attributes, DotNamesAreAlwaysHidden) {
  tree.File(".profile");
  // Archive alone is asked for, but the leading dot of the host name brings hidden back on
  // reading.
  ASSERT_EQ(dos::SetAttributes("PROFIL~1", A), 0);
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("PROFIL~1", a), 0);
  EXPECT_EQ(a, H | A);
}

TEST_F(Attributes, NothingIsWrittenThroughALink) {
  tree.Link("link.txt", "file.txt");
  // Setting reports success although neither the target's mode nor its stored value changes.
  ASSERT_EQ(dos::SetAttributes("LINK.TXT", R | H | S), 0);
  EXPECT_EQ(StoredValue(tree.HostPath("file.txt")), std::nullopt);
  EXPECT_EQ(ModeOf(tree.HostPath("file.txt")), 0644u);
  // The link shows its target's bits.
  tree.DosAttributes("file.txt", S);
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("LINK.TXT", a), 0);
  EXPECT_EQ(a, S);
}

// The search and the lookup by name must give the same byte for a file whose bits come from both
// sources, mode and stored value.
TEST_F(Attributes, SearchAndGetAgree) {
  tree.File("x.dat", 1, 0444).DosAttributes("x.dat", H | A);
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("X.DAT"), 0);
  std::uint8_t a = 0;
  ASSERT_EQ(dos::GetAttributes("X.DAT", a), 0);
  EXPECT_EQ(search.Attributes(), a);
  EXPECT_EQ(a, R | H | A);
}

// The read-ahead's workers on a drive far away read an entry's attribute
// through an O_PATH descriptor of it, which answers no call on itself: the
// bits must be those read by name, stored ones included.
TEST_F(Attributes, ReadThroughAHeldEntryAsByName) {
  tree.File("hidden.txt").DosAttributes("hidden.txt", H | S).File("plain.txt").File("ro.txt", 1, 0444);
  tree.File(".dotted").Directory("hid").DosAttributes("hid", H).Link("link.txt", "hidden.txt");
  const int dir = open(tree.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (const char* name : {"hidden.txt", "plain.txt", "ro.txt", ".dotted", "hid"}) {
    // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, which the link case further
    // down relies on.
    const int held = openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(held, 0) << name;
    struct stat st;
    ASSERT_EQ(fstat(held, &st), 0) << name;
    std::uint8_t a = 0;
    EXPECT_TRUE(dos::AttributesOfHeld(held, name, st, a)) << name;
    // The answer by name is the reference, so the loop needs no expected values of its own.
    EXPECT_EQ(a, dos::AttributesAt(dir, name, st, false)) << name;
    close(held);
  }
  // A link is read by name: nothing is followed through the descriptor.
  const int link = openat(dir, "link.txt", O_PATH | O_NOFOLLOW | O_CLOEXEC);
  ASSERT_GE(link, 0);
  struct stat st;
  ASSERT_EQ(fstat(link, &st), 0);
  std::uint8_t a = 0;
  // False tells the caller to ask by name instead; it is not an attribute value.
  EXPECT_FALSE(dos::AttributesOfHeld(link, "link.txt", st, a));
  close(link);
  close(dir);
}

// nullopt stands for a value that is not understood, as distinct from 0, which is a valid value
// with no bits set.
struct DecodeCase {
  std::string value;
  std::optional<std::uint8_t> bits;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, StoredForms) { EXPECT_EQ(dos::DecodeDosAttrib(GetParam().value), GetParam().bits); }

// These values contain NUL bytes, so the table builds its strings with explicit lengths; from the
// bare pointer a string would stop at the first NUL.
const char kSamba[] = "\x00\x00\x05\x00\x05\x00\x00\x00\x11\x00\x00\x00\x06\x00\x00\x00"
                      "\x00\x00\x00\x00\x00\x00\x00\x00";
const char kSambaV4[] = "\x00\x00\x04\x00\x04\x00\x00\x00\x11\x00\x00\x00\x22\x00\x00\x00";
const char kSambaV3[] = "\x00\x00\x03\x00\x03\x00\x00\x00\x11\x00\x00\x00\x22\x00\x00\x00";

// Text needs the prefix and at least one hexadecimal digit, in either case, and may end in a NUL.
// Anything after the digits, as in "0x2g", rejects the whole value instead of giving the part
// before it. A binary value cut from 24 bytes to 12 is rejected too.
INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(DecodeCase{"0x22", 0x22}, DecodeCase{std::string("0x22\0", 5), 0x22}, DecodeCase{"0x0", 0},
                      DecodeCase{"0X26", 0x26}, DecodeCase{"0xA", 0x0A}, DecodeCase{std::string(kSamba, 24), 0x06},
                      DecodeCase{std::string(kSambaV4, 16), 0x22}, DecodeCase{std::string(kSambaV3, 16), std::nullopt},
                      DecodeCase{std::string(kSamba, 12), std::nullopt}, DecodeCase{"", std::nullopt},
                      DecodeCase{"0x", std::nullopt}, DecodeCase{"0x2g", std::nullopt}, DecodeCase{"22", std::nullopt},
                      DecodeCase{"hidden", std::nullopt}));

TEST(Encode, WineTextWithoutNul) {
  EXPECT_EQ(dos::EncodeDosAttrib(dos::kAttributeHidden | dos::kAttributeArchive), "0x22");
  EXPECT_EQ(dos::EncodeDosAttrib(0), "0x0");
  // All six low bits go in, but only hidden, system and archive (0x02 + 0x04 + 0x20) come out as
  // 0x26.
  EXPECT_EQ(dos::EncodeDosAttrib(0x3F), "0x26");
}

}  // namespace
