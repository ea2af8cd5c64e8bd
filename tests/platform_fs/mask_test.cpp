// DOS wildcard matching of 8.3 names.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system/search.h"

namespace {

struct MaskCase {
  std::string mask;
  std::string name;
  bool matches;
};

class Masks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Masks, Match) {
  EXPECT_EQ(dos::MatchesMask(GetParam().name, GetParam().mask), GetParam().matches)
      << GetParam().mask << " on " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Masks,
    ::testing::Values(
        MaskCase{"*.*", "README.TXT", true}, MaskCase{"*.*", "README", true}, MaskCase{"*.*", ".", true},
        MaskCase{"*.*", "..", true},
        // "*" and "*." find only names without an extension.
        MaskCase{"*", "README", true}, MaskCase{"*", "README.TXT", false}, MaskCase{"*.", "README", true},
        MaskCase{"*.", "README.TXT", false}, MaskCase{"*", "..", true},
        // "?" matches the padding blank too.
        MaskCase{"?.TXT", "X.TXT", true}, MaskCase{"?.TXT", "XY.TXT", false}, MaskCase{"??.TXT", "X.TXT", true},
        MaskCase{"*.T?", "A.T", true}, MaskCase{"*.T?", "A.TXT", false},
        // Characters after "*" are ignored.
        MaskCase{"A*Z.TXT", "ABC.TXT", true}, MaskCase{"*A.TXT", "B.TXT", true},
        // A part longer than its width is cut.
        MaskCase{"ABCDEFGHI.TXT", "ABCDEFGH.TXT", true}, MaskCase{"*.TEXT", "A.TEX", true},
        MaskCase{"readme.txt", "README.TXT", true}, MaskCase{"README.TXT", "README.TX", false},
        MaskCase{"*.BAK", "FILE.BAK", true}, MaskCase{"*.BAK", "FILE.BAT", false},
        MaskCase{"FILE?.*", "FILE.C", true}, MaskCase{"FILE?.*", "FILE12.C", false},
        // An empty mask, and one with two dots, find nothing.
        MaskCase{"", "README.TXT", false}, MaskCase{"*.*.*", "README.TXT", false}, MaskCase{"A.B.C", "A.B", false},
        MaskCase{".", "README", false}));

}  // namespace
