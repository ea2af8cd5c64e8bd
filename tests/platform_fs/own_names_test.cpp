// Own names: two host names are one name when DOS would take them for one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/file_system/own_names.h"
#include "platform/file_system/replace.h"
#include "tests/platform_fs/drive_fixture.h"

namespace {

// Checks the comparison key that OwnName makes from a host name, and a replacement that is tied to
// a host name. The table turns both names of a pair into keys and compares only whether the keys
// are equal, while the plain tests pin the exact text of some keys and what ShownOwnName makes of
// them. The last test works on a real directory tree, where a DOS alias alone does not settle
// which file is meant.
struct OwnNamePair {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  const char* first;
  const char* second;
  bool same;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OwnNamePair; without it a failing row is printed as raw bytes.
void PrintTo(const OwnNamePair& row, std::ostream* out) { *out << row.name; }

class OwnNameTable : public ::testing::TestWithParam<OwnNamePair> {};

TEST_P(OwnNameTable, ComparesAsDosComparesNames) {
  const OwnNamePair& row = GetParam();
  // Comparing the equality with the flag lets one check serve both kinds of row: two different
  // keys pass where same is false.
  EXPECT_EQ(dos::OwnName(row.first, false) == dos::OwnName(row.second, false), row.same)
      << dos::OwnName(row.first, false) << " / " << dos::OwnName(row.second, false);
}

// A hex escape takes in every hex digit after it, so "\x15" is kept as a literal apart from
// "5.txt" and "a.txt"; joined, they would be read as one longer escape.
INSTANTIATE_TEST_SUITE_P(
    Pairs, OwnNameTable,
    ::testing::Values(OwnNamePair{"CaseTwins", "readme.txt", "README.TXT", true},
                      OwnNamePair{"LongNamesInTwoCases", "Long file name.txt", "LONG FILE NAME.TXT", true},
                      OwnNamePair{"LongNamesThatShareAnAlias", "Long file name.txt", "Long file zzz.txt", false},
                      OwnNamePair{"AccentedLettersOfCodePage437", "caf\u00e9.txt", "CAF\u00c9.TXT", true},
                      // Neither is in code page 437: both show as CAF_.TXT.
                      OwnNamePair{"CharactersCodePage437Lacks", "caf\u2603.txt", "caf\u2605.txt", false},
                      OwnNamePair{"ALackedCharacterInTwoCasesAround", "caf\u2603.txt", "CAF\u2603.TXT", true},
                      OwnNamePair{"AnAccentBesideALackedCharacter", "caf\u00e9\u2603.txt", "CAF\u00c9\u2603.TXT", true},
                      OwnNamePair{"AShownUnderscoreIsNoLackedCharacter", "caf_.txt", "caf\u2603.txt", false},
                      OwnNamePair{"BytesThatAreNotUtf8", "caf\xe9.txt", "caf\xe8.txt", false},
                      OwnNamePair{"TrailingDots", "data.", "DATA", true},
                      OwnNamePair{"ADotInside", "data.x", "DATAX", false},
                      OwnNamePair{"AGlyphAndItsControlByte", "\u00a75.txt", "\x15" "5.txt", false},
                      OwnNamePair{"ASmileAndItsControlByte", "\u263a.txt", "\x01.txt", false},
                      OwnNamePair{"AHouseAndDel", "\u2302.txt", "\x7f.txt", false},
                      OwnNamePair{"ALineFeedGlyphAndALineFeed", "\u25d9.txt", "\n.txt", false},
                      OwnNamePair{"AGlyphInTwoCases", "\u00a7a.txt", "\u00a7A.TXT", true},
                      OwnNamePair{"AControlByteInTwoCases", "\x15" "a.txt", "\x15" "A.TXT", true}),
    [](const ::testing::TestParamInfo<OwnNamePair>& info) { return std::string(info.param.name); });

TEST(OwnNames, ANameThatNeedsNoAliasIsItsDosName) {
  EXPECT_EQ(dos::OwnName("readme.txt", false), "README.TXT");
  // The flag adds .EXE to a name without an extension; the next line gives the same name without
  // it.
  EXPECT_EQ(dos::OwnName("vfind", true), "VFIND.EXE");
  EXPECT_EQ(dos::OwnName("vfind", false), "VFIND");
  // é in code page 437, upper-cased.
  EXPECT_EQ(dos::OwnName("caf\u00e9.txt", false), "CAF\x90.TXT");
}

TEST(OwnNames, ANameCodePage437CannotHoldShowsItsLackedCharactersAsUnderscores) {
  const std::string own = dos::OwnName("caf\u2603.txt", false);
  // A POSIX file name cannot contain a slash, so a key marked this way cannot equal the plain key
  // of another file, such as that of caf_.txt.
  EXPECT_EQ(own.front(), '/');
  EXPECT_EQ(dos::ShownOwnName(own), "CAF_.TXT");
  EXPECT_EQ(dos::ShownOwnName("README.TXT"), "README.TXT");
}

// VREP found "Long file name.txt" as LONGFI~1.TXT; then "Long file
// aaaa.txt" was made beside it, which takes that alias. The replacement must
// not reach the new file.
class ReplaceByHostName : public vt_test::DriveTest {};

TEST_F(ReplaceByHostName, ADosNameThatNowStandsForAnotherFileIsNotReplaced) {
  tree.TextFile("source.txt", "new").TextFile("d/Long file aaaa.txt", "other").TextFile("d/Long file name.txt", "old");
  StartInTree();
  dos::ReplaceOptions options;
  // Ties the replacement to this host file, whichever alias the caller passes.
  options.hostName = "Long file name.txt";
  // LONGFI~1.TXT now leads to the aaaa file, which is not the host name asked for, so the call
  // fails and both files keep their text.
  EXPECT_EQ(dos::ReplaceWithCopy("C:\\SOURCE.TXT", "C:\\D\\LONGFI~1.TXT", options), dos::ReplaceResult::kCopyFailed);
  EXPECT_EQ(tree.Read("d/Long file aaaa.txt"), "other");
  EXPECT_EQ(tree.Read("d/Long file name.txt"), "old");
  // The same options succeed once the alias, now ~2, leads to the named file.
  EXPECT_EQ(dos::ReplaceWithCopy("C:\\SOURCE.TXT", "C:\\D\\LONGFI~2.TXT", options), dos::ReplaceResult::kReplaced);
  EXPECT_EQ(tree.Read("d/Long file name.txt"), "new");
}

}  // namespace
