// The directory search: order, "." and "..", links, pseudo file systems and
// the entry's details.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system/drives.h"
#include "platform/errors.h"
#include "platform/file_system/search.h"
#include "tests/platform_fs/drive_fixture.h"
#include "tests/support/ordinary_user.h"

namespace {

using vt_test::DriveTest;

// Runs one whole search in the current directory and returns the names in the order the search
// gave them, so comparing the result with a vector checks order as well as content.
std::vector<std::string> List(std::string_view mask = "*.*", std::uint8_t attributeMask = dos::kAttributeAll) {
  std::vector<std::string> names;
  dos::DirectorySearch search;
  // The loop stops at the first code other than kErrorNone. A search that fails and one that finds
  // nothing therefore both give an empty list; tests that must tell them apart call FindFirst
  // themselves.
  for (int e = search.FindFirst(mask, attributeMask); e == dos::kErrorNone; e = search.FindNext())
    names.push_back(search.Name());
  return names;
}

// Tries the real operation on a file of the fixture, since support for user attributes depends on
// the file system below it. The probe attribute is taken off again so that the file is left
// without it.
bool XattrsWork(const std::string& path) {
  if (setxattr(path.c_str(), "user.vt_probe", "1", 1, 0) != 0) return false;
  removexattr(path.c_str(), "user.vt_probe");
  return true;
}

class Search : public DriveTest {};

// "long file name.doc" comes before "longer.txt" on the host, and its alias
// LONGFI~1.DOC after LONGER.TXT.
TEST_F(Search, SortedByDosNameWithDotsFirstOutsideTheRoot) {
  // Host names in mixed case and creation order unlike the expected one: neither the order of
  // creation nor that of the host's bytes, where "Apple.c" would precede "beta" only by its
  // capital, is what the listing must follow.
  tree.File("dir/zebra.txt").File("dir/Apple.c").File("dir/mango").Directory("dir/beta").File("dir/long file name.doc");
  tree.File("dir/longer.txt");
  StartInTree();
  // The tree's top is the root of the drive, so the listing has no "." or ".." here; one level
  // down both come first.
  EXPECT_EQ(List(), (std::vector<std::string>{"DIR"}));
  ASSERT_EQ(dos::TryChangeDirectory("DIR"), 0);
  EXPECT_EQ(List(), (std::vector<std::string>{".", "..", "APPLE.C", "BETA", "LONGER.TXT", "LONGFI~1.DOC", "MANGO",
                                              "ZEBRA.TXT"}));
  // "*" has no extension part and so matches only names without one. The two dot entries count
  // among these.
  EXPECT_EQ(List("*"), (std::vector<std::string>{".", "..", "BETA", "MANGO"}));
  EXPECT_EQ(List("*.TXT"), (std::vector<std::string>{"LONGER.TXT", "ZEBRA.TXT"}));
}

// A case twin is found by its plain name as well as by its alias, whatever the
// mask; an entry without a twin only by its DOS name.
TEST_F(Search, ACaseTwinMatchesByItsOwnNameAndItsAlias) {
  // The second name of the first pair is already a DOS name and keeps it, which leaves the alias
  // to "readme.txt". The last pair differs only in an accented letter, é against É in UTF-8, so
  // case folding must reach beyond ASCII.
  tree.File("readme.txt").File("README.TXT").File("Report.txt").File("report.TXT").File("caf\xc3\xa9.txt");
  tree.File("CAF\xc3\x89.TXT").File("longfilename.txt");
  StartInTree();
  // Seven host files give seven different DOS names: no twin hides the other.
  EXPECT_EQ(List(), (std::vector<std::string>{"CAF\x90.TXT", "CAF\x90~1.TXT", "LONGFI~1.TXT", "README.TXT",
                                              "README~1.TXT", "REPORT.TXT", "REPORT~1.TXT"}));
  EXPECT_EQ(List("README.TXT"), (std::vector<std::string>{"README.TXT", "README~1.TXT"}));
  EXPECT_EQ(List("readme.txt"), (std::vector<std::string>{"README.TXT", "README~1.TXT"}));
  // The alias belongs to one file only, so typing it singles out that twin where the plain name
  // finds both.
  EXPECT_EQ(List("README~1.TXT"), (std::vector<std::string>{"README~1.TXT"}));
  EXPECT_EQ(List("RE*.TXT"), (std::vector<std::string>{"README.TXT", "README~1.TXT", "REPORT.TXT", "REPORT~1.TXT"}));
  EXPECT_EQ(List("REP?RT.*"), (std::vector<std::string>{"REPORT.TXT", "REPORT~1.TXT"}));
  // 0x82 is the small é of code page 437 and 0x90 the capital one: the mask is folded to upper
  // case by the code page before it is compared.
  EXPECT_EQ(List("caf\x82.txt"), (std::vector<std::string>{"CAF\x90.TXT", "CAF\x90~1.TXT"}));
  // Cutting "longfilename" to eight letters does not find it: it has no twin, so LONGFI~1.TXT is
  // the one DOS name that matches.
  EXPECT_EQ(List("LONGFILE.TXT"), (std::vector<std::string>{}));
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("README~1.TXT"), dos::kErrorNone);
  // A twin shown by its alias reports the plain name it shares. The entry that holds the plain
  // name itself reports an empty string, as checked below, and HostName tells which of the two
  // files was found.
  EXPECT_EQ(search.TwinPlainName(), "README.TXT");
  EXPECT_EQ(search.HostName(), "readme.txt");
  ASSERT_EQ(search.FindFirst("README.TXT"), dos::kErrorNone);
  EXPECT_EQ(search.TwinPlainName(), "");
  EXPECT_EQ(search.HostName(), "README.TXT");
}

// A character code page 437 lacks, typed, matches no name: neither the name
// that has it (shown as its alias) nor one with "_" in its place.
TEST_F(Search, ATypedCharacterCodePage437LacksMatchesNothing) {
  // The three bytes are the euro sign in UTF-8, which code page 437 cannot hold. The names with
  // "_" are there to be matched wrongly if the sign were replaced before comparing.
  tree.File("\xe2\x82\xac.txt").File("_.txt").Directory("\xe2\x82\xac dir").Directory("_ dir");
  StartInTree();
  EXPECT_EQ(List("\x7f.TXT"), (std::vector<std::string>{}));
  // "?" takes a single character, so "_.TXT" matches, while the alias of the other file is too
  // long for the mask.
  EXPECT_EQ(List("?.TXT"), (std::vector<std::string>{"_.TXT"}));
  EXPECT_EQ(dos::TryChangeDirectory("\x7f DIR"), dos::kErrorPathNotFound);
  // Typed in full, a long host name is found only when code page 437 holds
  // all of it.
  EXPECT_EQ(dos::TryChangeDirectory("_ DIR"), dos::kErrorNone);
  // The first two characters, drive letter and colon, are cut off. Though entered by its full
  // name, the directory is reported by its short one.
  EXPECT_EQ(dos::CurrentDirectory(0).substr(2), "\\_DIR~1");
}

// The directory is empty, so the two dot entries are all the search can return before it ends.
TEST_F(Search, DotEntriesAreDirectories) {
  tree.Directory("dir");
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("DIR"), 0);
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("*.*"), 0);
  EXPECT_EQ(search.Name(), ".");
  EXPECT_TRUE(search.IsDirectory());
  EXPECT_EQ(search.Attributes(), dos::kAttributeDirectory);
  ASSERT_EQ(search.FindNext(), 0);
  EXPECT_EQ(search.Name(), "..");
  EXPECT_EQ(search.Size(), 0);
  EXPECT_EQ(search.FindNext(), dos::kErrorNoMoreFiles);
  // Asking again after the end gives the same code: a finished search stays finished.
  EXPECT_EQ(search.FindNext(), dos::kErrorNoMoreFiles);
}

// With no dot entries in the root, FindFirst itself has nothing to return and reports the end at
// once.
TEST_F(Search, EmptyRootHasNoEntries) {
  StartInTree();
  dos::DirectorySearch search;
  EXPECT_EQ(search.FindFirst("*.*"), dos::kErrorNoMoreFiles);
}

TEST_F(Search, LinksShowWhatTheyPointAt) {
  // The target has 7 bytes while the link's own text, "target.txt", has 10, so the size checked
  // below shows which of the two is measured.
  tree.Directory("real/inside").File("target.txt", 7).Link("dirlink", "real").Link("filelink", "target.txt");
  // Neither can be resolved: one names a missing file, the other leads back to itself.
  tree.Link("dangling", "nowhere").Link("loop", "loop");
  StartInTree();
  dos::DirectorySearch search;
  std::vector<std::string> names;
  for (int e = search.FindFirst("*.*"); e == 0; e = search.FindNext()) {
    names.push_back(search.Name());
    // These checks run only for entries that turn up; the comparison of the whole list after the
    // loop is what guarantees that each branch was reached.
    if (search.Name() == "DIRLINK") {
      EXPECT_TRUE(search.IsDirectory());
      EXPECT_TRUE(search.IsLinkToDirectory());
      EXPECT_TRUE(search.IsLink());
      EXPECT_EQ(search.Attributes() & dos::kAttributeDirectory, dos::kAttributeDirectory);
    } else if (search.Name() == "FILELINK") {
      EXPECT_FALSE(search.IsDirectory());
      EXPECT_TRUE(search.IsLink());
      EXPECT_FALSE(search.IsLinkToDirectory());
      EXPECT_EQ(search.Size(), 7);
    } else if (search.Name() == "REAL") {
      EXPECT_FALSE(search.IsLink());
      EXPECT_FALSE(search.IsLinkToDirectory());
    }
  }
  // Dangling and looping links are not shown.
  EXPECT_EQ(names, (std::vector<std::string>{"DIRLINK", "FILELINK", "REAL", "TARGET.TXT"}));
}

TEST_F(Search, PseudoFileSystemsAreNotListed) {
  // The host's own root becomes the drive. Its content differs between machines, so the test
  // counts single names instead of comparing the list.
  ASSERT_TRUE(Start("C=/", "/"));
  std::vector<std::string> names = List();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PROC"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SYS"), 0);
  // Leaving the entry out of listings is not enough: the directory must not be reachable by a
  // typed path either.
  EXPECT_EQ(dos::TryChangeDirectory("C:\\PROC"), dos::kErrorPathNotFound);
  // Two ordinary directories must be present. Without this check an empty or failed listing would
  // satisfy the zero counts above.
  EXPECT_EQ(std::count(names.begin(), names.end(), "TMP") + std::count(names.begin(), names.end(), "USR"), 2);
}

TEST_F(Search, StartingInsideAPseudoFileSystemIsRefused) {
  // The same drive is accepted with "/" as the starting directory, so it is the starting place
  // that makes this fail.
  EXPECT_FALSE(Start("C=/", "/proc/self"));
}

// Any of the three execute bits makes a file without a dot an executable;
// a name beyond ASCII gains ".EXE" as any other.
struct ExecutableCase {
  // UTF-8 here, whereas dosName is written in code page 437: "é" is two bytes in one and 0x90 in
  // the other.
  const char* host;
  unsigned mode;
  const char* dosName;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be printed as raw bytes. The mode appears in octal, as in the table.
void PrintTo(const ExecutableCase& c, std::ostream* os) { *os << c.dosName << " mode " << std::oct << c.mode; }

// DriveTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExecutableModes : public DriveTest, public ::testing::WithParamInterface<ExecutableCase> {};

// One file per case, so the listing must be exactly the one expected name.
TEST_P(ExecutableModes, GiveTheName) {
  tree.File(GetParam().host, 1, GetParam().mode);
  StartInTree();
  EXPECT_EQ(List(), (std::vector<std::string>{GetParam().dosName}));
}

// 0744 grants execution to the owner alone, 0654 to the group alone and 0645 to others alone; 0644
// grants it to nobody and adds nothing. A name that has an extension keeps it whatever the mode,
// as "tool.sh" shows.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecutableModes,
    ::testing::Values(ExecutableCase{"tool", 0755, "TOOL.EXE"}, ExecutableCase{"tool", 0744, "TOOL.EXE"},
                      ExecutableCase{"tool", 0654, "TOOL.EXE"}, ExecutableCase{"tool", 0645, "TOOL.EXE"},
                      ExecutableCase{"tool", 0644, "TOOL"}, ExecutableCase{"tool.sh", 0755, "TOOL.SH"},
                      ExecutableCase{"caf\xc3\xa9", 0755, "CAF\x90.EXE"}, ExecutableCase{"caf\xc3\xa9", 0644, "CAF\x90"},
                      ExecutableCase{"\xe2\x82\xacuro", 0755, "_URO~1.EXE"},
                      ExecutableCase{"\xe2\x82\xacuro", 0654, "_URO~1.EXE"}));

TEST_F(Search, ExecutablesWithoutADotGainExe) {
  // The directory has execute bits too, yet must stay BIN: for a directory they mean permission to
  // enter.
  tree.File("tool", 1, 0755).File("data", 1, 0644).File("run.sh", 1, 0755).Directory("bin", 0755);
  // The link is named by the mode of the file it points at, hence ALIAS.EXE.
  tree.Link("alias", "tool");
  StartInTree();
  EXPECT_EQ(List(), (std::vector<std::string>{"ALIAS.EXE", "BIN", "DATA", "RUN.SH", "TOOL.EXE"}));
  EXPECT_EQ(List("*.EXE"), (std::vector<std::string>{"ALIAS.EXE", "TOOL.EXE"}));
}

// The counterpart of List for a walk's search for subdirectories, which needs no modes of files.
// Only the first call differs; FindNext carries on in the same way.
std::vector<std::string> ListDirectories() {
  std::vector<std::string> names;
  dos::DirectorySearch search;
  for (int e = search.FindFirstDirectoryAsLastSeen("*.*"); e == dos::kErrorNone; e = search.FindNext())
    names.push_back(search.Name());
  return names;
}

// A directory read for a search that cannot show its files without a dot
// (a mask they match in neither form, a walk's search for subdirectories)
// is read without their modes; every later search, lookup and canonical
// path names them as if the modes had been read at once. "foo" must be
// asked at once: FOO.EXE beside it takes its name as a program.
TEST_F(Search, ProgramsAreNamedTheSameWhicheverSearchReadsTheirDirectoryFirst) {
  // "foo" would become FOO.EXE, but a file of that name exists, so it takes FOO~1.EXE.
  // "longprogram" and "longdatafile" show that an alias gains the extension only for a program.
  const std::vector<std::string> every = {"DATA",      "FOO.EXE",      "FOO~1.EXE", "LONGDA~1",
                                          "LONGPR~1.EXE", "NOTES.TXT", "SUB",       "TOOL.EXE"};
  for (const char* first : {"", "*.BAK", "*.TXT", "LONGPR~1", "*.*"}) {
    SCOPED_TRACE(std::string("first search: ") + (*first != '\0' ? first : "subdirectories"));
    // A new tree for each round: what an earlier round read of its directory cannot serve this
    // one, so the search under test really is the first.
    vt_test::FixtureTree files;
    files.File("tool", 1, 0755).File("data", 1, 0644).File("longprogram", 1, 0755).File("longdatafile", 1, 0644);
    files.File("foo", 1, 0755).File("FOO.EXE", 1, 0644).File("notes.txt").Directory("sub");
    ASSERT_TRUE(Start("C=" + files.Root(), files.Root()));
    if (*first == '\0')
      EXPECT_EQ(ListDirectories(), (std::vector<std::string>{"SUB"}));
    else
      List(first);
    EXPECT_EQ(List("*.EXE"), (std::vector<std::string>{"FOO.EXE", "FOO~1.EXE", "LONGPR~1.EXE", "TOOL.EXE"}));
    // The way back: a DOS name with the added extension must lead to the host file that has none.
    EXPECT_EQ(dos::HostPathOf("C:\\TOOL.EXE"), files.HostPath("tool"));
    // A typed host name must get the same alias as the listing gives, extension included.
    EXPECT_EQ(dos::AbsoluteDosPath("C:\\longprogram"), "C:\\LONGPR~1.EXE");
    // A program still carrying its name from a read without modes would show up here as TOOL or
    // LONGPR~1.
    EXPECT_EQ(List("*"), (std::vector<std::string>{"DATA", "LONGDA~1", "SUB"}));
    EXPECT_EQ(List(), every);
  }
}

// The read-ahead's workers read a directory for the walk's visit of "*.TXT"
// without the modes of its files without a dot; a listing of every name,
// taken first or after the visit's, names them as a read of its own would.
TEST_F(Search, ADirectoryReadAheadForAnotherMaskNamesItsProgramsAsItsOwnReadWould) {
  // Two directories alike in content, because reading one changes what is known of it: each serves
  // one order of searches.
  for (const char* sub : {"first", "second"}) {
    const std::string directory = sub;
    tree.File(directory + "/tool", 1, 0755).File(directory + "/data", 1, 0644).File(directory + "/notes.txt");
    // Creating files updates the directory's modification time, so the time is set after the last
    // of them.
    tree.File(directory + "/longprogram", 1, 0755).Time(directory, 2020, 1, 1, 12, 0);
  }
  // Changed before the listing, so that the walk takes what was read ahead.
  tree.Time("", 2020, 1, 1, 12, 0);
  StartInTree();
  // The callback accepts whatever directory it is given, and the mask is one that the files
  // without a dot cannot match.
  dos::ReadAheadSubdirectories([](const std::string&) { return true; }, true, "*.TXT");
  const std::vector<std::string> every = {".", "..", "DATA", "LONGPR~1.EXE", "NOTES.TXT", "TOOL.EXE"};
  for (const char* sub : {"FIRST", "SECOND"}) {
    SCOPED_TRACE(sub);
    dos::DirectorySearch search;
    // The walk's own kind of search is moved to the wanted entry, because the change of directory
    // below takes the found entry and not a typed name.
    int found = search.FindFirstDirectoryAsLastSeen("*.*");
    while (found == dos::kErrorNone && search.Name() != sub) found = search.FindNext();
    ASSERT_EQ(found, dos::kErrorNone);
    ASSERT_EQ(dos::ChangeIntoFoundDirectory(search), dos::kErrorNone);
    // FIRST is listed whole straight away; SECOND is first searched with the mask it was read
    // ahead for. Both must end with the same names.
    if (std::string(sub) == "SECOND") {
      EXPECT_EQ(List("*.TXT"), (std::vector<std::string>{"NOTES.TXT"}));
    }
    EXPECT_EQ(List(), every);
    // The next round searches from the root again, so the walk has to step back out.
    ASSERT_EQ(dos::TryChangeDirectory(".."), dos::kErrorNone);
  }
}

TEST_F(Search, SizeTimeAndAttributes) {
  // The size lies above 4,294,967,296 and would be cut short in 32 bits.
  tree.File("big.bin", 5'000'000'000LL).Time("big.bin", 2031, 12, 24, 18, 30, 42);
  // 1975 is earlier than 1980, where DOS dates begin, and must come through unchanged. Mode 0444
  // has no write bit, which gives the read-only attribute.
  tree.File("old.txt", 3, 0444).Time("old.txt", 1975, 6, 1, 8, 0, 0);
  tree.Directory("dir").File(".hidden");
  StartInTree();
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("BIG.BIN"), 0);
  EXPECT_EQ(search.Size(), 5'000'000'000LL);
  dos::DateTime t = search.ModificationTime();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2031, 12, 24, 18, 30, 42}));
  EXPECT_EQ(search.Attributes(), dos::kAttributeArchive);
  ASSERT_EQ(search.FindFirst("OLD.TXT"), 0);
  EXPECT_EQ(search.ModificationTime().year, 1975);
  EXPECT_EQ(search.Attributes(), dos::kAttributeReadOnly | dos::kAttributeArchive);
  ASSERT_EQ(search.FindFirst("DIR"), 0);
  EXPECT_EQ(search.Attributes(), dos::kAttributeDirectory);
  EXPECT_EQ(search.Size(), 0);
  // The leading dot is dropped from the name, which calls for an alias, and is shown as the hidden
  // attribute instead.
  ASSERT_EQ(search.FindFirst("HIDDEN~1"), 0);
  EXPECT_EQ(search.Attributes(), dos::kAttributeHidden | dos::kAttributeArchive);
}

// Local time in zones that change their offset, around each change: the
// times of one week are converted twice (the second pass takes a week's
// offset when it holds for the whole week).
struct ZoneTime {
  // Seconds since 1970 in UTC, as the host stores a file's time.
  long long utcSeconds;
  std::vector<int> local;  // year, month, day, hour, minute, second
};

struct ZoneCase {
  const char* zone;
  // The position in this list names the file: the first time belongs to "t0", searched for as
  // "T0".
  std::vector<ZoneTime> times;
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.zone; }

class LocalTimeInZones : public DriveTest, public ::testing::WithParamInterface<ZoneCase> {
 protected:
  // TZ belongs to the whole process, so its value is saved before it is replaced. tzset makes the
  // C library take up the new zone.
  void SetUp() override {
    DriveTest::SetUp();
    const char* saved = std::getenv("TZ");
    // Copied at once, since the pointer from getenv may no longer hold after setenv.
    savedZone_ = saved != nullptr ? saved : "";
    hadZone_ = saved != nullptr;
    setenv("TZ", GetParam().zone, 1);
    tzset();
  }
  // Undoes SetUp in reverse order, so later tests in this process find the zone they started with.
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", savedZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    DriveTest::TearDown();
  }

 private:
  std::string savedZone_;
  // Tells an unset TZ from one set to an empty value, which the saved string alone cannot: the C
  // library treats the two differently.
  bool hadZone_ = false;
};

TEST_P(LocalTimeInZones, AreTheZonesOwn) {
  const std::vector<ZoneTime>& times = GetParam().times;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::string name = "t" + std::to_string(i);
    tree.File(name);
    // The pair is access time and modification time; the search reports the second.
    const struct timespec when[2] = {{static_cast<time_t>(times[i].utcSeconds), 0},
                                     {static_cast<time_t>(times[i].utcSeconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.HostPath(name).c_str(), when, 0), 0);
  }
  StartInTree();
  // A thread of its own: the offsets kept per week are the thread's, and
  // those of another zone's test must not be taken for this one's.
  std::thread([&] {
    // In the first pass this thread has no offsets kept from before; the later passes may use
    // those the earlier ones left. The answers must be the same in all three.
    for (int pass = 1; pass <= 3; ++pass) {
      for (std::size_t i = 0; i < times.size(); ++i) {
        dos::DirectorySearch search;
        // A failed ASSERT leaves only the lambda, which ends the thread's work; the join still
        // follows.
        ASSERT_EQ(search.FindFirst("T" + std::to_string(i)), 0);
        const dos::DateTime t = search.ModificationTime();
        EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}), times[i].local)
            << GetParam().zone << " " << times[i].utcSeconds << " pass " << pass;
      }
    }
  }).join();
}

// The pairs one second apart sit on either side of a change. In Berlin 1711846799 is 00:59:59 UTC,
// plus one hour 01:59:59; the next second is 01:00:00 UTC, plus two hours 03:00:00. In autumn the
// clock goes back, so a later second has an earlier local time. The noon times lie in the
// neighbourhood of a change, where one offset for the whole week would be wrong on one side.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeInZones,
    ::testing::Values(
        ZoneCase{"UTC",
                 {{1721131200, {2024, 7, 16, 12, 0, 0}}, {1721217599, {2024, 7, 17, 11, 59, 59}}}},
        // 31 March 2024 02:00 becomes 03:00; 27 October 03:00 becomes 02:00.
        ZoneCase{"Europe/Berlin",
                 {{1711796400, {2024, 3, 30, 12, 0, 0}},
                  {1711846799, {2024, 3, 31, 1, 59, 59}},
                  {1711846800, {2024, 3, 31, 3, 0, 0}},
                  {1711879200, {2024, 3, 31, 12, 0, 0}},
                  {1729936800, {2024, 10, 26, 12, 0, 0}},
                  {1729990799, {2024, 10, 27, 2, 59, 59}},
                  {1729990800, {2024, 10, 27, 2, 0, 0}},
                  {1730113200, {2024, 10, 28, 12, 0, 0}}}},
        // 10 March 2024 02:00 becomes 03:00; 3 November 02:00 becomes 01:00.
        ZoneCase{"America/New_York",
                 {{1710003600, {2024, 3, 9, 12, 0, 0}},
                  {1710053999, {2024, 3, 10, 1, 59, 59}},
                  {1710054000, {2024, 3, 10, 3, 0, 0}},
                  {1710172800, {2024, 3, 11, 12, 0, 0}},
                  {1730563200, {2024, 11, 2, 12, 0, 0}},
                  {1730613599, {2024, 11, 3, 1, 59, 59}},
                  {1730613600, {2024, 11, 3, 1, 0, 0}},
                  {1730739600, {2024, 11, 4, 12, 0, 0}}}},
        // Half an hour: 7 April 2024 02:00 becomes 01:30; 6 October 02:00
        // becomes 02:30.
        ZoneCase{"Australia/Lord_Howe",
                 {{1712278800, {2024, 4, 5, 12, 0, 0}},
                  {1712415599, {2024, 4, 7, 1, 59, 59}},
                  {1712415600, {2024, 4, 7, 1, 30, 0}},
                  {1712539800, {2024, 4, 8, 12, 0, 0}},
                  {1728005400, {2024, 10, 4, 12, 0, 0}},
                  {1728142199, {2024, 10, 6, 1, 59, 59}},
                  {1728142200, {2024, 10, 6, 2, 30, 0}},
                  {1728262800, {2024, 10, 7, 12, 0, 0}}}}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "Europe/Berlin"
      // becomes "Europe_Berlin".
      std::string name = info.param.zone;
      for (char& c : name) {
        if (c == '/') c = '_';
      }
      return name;
    });

TEST_F(Search, AttributeMaskLeavesOutHiddenSystemAndDirectories) {
  tree.File("plain.txt").File(".secret").Directory("dir");
  StartInTree();
  // The mask adds kinds of entries to the plain files, which mask 0 already returns. Asking for
  // directories does not bring in hidden files, nor the reverse.
  EXPECT_EQ(List("*.*", 0), (std::vector<std::string>{"PLAIN.TXT"}));
  EXPECT_EQ(List("*.*", dos::kAttributeDirectory), (std::vector<std::string>{"DIR", "PLAIN.TXT"}));
  EXPECT_EQ(List("*.*", dos::kAttributeHidden), (std::vector<std::string>{"PLAIN.TXT", "SECRET~1"}));
  // The volume attribute by itself is the exception: it leaves out even the plain files.
  EXPECT_EQ(List("*.*", dos::kAttributeVolume), (std::vector<std::string>{}));
}

TEST_F(Search, HiddenAndSystemComeFromTheExtendedAttribute) {
  tree.File("a.txt").File("b.txt").File("c.txt");
  if (!XattrsWork(tree.HostPath("a.txt"))) GTEST_SKIP() << "no user extended attributes here";
  // "c.txt" is left without the attribute, for comparison with "b.txt", which has one that says 0.
  tree.DosAttributes("a.txt", dos::kAttributeHidden | dos::kAttributeSystem).DosAttributes("b.txt", 0);
  StartInTree();
  dos::DirectorySearch search;
  ASSERT_EQ(search.FindFirst("A.TXT"), 0);
  // No archive attribute: the stored value replaces what the search would otherwise derive instead
  // of adding to it. For the same reason "B.TXT" has 0 below.
  EXPECT_EQ(search.Attributes(), dos::kAttributeHidden | dos::kAttributeSystem);
  ASSERT_EQ(search.FindFirst("B.TXT"), 0);
  EXPECT_EQ(search.Attributes(), 0);
  EXPECT_EQ(List("*.*", 0), (std::vector<std::string>{"B.TXT", "C.TXT"}));
}

// Root reads every directory: the test runs as an ordinary user.
TEST_F(Search, UnreadableDirectoryEndsAsPathNotFound) {
  if (vt_test::RanAsOrdinaryUser()) return;
  // 0111 lets a user enter the directory but not read its entries, so the change into it succeeds
  // and the search fails. The file is made first, while the directory can still be written.
  tree.File("closed/x.txt").Mode("closed", 0111);
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("CLOSED"), 0);
  dos::DirectorySearch search;
  EXPECT_EQ(search.FindFirst("*.*"), dos::kErrorPathNotFound);
}

// The first listing has already read the directory; the second must notice the change and not
// repeat the old result.
TEST_F(Search, TheSearchSeesFilesAddedOnTheHost) {
  tree.File("one.txt");
  StartInTree();
  EXPECT_EQ(List(), (std::vector<std::string>{"ONE.TXT"}));
  tree.File("two.txt");
  EXPECT_EQ(List(), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
}

TEST_F(Search, WalkInAndOutKeepsTheSearchOfTheParent) {
  tree.File("a/x/1.txt").File("a/y/2.txt").File("a/z.txt");
  StartInTree();
  ASSERT_EQ(dos::TryChangeDirectory("A"), 0);
  // The outer search has to keep its position while the current directory changes and other
  // searches run from start to end in the subdirectories.
  dos::DirectorySearch outer;
  std::vector<std::string> seen;
  for (int e = outer.FindFirst("*.*"); e == 0; e = outer.FindNext()) {
    // The dot entries are directories too: entering ".." would take the walk out of A, so they are
    // noted and passed over.
    if (!outer.IsDirectory() || outer.Name() == "." || outer.Name() == "..") {
      seen.push_back(outer.Name());
      continue;
    }
    ASSERT_EQ(dos::TryChangeDirectory(outer.Name()), 0);
    for (const std::string& n : List("*.TXT")) seen.push_back(outer.Name() + "\\" + n);
    ASSERT_EQ(dos::TryChangeDirectory(".."), 0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "X\\1.TXT", "Y\\2.TXT", "Z.TXT"}));
  // Each step in was matched by a step out.
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\A");
}

}  // namespace
