// VDELBUT's decision of what to keep, against a table of masks and names and
// against a second reading of the rule over a million random 8.3 names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/search.h"

bool MatchMask(const std::string& mask, const std::string& name);

namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool kept;
};

const MaskCase kMaskCases[] = {
    {"*.COM", "A.COM", true},        {"*.COM", "B.EXE", false},      {"*.*", "C.TXT", true},
    {"*.*", "README", true},         {"*", "README", true},          {"*", "README.TXT", false},
    {"README", "README", true},      {"README", "README.TXT", false}, {"README.*", "README.TXT", true},
    {"README.*", "README", true},    {"A*B.TXT", "AXYZ.TXT", true},   {"A*B.TXT", "A.TXT", true},
    {"A*B.TXT", "B.TXT", false},     {"A*B.TXT", "AB.DOC", false},    {"?.TXT", "X.TXT", true},
    {"?.TXT", "XY.TXT", false},      {"????????.???", "ABCDEFGH.TXT", true}, {"*.", "README", true},
    {"*.", "README.T", false},       {".TXT", "X.TXT", false},        {"", "X.TXT", false},
    {"", "X", false},                {"X.T*", "X.TXT", true},         {"X.T*", "X.T", true},
    // A part longer than 8 or 3 is cut, as the directory search cuts it: the
    // file the mask names is kept.
    {"ABCDEFGHI.TXT", "ABCDEFGH.TXT", true}, {"ABCDEFGHIJ", "ABCDEFGH", true},
    {"ABC.TEXT", "ABC.TEX", true},   {"ABCDEFGHI.TXT", "ABCDEFGI.TXT", false},
    // Byte for byte: an alias is a name like any other, and case counts.
    {"LONGFI~1.TXT", "LONGFI~1.TXT", true}, {"LONGFI~1.TXT", "LONGFI~2.TXT", false},
    {"a.txt", "A.TXT", false},
};

TEST(MatchMask, KeepsWhatTheTableSays) {
  for (const MaskCase& row : kMaskCases) {
    EXPECT_EQ(MatchMask(row.mask, row.name), row.kept) << row.mask << " " << row.name;
  }
}

// The rule read a second way: the character that a padded, "*"-filled and
// cut part has at one place, worked out from the text alone.
char PlaceOfPart(std::string_view part, std::size_t place, bool isMask) {
  for (std::size_t i = 0; i < part.size() && i <= place; ++i) {
    if (isMask && part[i] == '*') return '?';
  }
  return place < part.size() ? part[place] : ' ';
}

bool KeptBySecondReading(std::string_view mask, std::string_view name) {
  const std::size_t maskDot = std::min(mask.find('.'), mask.size());
  const std::size_t nameDot = std::min(name.find('.'), name.size());
  const std::string_view maskParts[] = {mask.substr(0, maskDot), mask.substr(std::min(maskDot + 1, mask.size()))};
  const std::string_view nameParts[] = {name.substr(0, nameDot), name.substr(std::min(nameDot + 1, name.size()))};
  for (std::size_t place = 0; place < 11; ++place) {
    const int part = place < 8 ? 0 : 1;
    const std::size_t at = place < 8 ? place : place - 8;
    char m = PlaceOfPart(maskParts[part], at, true);
    if (m != '?' && m != PlaceOfPart(nameParts[part], at, false)) return false;
  }
  return true;
}

// Few letters, so that names and masks meet often.
std::string RandomText(std::mt19937& random, std::size_t maxLength, std::string_view alphabet) {
  std::string text(random() % (maxLength + 1), ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

TEST(MatchMask, AgreesWithASecondReadingOfTheRuleAndWithTheSearch) {
  std::mt19937 random(20261220);
  long disagreements = 0, searchDisagreements = 0, kept = 0;
  for (int i = 0; i < 1000000; ++i) {
    std::string name = RandomText(random, 7, "AB~1") + "AB"[i & 1];
    if (random() % 4 != 0) name += "." + RandomText(random, 2, "AB1") + "T";
    // Masks may be longer than 8.3, and hold "?" and "*" anywhere.
    std::string mask = RandomText(random, 10, "AB~1??*");
    if (random() % 5 != 0) mask += "." + RandomText(random, 5, "AB1T?*");
    if (random() % 50 == 0) mask += "." + RandomText(random, 2, "AT");
    const bool keptHere = MatchMask(mask, name);
    if (keptHere != KeptBySecondReading(mask, name)) {
      if (++disagreements <= 5) ADD_FAILURE() << "mask " << mask << " name " << name;
    }
    // Where the directory search answers (a non-empty mask with at most one
    // dot), the existence test and the deletion agree.
    const std::size_t dot = mask.find('.');
    if (!mask.empty() && (dot == std::string::npos || mask.find('.', dot + 1) == std::string::npos)) {
      if (keptHere != dos::MatchesMask(name, mask) && ++searchDisagreements <= 5)
        ADD_FAILURE() << "search: mask " << mask << " name " << name;
    }
    kept += keptHere;
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_EQ(searchDisagreements, 0);
  // Both answers occur often enough to mean something.
  EXPECT_GT(kept, 50000);
  EXPECT_LT(kept, 950000);
}

}  // namespace
