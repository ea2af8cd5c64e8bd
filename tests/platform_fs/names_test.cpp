// 8.3 names and aliases of host directories, and code page 437.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/search.h"

namespace {

using dos::HostEntry;

std::vector<std::string> Names(const std::vector<std::string>& hostNames, const std::vector<bool>& executable = {}) {
  std::vector<HostEntry> entries;
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    entries.push_back({hostNames[i], false, i < executable.size() && executable[i]});
  }
  return dos::MakeDosNames(entries);
}

// Hosts and their names; `executable`, where given, marks the host names of
// regular files with an execute bit.
struct AliasCase {
  std::vector<std::string> hosts;
  std::vector<std::string> expected;
  std::vector<bool> executable = {};
};

void PrintTo(const AliasCase& c, std::ostream* os) {
  for (const std::string& host : c.hosts) *os << "\"" << host << "\" ";
}

class AliasTable : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasTable, GivesTheseNames) {
  EXPECT_EQ(Names(GetParam().hosts, GetParam().executable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, AliasTable,
    ::testing::Values(
        // Valid 8.3 names are kept, upper-cased.
        AliasCase{{"readme.txt", "AUTOEXEC.BAT", "a", "x.y"}, {"README.TXT", "AUTOEXEC.BAT", "A", "X.Y"}},
        // Long names, several dots, blanks and forbidden characters.
        AliasCase{{"longfilename.text"}, {"LONGFI~1.TEX"}},
        AliasCase{{"my file.txt"}, {"MYFILE~1.TXT"}},
        AliasCase{{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
        AliasCase{{"a+b.txt", "x[1].c", "semi;colon", "eq=1,2"}, {"A_B~1.TXT", "X_1_~1.C", "SEMI_C~1", "EQ_1_2~1"}},
        // Trailing dots are dropped when no other entry has that name; with
        // the name taken, the alias as for any other name.
        AliasCase{{"abc.", "x..", "a.b.", "Notes.txt."}, {"ABC", "X", "A.B", "NOTES.TXT"}},
        AliasCase{{"data", "data."}, {"DATA", "DATA~1"}},
        AliasCase{{"data.", "DATA"}, {"DATA~1", "DATA"}},
        AliasCase{{"data..", "data."}, {"DATA~1", "DATA"}},
        AliasCase{{"longername."}, {"LONGER~1"}},
        // A leading dot is dropped: the rest is all base.
        AliasCase{{".bashrc", ".config.d"}, {"BASHRC~1", "CONFIG~1.D"}},
        // Numbers follow byte order of the host names.
        AliasCase{{"longname2.txt", "longname1.txt"}, {"LONGNA~2.TXT", "LONGNA~1.TXT"}},
        // Case collisions: the upper-case one keeps the name, else byte order.
        AliasCase{{"makefile", "Makefile"}, {"MAKEFI~1", "MAKEFILE"}},
        AliasCase{{"makefile", "MAKEFILE"}, {"MAKEFI~1", "MAKEFILE"}},
        // An alias never takes the name of a real short name.
        AliasCase{{"LONGNA~1.TXT", "longname1.txt"}, {"LONGNA~1.TXT", "LONGNA~2.TXT"}},
        // Non-ASCII: what code page 437 has stays, the rest becomes "_".
        AliasCase{{"caf\xc3\xa9.txt", "\xe2\x82\xac.txt"}, {"CAF\x90.TXT", "_~1.TXT"}},
        // Invalid UTF-8 gets an alias too.
        AliasCase{{"bad\xff.txt"}, {"BAD_~1.TXT"}},
        // A name of dots only still gets a base.
        AliasCase{{"..."}, {"_~1"}},
        // Numbers are counted per extension.
        AliasCase{{"readme long.doc", "readme long.txt"}, {"README~1.DOC", "README~1.TXT"}},
        AliasCase{{"readme long.doc", "readme long.txt", "readme more.doc"},
                  {"README~1.DOC", "README~1.TXT", "README~2.DOC"}},
        // An executable without a dot gains ".EXE", beyond ASCII too, and
        // is numbered among the other ".EXE" names.
        AliasCase{{"caf\xc3\xa9", "\xe2\x82\xacuro", "tool", "data"},
                  {"CAF\x90.EXE", "_URO~1.EXE", "TOOL.EXE", "DATA"},
                  {true, true, true, false}},
        AliasCase{{"readme long", "readme long.doc", "readme long.exe"},
                  {"README~1.EXE", "README~1.DOC", "README~2.EXE"},
                  {true, false, false}}));

// Each step of the rule at its edges: a base of 8 and 9 characters, an
// extension of 3 and 4, a program without a dot whose base does and does not
// leave room for ".EXE", and case twins among programs.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, AliasTable,
    ::testing::Values(
        AliasCase{{"abcdefgh", "abcdefghi", "abcdefgh.txt", "abcdefghi.txt"},
                  {"ABCDEFGH", "ABCDEF~1", "ABCDEFGH.TXT", "ABCDEF~1.TXT"}},
        AliasCase{{"a.txt", "a.text", "abc.d", "abcdefgh."}, {"A.TXT", "A~1.TEX", "ABC.D", "ABCDEFGH"}},
        AliasCase{{"abcdefghi.", "twelve_chars"}, {"ABCDEF~1", "TWELVE~1"}},
        AliasCase{{"abcdefgh", "abcdefghi", "abcdefgh.sh", "twelve_chars"},
                  {"ABCDEFGH.EXE", "ABCDEF~1.EXE", "ABCDEFGH.SH", "TWELVE~1.EXE"},
                  {true, true, true, true}},
        // A program and a plain file of the same name claim two names.
        AliasCase{{"tool", "TOOL"}, {"TOOL.EXE", "TOOL"}, {true, false}},
        // Two programs that differ only in case claim one: byte order.
        AliasCase{{"tool", "Tool"}, {"TOOL~1.EXE", "TOOL.EXE"}, {true, true}},
        AliasCase{{"tool", "TOOL"}, {"TOOL~1.EXE", "TOOL.EXE"}, {true, true}},
        // A long program's alias counts among the other ".EXE" aliases, a
        // long plain file's among those without an extension.
        AliasCase{{"longprog1", "longprog2", "longprog3.exe"},
                  {"LONGPR~1.EXE", "LONGPR~1", "LONGPR~2.EXE"},
                  {true, false, false}}));

// The plain name of an entry whose DOS name is an alias because a twin claimed
// that name first: the name it would be shown as alone, the one the user
// knows it by. Every other entry has none.
struct OwnNameCase {
  const char* name;
  std::vector<std::string> hosts;
  std::vector<std::string> dosNames;
  std::vector<std::string> twinPlainNames;
  std::vector<bool> executable = {};
};

void PrintTo(const OwnNameCase& c, std::ostream* os) { *os << c.name; }

class OwnNames : public ::testing::TestWithParam<OwnNameCase> {};

TEST_P(OwnNames, AreTheNamesTwinsLostTheirClaimTo) {
  const OwnNameCase& c = GetParam();
  std::vector<HostEntry> entries;
  for (std::size_t i = 0; i < c.hosts.size(); ++i)
    entries.push_back({c.hosts[i], false, i < c.executable.size() && c.executable[i]});
  std::vector<std::string> twinPlainNames;
  EXPECT_EQ(dos::MakeDosNames(entries, &twinPlainNames), c.dosNames);
  EXPECT_EQ(twinPlainNames, c.twinPlainNames);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, OwnNames,
    ::testing::Values(
        OwnNameCase{"UpperCaseTwinKeepsTheName", {"readme.txt", "README.TXT", "other.txt"},
                    {"README~1.TXT", "README.TXT", "OTHER.TXT"}, {"README.TXT", "", ""}},
        OwnNameCase{"MixedCaseTwinsByteOrder", {"report.TXT", "Report.txt"}, {"REPORT~1.TXT", "REPORT.TXT"},
                    {"REPORT.TXT", ""}},
        OwnNameCase{"ThreeTwins", {"a.txt", "A.txt", "A.TXT"}, {"A~2.TXT", "A~1.TXT", "A.TXT"}, {"A.TXT", "A.TXT", ""}},
        OwnNameCase{"BeyondAscii", {"caf\xc3\xa9.txt", "CAF\xc3\x89.TXT"}, {"CAF\x90~1.TXT", "CAF\x90.TXT"},
                    {"CAF\x90.TXT", ""}},
        // A name that is no 8.3 name, or holds what code page 437 lacks, has
        // only its alias.
        OwnNameCase{"NoShortForm", {"longfilename.txt", "\xe2\x82\xac.txt", "bad\xff.txt"},
                    {"LONGFI~1.TXT", "_~1.TXT", "BAD_~1.TXT"}, {"", "", ""}},
        OwnNameCase{"TrailingDotTwin", {"data", "data."}, {"DATA", "DATA~1"}, {"", "DATA"}},
        OwnNameCase{"ProgramBesideItsExe", {"vfind", "VFIND.EXE"}, {"VFIND~1.EXE", "VFIND.EXE"}, {"VFIND.EXE", ""},
                    {true, false}}),
    [](const ::testing::TestParamInfo<OwnNameCase>& info) { return std::string(info.param.name); });

TEST(ExecutableNames, GainExeWithoutADot) {
  std::vector<HostEntry> entries = {
      {"vfind", false, true}, {"run.sh", false, true}, {"tool", true, true}, {"data", false, false},
      {"longprogram", false, true}};
  EXPECT_EQ(dos::MakeDosNames(entries),
            (std::vector<std::string>{"VFIND.EXE", "RUN.SH", "TOOL", "DATA", "LONGPR~1.EXE"}));
}

// The dot was in the host name, so the name does not gain ".EXE"; and a
// dropped dot does not take the name of one that gains it.
TEST(ExecutableNames, ATrailingDotIsDroppedWithoutGainingExe) {
  std::vector<HostEntry> entries = {{"prog.", false, true}, {"tool", false, true}, {"tool.exe.", false, false}};
  EXPECT_EQ(dos::MakeDosNames(entries), (std::vector<std::string>{"PROG", "TOOL.EXE", "TOOLEX~1"}));
}

TEST(ExecutableNames, ARealExeKeepsItsName) {
  std::vector<HostEntry> entries = {{"VFIND", false, true}, {"VFIND.EXE", false, false}};
  EXPECT_EQ(dos::MakeDosNames(entries), (std::vector<std::string>{"VFIND~1.EXE", "VFIND.EXE"}));
}

// An executable without a dot whose name has 9 to 12 characters beyond ASCII
// that code page 437 has: ".EXE" does not fit its plain form, so it gets an
// alias like any base longer than eight. Each name is made in a thread of its
// own, whose name buffers are fresh and exactly as large as the directory
// needs, so that a write past their end is seen by the sanitizer build.
TEST(ExecutableNames, ALongNameBeyondAsciiGetsAnAlias) {
  const std::string acute = "\xC3\xA9";  // é, code page 437 0x82 (upper 0x90)
  const std::string upper6(6, '\x90');
  for (int count = 8; count <= 13; ++count) {
    std::string host;
    for (int k = 0; k < count; ++k) host += acute;
    std::vector<std::string> names;
    std::thread([&] { names = dos::MakeDosNames({{host, false, true}}); }).join();
    const std::string expected =
        count == 8 ? std::string(8, '\x90') + ".EXE" : upper6 + "~1.EXE";
    EXPECT_EQ(names, std::vector<std::string>{expected}) << count << " characters";
    std::thread([&] { names = dos::MakeDosNames({{"a", false, false}, {host, false, true}}); }).join();
    EXPECT_EQ(names, (std::vector<std::string>{"A", expected})) << count << " characters, second";
  }
}

TEST(Aliases, NumbersShortenTheBaseAsTheyGrow) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "documentation%03d.txt", i);
    hosts.push_back(name);
  }
  std::vector<std::string> names = Names(hosts);
  EXPECT_EQ(names[0], "DOCUME~1.TXT");
  EXPECT_EQ(names[8], "DOCUME~9.TXT");
  EXPECT_EQ(names[9], "DOCUM~10.TXT");
  EXPECT_EQ(names[98], "DOCUM~99.TXT");
  EXPECT_EQ(names[99], "DOCU~100.TXT");
}

TEST(Aliases, GroupsWhoseCutBasesMeetStayDistinct) {
  // "ABCDEF" and "ABCDEG" share "ABCDE" once their numbers need two digits,
  // and "ABCDE" itself is a basis of its own.
  std::vector<std::string> hosts;
  for (int i = 0; i < 15; ++i) {
    hosts.push_back("abcdef long " + std::to_string(100 + i) + ".txt");
    hosts.push_back("abcdeg long " + std::to_string(100 + i) + ".txt");
    hosts.push_back("abcde " + std::to_string(100 + i) + ".txt");
  }
  std::vector<std::string> names = Names(hosts);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const auto& n : names) EXPECT_TRUE(dos::IsValidShortName(n)) << n;
}

TEST(Aliases, HundredThousandNamesAlikeAreUniqueAndValid) {
  std::vector<std::string> hosts;
  hosts.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "a very long name that starts alike %06d.data", i);
    hosts.push_back(name);
  }
  std::vector<std::string> names = Names(hosts);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const auto& n : names) ASSERT_TRUE(dos::IsValidShortName(n)) << n;
  EXPECT_EQ(names[0], "AVERYL~1.DAT");
  EXPECT_EQ(names[99999], "A~100000.DAT");
}

TEST(Aliases, SameOnEveryRunWhateverTheReadOrder) {
  std::vector<std::string> hosts = {"zeta long name.txt", "alpha long name.txt", "alpha long name2.txt"};
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  std::vector<std::string> a = Names(hosts), b = Names(reversed);
  std::reverse(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

// Execute bits asked for only where a name needs them (NameDirectory): a
// directory of host names, which of them are programs, and which of the
// files without a dot were read without their bit.
struct LazyDirectory {
  std::vector<std::string> hosts;
  std::vector<bool> executable = {};
  std::vector<bool> undecided = {};
  std::vector<bool> directory = {};
};

struct LazyOutcome {
  std::vector<std::string> names;  // as every bit known would give them
  std::vector<std::string> asked;  // the host names whose bit was asked for
  std::string fault;               // what went wrong, if anything
};

// NameDirectory with the bits left undecided each put as it really is: the
// names must be those BuildDosNames gives with every bit known, each bit
// asked for once at most, and none left undecided that `mask` shows.
LazyOutcome NameLazily(const LazyDirectory& d, const std::string& mask) {
  LazyOutcome outcome;
  const std::size_t n = d.hosts.size();
  auto flag = [](const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; };
  std::vector<dos::NameInput> known, lazy;
  for (std::size_t i = 0; i < n; ++i) {
    known.push_back({d.hosts[i], flag(d.directory, i), flag(d.executable, i)});
    const bool undecided = flag(d.undecided, i);
    lazy.push_back({d.hosts[i], flag(d.directory, i), undecided ? false : flag(d.executable, i), undecided});
  }
  std::vector<std::string> expected;
  std::vector<dos::TwinPlainName> expectedTwins;
  dos::BuildDosNames(known, expected, &expectedTwins);

  std::vector<int> askedCount(n, 0);
  std::vector<std::string> names;
  std::vector<dos::TwinPlainName> twins;
  std::vector<dos::UndecidedName> undecided;
  dos::NameDirectory(
      lazy, names, twins, undecided,
      [&](std::size_t i) {
        ++askedCount[i];
        return flag(d.executable, i);
      },
      [&](std::string_view name) { return !mask.empty() && dos::MatchesMask(name, mask); });
  for (std::size_t i = 0; i < n; ++i) {
    if (askedCount[i] > 1) outcome.fault += "asked twice: " + d.hosts[i] + "\n";
    if (askedCount[i] == 1) outcome.asked.push_back(d.hosts[i]);
  }
  outcome.names = names;
  for (const dos::UndecidedName& u : undecided) {
    if (!u.alone) outcome.fault += "left undecided, not alone: " + d.hosts[u.index] + "\n";
    if (!mask.empty() && (dos::MatchesMask(names[u.index], mask) || dos::MatchesMask(u.programName, mask)))
      outcome.fault += "left undecided, shown: " + d.hosts[u.index] + "\n";
    if (flag(d.executable, u.index)) outcome.names[u.index] = u.programName;
  }
  if (outcome.names != expected) outcome.fault += "names differ from those with every bit known\n";
  auto byIndex = [](std::vector<dos::TwinPlainName> v) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (auto& t : v) out.emplace_back(t.index, t.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  if (byIndex(twins) != byIndex(expectedTwins)) outcome.fault += "plain names of twins differ\n";
  return outcome;
}

struct LazyCase {
  const char* name;
  LazyDirectory directory;
  std::vector<std::string> asked;
};

void PrintTo(const LazyCase& c, std::ostream* os) { *os << c.name; }

class UndecidedExecutables : public ::testing::TestWithParam<LazyCase> {};

TEST_P(UndecidedExecutables, AreAskedForExactlyWhereAnotherNameDependsOnThem) {
  const LazyCase& c = GetParam();
  const LazyOutcome outcome = NameLazily(c.directory, "*.BAK");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, UndecidedExecutables,
    ::testing::Values(
        // Alone: NAME or NAME.EXE changes nothing else.
        LazyCase{"APlainNameAlone", {{"readme", "README.TXT", "tool"}, {false, false, true}, {true, false, true}}, {}},
        LazyCase{"AnAliasAlone", {{"longname1", "longer.txt"}, {true}, {true}}, {}},
        // Another entry claims NAME or NAME.EXE.
        LazyCase{"ARealExeBeside", {{"foo", "FOO.EXE"}, {true}, {true}}, {"foo"}},
        LazyCase{"ADroppedDotBeside", {{"foo", "foo."}, {false}, {true}}, {"foo"}},
        LazyCase{"ADirectoryOfTheSameName", {{"foo", "FOO"}, {true}, {true}, {false, true}}, {"foo"}},
        LazyCase{"CaseTwinsBothUndecided", {{"tool", "Tool"}, {true, false}, {true, true}}, {"tool", "Tool"}},
        // An alias of the same basis, in either extension.
        LazyCase{"AnAliasWithoutExtension", {{"longname1", "longname2"}, {true}, {true}}, {"longname1"}},
        LazyCase{"AnAliasWithExe", {{"longname1", "longname2.exe"}, {false}, {true}}, {"longname1"}},
        LazyCase{"AliasesBothUndecided", {{"longname1", "longname2"}, {true, true}, {true, true}},
                 {"longname1", "longname2"}},
        // A plain name with a "~" takes an alias's number; so does a real
        // name that is the program's first alias.
        LazyCase{"ATildeInThePlainName", {{"LONGNA~1", "longname"}, {true}, {true}, {false, true}}, {"LONGNA~1"}},
        LazyCase{"TheProgramsFirstAliasTaken", {{"longname1", "LONGNA~1.EXE"}, {true}, {true}}, {"longname1"}},
        // A bit asked for makes another matter: "abc" as a program loses
        // ABC.EXE and takes an alias of the basis that "a b c" has.
        LazyCase{"ABitThatMakesAnotherMatter", {{"a b c", "abc", "ABC.EXE"}, {true, true}, {true, true}},
                 {"a b c", "abc"}}),
    [](const ::testing::TestParamInfo<LazyCase>& info) { return std::string(info.param.name); });

// Random directories of names that meet in every way the rule knows, each
// program's bit left undecided or not, with the masks of searches and
// without (a walk's search for subdirectories): every name as if every bit
// were known.
TEST(UndecidedExecutables, NameEveryRandomDirectoryAsIfEveryBitWereKnown) {
  std::mt19937 random(25);
  const char* pieces[] = {"a",  "A",   "b",   "ab",  "AB",    "x", "~", "~1", ".",  "exe", "EXE", "txt", " ",
                          "+",  "\xc3\xa9", "\xe2\x82\xac", "longname", "LONGNA", "tool", "Tool", "12345678", "9", "-"};
  const char* masks[] = {"", "*.BAK", "*.EXE", "*", "*.*", "A*", "?.EXE", "TOOL.*", "LONGNA~1.*"};
  for (int round = 0; round < 40000; ++round) {
    LazyDirectory d;
    std::set<std::string> seen;
    const int count = 1 + static_cast<int>(random() % 10);
    while (static_cast<int>(d.hosts.size()) < count) {
      std::string host;
      for (int parts = 1 + static_cast<int>(random() % 4); parts > 0; --parts)
        host += pieces[random() % (sizeof pieces / sizeof *pieces)];
      if (host == "." || host == ".." || !seen.insert(host).second) continue;
      const bool isDirectory = random() % 6 == 0;
      d.hosts.push_back(host);
      d.directory.push_back(isDirectory);
      d.executable.push_back(!isDirectory && random() % 2 == 0);
      d.undecided.push_back(!isDirectory && host.find('.') == std::string::npos && random() % 4 != 0);
    }
    const std::string mask = masks[random() % (sizeof masks / sizeof *masks)];
    const LazyOutcome outcome = NameLazily(d, mask);
    if (!outcome.fault.empty()) {
      std::string listing;
      for (const std::string& host : d.hosts) listing += "\"" + host + "\" ";
      FAIL() << outcome.fault << listing << " mask " << mask;
    }
  }
}

struct ShortNameCase {
  std::string name;
  bool valid;
};

class ShortNames : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNames, Validity) { EXPECT_EQ(dos::IsValidShortName(GetParam().name), GetParam().valid) << GetParam().name; }

INSTANTIATE_TEST_SUITE_P(Table, ShortNames,
                         ::testing::Values(ShortNameCase{"A", true}, ShortNameCase{"ABCDEFGH.TXT", true},
                                           ShortNameCase{"ABCDEFGHI", false}, ShortNameCase{"A.TEXT", false},
                                           ShortNameCase{".TXT", false}, ShortNameCase{"A.", false},
                                           ShortNameCase{"A.B.C", false}, ShortNameCase{"", false},
                                           ShortNameCase{"A B", false}, ShortNameCase{"A+B", false},
                                           ShortNameCase{"readme", false}, ShortNameCase{"~$!#%&'()-@^_`{}", false},
                                           ShortNameCase{"$!#%&'()", true}, ShortNameCase{"-@^_`{}~", true},
                                           ShortNameCase{"\x90T\xe9.X", true}, ShortNameCase{"A\x01", false},
                                           ShortNameCase{"A*", false}, ShortNameCase{"A?", false}));

TEST(CodePage437, EveryHighCharacterRoundTrips) {
  for (int c = 0x80; c <= 0xFF; ++c) {
    std::string text(1, static_cast<char>(c));
    std::string back;
    ASSERT_TRUE(dos::Utf8ToCp437(dos::Cp437ToUtf8(text), back)) << c;
    EXPECT_EQ(back, text) << c;
  }
}

TEST(CodePage437, BoxDrawingAndGlyphs) {
  EXPECT_EQ(dos::Cp437ToUtf8("\xc9\xcd\xbb"), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");  // ╔═╗
  EXPECT_EQ(dos::Cp437ToUtf8("\x10"), "\xe2\x96\xba");                                  // ►
  EXPECT_EQ(dos::Cp437ToUtf8("\x1b"), "\xe2\x86\x90");  // no raw escape reaches a terminal
  EXPECT_EQ(dos::Cp437ToUtf8("a\tb\r\n"), "a\tb\r\n");
}

// Typed text: one code per character; what code page 437 lacks, and every
// byte that is not UTF-8 (a Latin-1 terminal's é), is DEL, which no name
// holds.
TEST(CodePage437, TypedTextTakesEachCharacterToOneCode) {
  struct TypedCase {
    std::string typed, cp437;
  };
  const TypedCase cases[] = {
      {"plain *.TXT", "plain *.TXT"},
      {"caf\xc3\xa9.txt", "caf\x82.txt"},
      {"CAF\xc3\x89.TXT", "CAF\x90.TXT"},
      {"\xe2\x82\xac.txt", "\x7f.txt"},
      {"caf\xe9.txt", "caf\x7f.txt"},
      {"\xc0\xaf", "\x7f\x7f"},
      {"\xe2\x82", "\x7f\x7f"},
      {"\xe2\x95\x94\xe2\x96\xba", "\xc9\x10"},
  };
  for (const TypedCase& c : cases) EXPECT_EQ(dos::TypedTextToCp437(c.typed), c.cp437) << c.typed;
  EXPECT_EQ(dos::kUnknownTypedCharacter, '\x7f');
  // The one upper case of the DOS view.
  EXPECT_EQ(dos::Cp437UpperText("caf\x82 \x81 z"), "CAF\x90 \x9a Z");
}

// Every byte has at most one other form, and only the letters that have
// both forms in the code page change; the bytes next to the ASCII letters and
// an accented letter without an upper form stay as they are.
TEST(CodePage437, CasesEveryByteOnce) {
  const std::map<unsigned char, unsigned char> upperOf = {
      {'a', 'A'},   {'z', 'Z'},   {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
      {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
  };
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const auto u = static_cast<unsigned char>(byte);
    unsigned char upper = u, lower = u;
    if (byte > 'a' && byte < 'z') upper = static_cast<unsigned char>(byte - 32);
    if (byte > 'A' && byte < 'Z') lower = static_cast<unsigned char>(byte + 32);
    for (const auto& [small, capital] : upperOf) {
      if (u == small) upper = capital;
      if (u == capital) lower = small;
    }
    EXPECT_EQ(static_cast<unsigned char>(dos::Cp437Upper(c)), upper) << byte;
    EXPECT_EQ(static_cast<unsigned char>(dos::Cp437Lower(c)), lower) << byte;
  }
}

TEST(CodePage437, RefusesWhatItLacks) {
  std::string out;
  EXPECT_FALSE(dos::Utf8ToCp437("\xe2\x82\xac", out));  // €
  EXPECT_FALSE(dos::Utf8ToCp437("\xc0\xaf", out));      // overlong "/"
  EXPECT_FALSE(dos::Utf8ToCp437("\xed\xa0\x80", out));  // a surrogate
  EXPECT_FALSE(dos::Utf8ToCp437("\xc3", out));          // cut short
  EXPECT_TRUE(dos::Utf8ToCp437("plain", out));
  EXPECT_EQ(out, "plain");
}

}  // namespace
