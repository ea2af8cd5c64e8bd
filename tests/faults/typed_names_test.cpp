// One typed text names the same files in every program: a host name typed in
// full names that file before any 8.3 cut of the mask, and two host names
// that differ in a glyph and its control byte are two names, typed, listed,
// kept, changed, replaced and grouped apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/faults.h"
#include "tests/support/fixture.h"

namespace {

using faults::Contains;
using faults::HasLine;

struct TypedNameCase {
  const char* label;
  std::vector<std::string> files;  // host names in C:\W (and C:\SRC for VREP)
  std::string typed;               // after C:\W\ (C:\SRC\ for VREP)
  std::vector<std::string> named;  // the host names it names
  std::vector<std::string> shown;  // their DOS names, as VFIND lists them
  std::string vrepTakes;           // the source VREP takes; empty: none (a path is never cut,
                                   // and long case twins are no one file)
};

void PrintTo(const TypedNameCase& c, std::ostream* os) { *os << c.label; }

class TypedNames : public ::testing::TestWithParam<TypedNameCase> {
 protected:
  TypedNames() {
    for (const std::string& file : GetParam().files) tree_.TextFile("w/" + file, "OLD " + file);
  }

  vt_test::RunResult RunIn(const char* program, std::vector<std::string> arguments) {
    vt_test::RunResult result = faults::RunOn(program, "C=" + tree_.Root(), tree_.Root(), std::move(arguments));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    return result;
  }

  bool Named(const std::string& file) const {
    const std::vector<std::string>& named = GetParam().named;
    return std::find(named.begin(), named.end(), file) != named.end();
  }

  unsigned ModeOf(const std::string& file) const {
    struct stat st {};
    EXPECT_EQ(stat(tree_.HostPath("w/" + file).c_str(), &st), 0) << file;
    return st.st_mode & 07777;
  }

  vt_test::FixtureTree tree_;
};

TEST_P(TypedNames, VfindListsTheFilesItNames) {
  vt_test::RunResult result = RunIn("vfind", {"C:\\W\\" + GetParam().typed, "/N"});
  EXPECT_TRUE(HasLine(result.output, "Total number of matching files:                " +
                                         std::to_string(GetParam().named.size())))
      << result.output;
  for (const std::string& name : GetParam().shown) {
    // Padded to its column by characters, not bytes.
    const auto characters = std::count_if(name.begin(), name.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_TRUE(Contains(result.output, "\n    " + name + std::string(18 - characters, ' '))) << name << "\n"
                                                                                            << result.output;
  }
}

TEST_P(TypedNames, VdelbutKeepsTheFilesItNamesAndNoOther) {
  RunIn("vdelbut", {"C:\\W\\" + GetParam().typed, "/N"});
  for (const std::string& file : GetParam().files) EXPECT_EQ(tree_.Exists("w/" + file), Named(file)) << file;
}

TEST_P(TypedNames, VflagChangesTheFilesItNamesAndNoOther) {
  RunIn("vflag", {"C:\\W\\" + GetParam().typed, "+R", "/N"});
  for (const std::string& file : GetParam().files) EXPECT_EQ(ModeOf(file), Named(file) ? 0444u : 0644u) << file;
}

// A text that names no single file as a path replaces nothing.
TEST_P(TypedNames, VrepTakesTheFileItNamesAndReplacesItsCopiesAlone) {
  for (const std::string& file : GetParam().files) tree_.TextFile("src/" + file, "NEW " + file);
  vt_test::RunResult result =
      faults::RunOn("vrep", "C=" + tree_.Root(), tree_.Root(), {"C:\\SRC\\" + GetParam().typed, "/N"});
  EXPECT_EQ(result.exitCode == 0, !GetParam().vrepTakes.empty()) << result.output << result.error;
  for (const std::string& file : GetParam().files)
    EXPECT_EQ(tree_.Read("w/" + file), (file == GetParam().vrepTakes ? "NEW " : "OLD ") + file) << file;
}

const std::string kSection = "\xc2\xa7";  // §, code 0x15 of code page 437
const std::string kSmile = "\xe2\x98\xba";  // ☺, code 0x01
const std::string kHouse = "\xe2\x8c\x82";  // ⌂, code 0x7F

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedNames,
    ::testing::Values(
        TypedNameCase{"LongHostNameBesideItsCut", {"index.htm", "index.html"}, "index.html", {"index.html"},
                      {"INDEX~1.HTM"}, "index.html"},
        TypedNameCase{"LongHostNameInUpperCase", {"index.htm", "index.html"}, "INDEX.HTML", {"index.html"},
                      {"INDEX~1.HTM"}, "index.html"},
        TypedNameCase{"ShortHostName", {"index.htm", "index.html"}, "index.htm", {"index.htm"}, {"INDEX.HTM"},
                      "index.htm"},
        TypedNameCase{"AliasOfTheLongName", {"index.htm", "index.html"}, "INDEX~1.HTM", {"index.html"},
                      {"INDEX~1.HTM"}, "index.html"},
        // Typed text is compared in code page 437: é typed is the é of
        // the host name, and upper-cased alike.
        TypedNameCase{"AccentedLongHostName", {"caf\xc3\xa9.htm", "caf\xc3\xa9.html"}, "CAF\xc3\x89.html",
                      {"caf\xc3\xa9.html"}, {"CAF\xc3\x89~1.HTM"}, "caf\xc3\xa9.html"},
        TypedNameCase{"LongHostNameAlone", {"index.html", "other.txt"}, "index.html", {"index.html"},
                      {"INDEX~1.HTM"}, "index.html"},
        // No entry has the host name: the mask is cut, as DOS cuts it; a
        // path is never cut, so that nothing is written into another file.
        TypedNameCase{"CutWhereNoHostNameIsIt", {"index.htm", "other.txt"}, "index.html", {"index.htm"},
                      {"INDEX.HTM"}, ""},
        // Case never matters, as for short names: both twins are named.
        TypedNameCase{"LongCaseTwins", {"index.html", "Index.html", "index.htm"}, "index.html",
                      {"index.html", "Index.html"}, {"INDEX~1.HTM", "INDEX~2.HTM"}, ""},
        TypedNameCase{"WildcardsKeepTheDosRules", {"index.htm", "index.html", "other.txt"}, "index*.htm",
                      {"index.htm", "index.html"}, {"INDEX.HTM", "INDEX~1.HTM"}, ""},
        TypedNameCase{"GlyphBesideItsControlByte", {kSection + "5.txt", "\x15" "5.txt"}, kSection + "5.txt",
                      {kSection + "5.txt"}, {"_5~2.TXT"}, kSection + "5.txt"},
        TypedNameCase{"ControlByteByItsAlias", {kSection + "5.txt", "\x15" "5.txt"}, "_5~1.TXT", {"\x15" "5.txt"},
                      {"_5~1.TXT"}, "\x15" "5.txt"},
        TypedNameCase{"SmileBesideItsControlByte", {kSmile + ".txt", "\x01.txt"}, kSmile + ".txt",
                      {kSmile + ".txt"}, {"_~2.TXT"}, kSmile + ".txt"},
        // ⌂ typed is a character code page 437 lacks: the file is named by
        // its alias, and its copies are not DEL's.
        TypedNameCase{"HouseByItsAliasBesideDel", {kHouse + ".txt", "\x7F.txt"}, "_~2.TXT", {kHouse + ".txt"},
                      {"_~2.TXT"}, kHouse + ".txt"}),
    [](const ::testing::TestParamInfo<TypedNameCase>& info) { return std::string(info.param.label); });

// VDUPS groups files by their own names: a glyph and its control byte are
// two names, one name in two directories is one group, and the group's line
// shows the glyph.
TEST(OwnNamesApart, VdupsGroupsNeitherAGlyphWithItsControlByte) {
  vt_test::FixtureTree tree;
  for (const std::string& glyph : {kSection + "5", kSmile, kHouse}) tree.TextFile("a/" + glyph + ".txt", "g");
  for (const char* control : {"\x15" "5", "\x01", "\x7F"}) tree.TextFile("b/" + std::string(control) + ".txt", "c");
  tree.TextFile("b/" + kSection + "5.txt", "g");
  vt_test::RunResult result = faults::RunOn("vdups", "C=" + tree.Root(), tree.Root(), {"C:\\", "/N"});
  EXPECT_EQ(result.exitCode, 0) << result.error;
  EXPECT_TRUE(HasLine(result.output, "Number of filenames duplicated:                1")) << result.output;
  EXPECT_TRUE(HasLine(result.output, kSection + "5.TXT")) << result.output;
}

}  // namespace
