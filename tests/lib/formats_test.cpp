// Number and attribute texts and the two forms of the file entry line.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "lib/formats.h"
#include "tests/lib/lib_test_support.h"

namespace {

// Checks how numbers, attribute bytes and whole file entries become text. The value tables pin
// FormatThousands and AttributeLetters alone; the entry tests then build a DirectoryEntry with
// Entry and check the columns in which those pieces stand. FileEntryReportText gives the 67-column
// report form, while FileEntryLine writes either a 65-column row at the cursor or, with its second
// argument true, the report form to the open report file.
struct ThousandsCase {
  std::int64_t value;
  int width;
  const char* expected;
};

void PrintTo(const ThousandsCase& c, std::ostream* os) { *os << c.value << " width " << c.width; }

class FormatThousandsTest : public ::testing::TestWithParam<ThousandsCase> {};

// The width leaves out one column: 1000 with width 12 gives 13 characters, eight blanks and
// "1,000". It is a minimum, so a longer number is written in full, as 123,456,789 with width 9
// takes 11.
TEST_P(FormatThousandsTest, SeparatesEveryGroupAndRightAlignsInWidthPlusOne) {
  const ThousandsCase& c = GetParam();
  EXPECT_EQ(FormatThousands(c.value, c.width), c.expected);
}

// The edge cases are a number that just fills its field (10,000,000 in ten columns), a minus sign
// that must not be followed by a separator (-123), a width of -1 that leaves no padding, and the
// lowest 64-bit value, whose magnitude does not fit in a signed 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatThousandsTest,
    ::testing::Values(
        ThousandsCase{0, 9, "         0"},
        ThousandsCase{999, 12, "          999"},
        ThousandsCase{1000, 12, "        1,000"},
        ThousandsCase{47845, 12, "       47,845"},
        ThousandsCase{1234567, 9, " 1,234,567"},
        ThousandsCase{9999999, 9, " 9,999,999"},
        ThousandsCase{10000000, 9, "10,000,000"},
        ThousandsCase{123456789, 9, "123,456,789"},
        ThousandsCase{1234567890, 12, "1,234,567,890"},
        ThousandsCase{12345678901, 12, "12,345,678,901"},
        ThousandsCase{5000000000, 9, "5,000,000,000"},
        ThousandsCase{std::numeric_limits<std::int64_t>::max(), 9, "9,223,372,036,854,775,807"},
        ThousandsCase{std::numeric_limits<std::int64_t>::min(), 0, "-9,223,372,036,854,775,808"},
        ThousandsCase{-1234, 9, "    -1,234"},
        ThousandsCase{-123, 0, "-123"},
        ThousandsCase{1, 9, "         1"},
        ThousandsCase{123, 0, "123"},
        ThousandsCase{7, -1, "7"}));

struct LettersCase {
  std::uint8_t attributes;
  const char* expected;
};

void PrintTo(const LettersCase& c, std::ostream* os) { *os << static_cast<int>(c.attributes); }

class AttributeLettersTest : public ::testing::TestWithParam<LettersCase> {};

// Each bit has its own place, from R for 1 through H 2, S 4, V 8 and D 16 to A for 32, with a dash
// where it is clear. The two highest bits have no letter: 0xC1 is 128 + 64 + 1 and shows only the
// R.
TEST_P(AttributeLettersTest, SixPlacesInFixedOrder) {
  EXPECT_EQ(AttributeLetters(GetParam().attributes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, AttributeLettersTest,
                         ::testing::Values(LettersCase{63, "RHSVDA"}, LettersCase{0, "------"},
                                           LettersCase{32, "-----A"}, LettersCase{16, "----D-"},
                                           LettersCase{7, "RHS---"}, LettersCase{8, "---V--"},
                                           LettersCase{0xC1, "R-----"}));

DirectoryEntry Entry(const char* name, std::uint8_t attributes, std::int64_t size, int year, int month,
                     int day, int hour, int minute) {
  DirectoryEntry entry;
  entry.name = name;
  entry.attributes = attributes;
  entry.size = size;
  entry.time.year = year;
  entry.time.month = month;
  entry.time.day = day;
  entry.time.hour = hour;
  entry.time.minute = minute;
  return entry;
}

TEST(FileEntryReportText, CommandComExample) {
  EXPECT_EQ(FileEntryReportText(Entry("COMMAND.COM", 32, 47845, 1991, 4, 10, 5, 0)),
            "    COMMAND.COM        -----A         47,845    4/10/1991    5:00:a");
}

// The hour is given on the 24-hour clock, 0 to 23; the expected text has it on the 12-hour clock.
struct TimeCase {
  int year, month, day, hour, minute;
  const char* dateAndTime;  // the text after the size
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.dateAndTime; }

class EntryTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EntryTimeTest, TwelveHourClockAndFourDigitYear) {
  const TimeCase& c = GetParam();
  std::string text = FileEntryReportText(Entry("X", 32, 0, c.year, c.month, c.day, c.hour, c.minute));
  // The size field takes 13 columns from offset 31, so the date begins at offset 44, its own
  // leading blanks included.
  EXPECT_EQ(text.substr(44), c.dateAndTime);
}

// Hour 0 becomes 12 with "a", hour 12 stays 12 with "p", and 13 becomes 1 with "p". The month is
// padded with a blank, day and minute with a zero. The years 1980 and 2107 are the two ends of the
// DOS date range.
INSTANTIATE_TEST_SUITE_P(Times, EntryTimeTest,
                         ::testing::Values(TimeCase{1991, 4, 10, 5, 0, "    4/10/1991    5:00:a"},
                                           TimeCase{2000, 12, 1, 0, 5, "   12/01/2000   12:05:a"},
                                           TimeCase{2024, 1, 31, 13, 7, "    1/31/2024    1:07:p"},
                                           TimeCase{1980, 6, 9, 12, 30, "    6/09/1980   12:30:p"},
                                           TimeCase{1999, 3, 1, 12, 0, "    3/01/1999   12:00:p"},
                                           TimeCase{1999, 3, 1, 11, 59, "    3/01/1999   11:59:a"},
                                           TimeCase{2107, 2, 28, 0, 30, "    2/28/2107   12:30:a"},
                                           TimeCase{2038, 7, 4, 23, 59, "    7/04/2038   11:59:p"}));

class ReportColumnsTest : public ::testing::TestWithParam<const char*> {};

// Names from 1 to 12 characters must leave the later columns where they are. The positions in the
// test's name count from 1, so 24 is offset 23 and 67 is offset 66, the last character.
TEST_P(ReportColumnsTest, LettersAtPosition24AndHalfDayAt67) {
  std::string text = FileEntryReportText(Entry(GetParam(), 16, 123456, 1999, 11, 22, 18, 45));
  EXPECT_EQ(text.substr(23, 6), "----D-") << text;
  EXPECT_EQ(text.substr(31, 13), "      123,456") << text;
  EXPECT_EQ(text.size(), 67u) << text;
  EXPECT_EQ(text[66], 'p') << text;
}

INSTANTIATE_TEST_SUITE_P(Names, ReportColumnsTest,
                         ::testing::Values("A", "AB.C", "COMMAND.COM", "ABCDEFGH.EXE", "ABCDEFGH"));

// The screen row is two columns shorter than the report line: one blank less before the letters,
// which start at offset 22 instead of 23, and one less between them and the size.
TEST_F(LibTest, FileEntryScreenColumns) {
  dos::SetCursor(1, 5);
  FileEntryLine(Entry("COMMAND.COM", 32, 47845, 1991, 4, 10, 5, 0), false, false);
  std::string row = dos::ScreenRowText(5);
  EXPECT_EQ(row.substr(0, 15), "    COMMAND.COM");
  EXPECT_EQ(row.substr(15, 7), std::string(7, ' '));
  EXPECT_EQ(row.substr(22, 6), "-----A");
  EXPECT_EQ(row.substr(29, 13), "       47,845");
  EXPECT_EQ(row.substr(42, 23), "    4/10/1991    5:00:a");
  EXPECT_EQ(row[64], 'a');
  EXPECT_EQ(TrimmedRow(5).size(), 65u);
}

TEST_F(LibTest, FileEntryLargeSizeStillFitsItsColumns) {
  dos::SetCursor(1, 7);
  FileEntryLine(Entry("BIG.EXE", 32, 1234567890, 2020, 1, 2, 3, 4), false, false);
  std::string row = dos::ScreenRowText(7);
  // Ten digits and three separators fill the 13 columns exactly, so the date and time after them
  // do not move.
  EXPECT_EQ(row.substr(29, 13), "1,234,567,890");
  EXPECT_EQ(row[64], 'a');
}

TEST_F(LibTest, FileEntryReportFormGoesToTheReportFile) {
  OpenReportFile("C:\\LIST.TXT");
  // The attributes are hidden (2) and archive (32), which give "-H---A".
  DirectoryEntry entry = Entry("RUN.BAT", 2 | 32, 12, 2001, 9, 8, 7, 6);
  FileEntryLine(entry, true, false);
  // The report file is closed before it is read back, so that the whole line can be compared.
  CloseReportFile();
  EXPECT_EQ(driveC_.Read("list.txt"), FileEntryReportText(entry) + "\n");
}

}  // namespace
