// VDELBUT's decision of what to keep, against a table of masks and names and
// against a second reading of the rule over a million random 8.3 names, and
// over a million entries of random directories with case twins and names
// beyond ASCII, typed as a terminal sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system/names.h"
#include "platform/file_system/search.h"
#include "vdelbut/vdelbut.h"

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

// One piece of a host name or a typed mask, as a terminal sends it: ASCII,
// letters beyond it that code page 437 has in both cases (é É), one it
// lacks (€) and a byte that is not UTF-8 (a Latin-1 é).
std::string RandomPieces(std::mt19937& random, std::size_t minLength, std::size_t maxLength,
                         const std::vector<std::string>& pieces) {
  std::string text;
  const std::size_t length = minLength + random() % (maxLength - minLength + 1);
  for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
  return text;
}

// The name with some of its letters in the other case: ASCII, and é (C3 A9)
// and É (C3 89).
std::string FlipSomeCases(std::mt19937& random, std::string name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (random() % 2 != 0) continue;
    char& c = name[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    } else if (c == '\xc3' && i + 1 < name.size() && (name[i + 1] == '\xa9' || name[i + 1] == '\x89')) {
      name[i + 1] = name[i + 1] == '\xa9' ? '\x89' : '\xa9';
    }
  }
  return name;
}

// The plain name as the rule states it, worked out apart from the name table:
// the host name in code page 437, upper-cased as the DOS view upper-cases,
// where that is a valid 8.3 name.
std::string OwnShortForm(const std::string& hostName) {
  std::string converted;
  if (!dos::Utf8ToCp437(hostName, converted)) return "";
  converted = dos::Cp437UpperText(converted);
  return dos::IsValidShortName(converted) ? converted : "";
}

TEST(KeepsEntry, KeepsATwinAsItsOwnNameOverAMillionEntriesOfRandomDirectories) {
  std::mt19937 random(20261221);
  const std::vector<std::string> namePieces = {"a", "A", "b", "B", "1", "~", "\xc3\xa9", "\xc3\x89"};
  const std::vector<std::string> rarePieces = {"\xe2\x82\xac", "\xe9", "c"};
  const std::vector<std::string> maskPieces = {"a", "A", "B", "1", "~", "?", "?", "*", "\xc3\xa9", "\xc3\x89", "\xe9"};
  long entries = 0, wrong = 0, ownWrong = 0, searchWrong = 0, twins = 0, beyondAscii = 0, kept = 0, twinsKeptByOwn = 0;
  while (entries < 1000000) {
    std::vector<dos::HostEntry> directory;
    const std::size_t size = 1 + random() % 4;
    while (directory.size() < size) {
      std::string name = RandomPieces(random, 1, 3, namePieces);
      if (random() % 8 == 0) name += rarePieces[random() % rarePieces.size()];
      if (random() % 3 != 0) name += "." + RandomPieces(random, 1, 2, namePieces);
      // Often beside its case twin: the same name with other letters
      // upper-cased or lower-cased (é and É included).
      std::vector<std::string> names = {name};
      if (random() % 2 == 0) names.push_back(FlipSomeCases(random, name));
      for (const std::string& candidate : names) {
        bool repeated = false;
        for (const dos::HostEntry& e : directory) repeated = repeated || e.hostName == candidate;
        if (!repeated) directory.push_back({candidate, false, false});
      }
    }
    std::vector<std::string> twinPlainNames;
    const std::vector<std::string> dosNames = dos::MakeDosNames(directory, &twinPlainNames);
    for (std::size_t i = 0; i < directory.size(); ++i, ++entries) {
      // Typed, taken into code page 437 and upper-cased as the program takes
      // its argument.
      std::string typed;
      if (random() % 3 == 0) {
        // A name of the directory as the user might type it: in either case,
        // a letter or two perhaps a "?".
        typed = FlipSomeCases(random, directory[random() % directory.size()].hostName);
        for (char& c : typed)
          if (c != '.' && static_cast<unsigned char>(c) < 0x80 && random() % 6 == 0) c = '?';
      } else {
        typed = RandomPieces(random, 0, 4, maskPieces);
        if (random() % 4 != 0) typed += "." + RandomPieces(random, 0, 3, maskPieces);
      }
      const std::string mask = dos::Cp437UpperText(dos::TypedTextToCp437(typed));
      const std::string own = OwnShortForm(directory[i].hostName);
      const bool twin = !own.empty() && own != dosNames[i];
      twins += twin;
      const std::string& host = directory[i].hostName;
      beyondAscii += std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      if ((twinPlainNames[i] == (twin ? own : "")) == false && ++ownWrong <= 5)
        ADD_FAILURE() << "plain name of " << directory[i].hostName << ": " << twinPlainNames[i];
      const bool keptHere = KeepsEntry(mask, dosNames[i], twinPlainNames[i]);
      const bool expected =
          KeptBySecondReading(mask, dosNames[i]) || (!own.empty() && KeptBySecondReading(mask, own));
      if (keptHere != expected && ++wrong <= 5)
        ADD_FAILURE() << "mask " << mask << " entry " << directory[i].hostName << " shown " << dosNames[i];
      // The existence test and the listing use the search, which must keep
      // what the decision keeps.
      const std::size_t dot = mask.find('.');
      if (!mask.empty() && (dot == std::string::npos || mask.find('.', dot + 1) == std::string::npos)) {
        const bool searched =
            dos::MatchesMask(dosNames[i], mask) || (!twinPlainNames[i].empty() && dos::MatchesMask(twinPlainNames[i], mask));
        if (searched != keptHere && ++searchWrong <= 5)
          ADD_FAILURE() << "search: mask " << mask << " entry " << directory[i].hostName;
      }
      kept += keptHere;
      twinsKeptByOwn += twin && keptHere && !MatchMask(mask, dosNames[i]);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ownWrong, 0);
  EXPECT_EQ(searchWrong, 0);
  // Twins, names beyond ASCII and both answers occur often enough to mean
  // something, and twins are kept by their plain names.
  EXPECT_GT(twins, 50000);
  EXPECT_GT(beyondAscii, 100000);
  EXPECT_GT(twinsKeptByOwn, 20000);
  EXPECT_GT(kept, 30000);
  EXPECT_LT(kept, 970000);
}

}  // namespace
