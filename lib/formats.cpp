// Number and attribute texts, the command tail, and the one listing line of a
// directory entry that the listing utilities share.
#include "lib/formats.h"

#include "lib/output.h"
#include "platform/dos.h"

namespace {

// Where the screen form puts its columns (1-based).
constexpr int kAttributeColumn = 23;
constexpr int kSizeColumn = 30;
// The report form pads the name so that the letters begin at position 24.
constexpr int kReportNameField = 19;
constexpr int kSizeWidth = 12;

struct AttributeLetter {
  std::uint8_t bit;
  char letter;
};

constexpr AttributeLetter kAttributeLetters[] = {
    {dos::kAttributeReadOnly, 'R'}, {dos::kAttributeHidden, 'H'},    {dos::kAttributeSystem, 'S'},
    {dos::kAttributeVolume, 'V'},   {dos::kAttributeDirectory, 'D'}, {dos::kAttributeArchive, 'A'},
};

// The value in at least two places, `fill` in front of a single digit.
void AppendTwoPlaces(Text& out, int value, char fill) {
  if (value >= 0 && value < 10) {
    out += fill;
    out += static_cast<char>('0' + value);
  } else if (value >= 10 && value < 100) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
  } else {
    out += std::to_string(value);
  }
}

// "  4/10/1991    5:00:a": the date and time that follow the size in both
// forms, on the 12-hour clock: 00:30 is 12:30 "a", 12:30 is 12:30 "p".
void AppendDateAndTime(Text& out, const dos::DateTime& time) {
  int hour = time.hour % 12;
  if (hour == 0) hour = 12;
  const char half = time.hour >= 12 ? 'p' : 'a';
  out += "   ";
  AppendTwoPlaces(out, time.month, ' ');
  out += '/';
  AppendTwoPlaces(out, time.day, '0');
  out += '/';
  out += std::to_string(time.year);
  out += "   ";
  AppendTwoPlaces(out, hour, ' ');
  out += ':';
  AppendTwoPlaces(out, time.minute, '0');
  out += ':';
  out += half;
}

// What both forms show after the attribute letters: the size and the date.
Text SizeDateAndTime(const DirectoryEntry& entry) {
  Text text = FormatThousands(entry.size, kSizeWidth);
  AppendDateAndTime(text, entry.time);
  return text;
}

Text ReportText(const DirectoryEntry& entry, const Text& letters, const Text& sizeDateAndTime) {
  int padding = kReportNameField - static_cast<int>(entry.name.size());
  if (padding < 1) padding = 1;
  Text text;
  text.reserve(4 + entry.name.size() + static_cast<std::size_t>(padding) + letters.size() + 2 +
               sizeDateAndTime.size());
  text += "    ";
  text += entry.name;
  text.append(static_cast<std::size_t>(padding), ' ');
  text += letters;
  text += "  ";
  text += sizeDateAndTime;
  return text;
}

}  // namespace

DirectoryEntry EntryFromSearch(dos::DirectorySearch& search) {
  DirectoryEntry entry;
  entry.name = search.Name();
  entry.attributes = search.Attributes();
  entry.size = search.Size();
  entry.time = search.ModificationTime();
  return entry;
}

Text FormatThousands(std::int64_t value, int width) {
  // The magnitude is formatted unsigned so that the most negative value has
  // its digits too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
  // Built from the right: 20 digits, 6 commas and the sign fit.
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* p = end;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  if (value < 0) *--p = '-';
  const std::size_t length = static_cast<std::size_t>(end - p);
  if (width < 0 || length > static_cast<std::size_t>(width)) return Text(p, length);
  Text text(static_cast<std::size_t>(width) + 1 - length, ' ');
  text.append(p, length);
  return text;
}

Text AttributeLetters(std::uint8_t attributes) {
  Text letters;
  for (const AttributeLetter& entry : kAttributeLetters) {
    letters += (attributes & entry.bit) ? entry.letter : '-';
  }
  return letters;
}

Text CommandTail() { return dos::CommandTail(); }
Text CommandTailAsTyped() { return dos::CommandTailAsTyped(); }

Text FileEntryReportText(const DirectoryEntry& entry) {
  return ReportText(entry, AttributeLetters(entry.attributes), SizeDateAndTime(entry));
}

void FileEntryLine(const DirectoryEntry& entry, bool toReport, bool toPrinter, int columnsAfter) {
  const Text letters = AttributeLetters(entry.attributes);
  const Text sizeDateAndTime = SizeDateAndTime(entry);
  // On a narrow screen the line wraps.
  MakeRoomForLine(kSizeColumn - 1 + static_cast<int>(sizeDateAndTime.size()) + columnsAfter);
  SetColour(kResultColour);
  ScreenWrite("    " + entry.name);
  dos::SetCursor(kAttributeColumn, dos::CursorRow());
  // A directory's letters blink, so that one named like a program stands out.
  SetColour((entry.attributes & dos::kAttributeDirectory) ? kDirectoryLettersColour : kResultColour);
  ScreenWrite(letters);
  dos::SetCursor(kSizeColumn, dos::CursorRow());
  SetColour(kResultColour);
  ScreenWrite(sizeDateAndTime);

  if (toReport || toPrinter) {
    const Text reportText = ReportText(entry, letters, sizeDateAndTime);
    if (toReport) ReportLine(reportText);
    if (toPrinter) PrinterLine(reportText);
  }
}

void ShowTotalLines(const std::vector<TotalLine>& totals) {
  constexpr int kTotalsWidth = 9;
  const Text rule(65, '-');
  ScreenLineEnd();
  SetColour(kTotalsColour);
  ScreenLine(rule);
  for (const TotalLine& total : totals) ScreenLine(total.screenLabel + FormatThousands(total.figure, kTotalsWidth));
  CopyLine("");
  CopyLine(rule);
  for (const TotalLine& total : totals) CopyLine(total.reportLabel + FormatThousands(total.figure, kTotalsWidth));
  CopyLine("");
}

void ShowTotalsBlock(std::int64_t directories, std::int64_t files, std::int64_t bytes) {
  const Text labels[] = {
      "Total number of directories searched: ",
      "Total number of matching files:       ",
      "  occupying a total, in bytes, of:    ",
  };
  ShowTotalLines({{labels[0], labels[0], directories}, {labels[1], labels[1], files}, {labels[2], labels[2], bytes}});
}

Text DirectoryHeading(const Text& directory) {
  return (!directory.empty() && directory.back() == '\\') ? directory : directory + "\\";
}

void ShowStatusLine(const Text& heading) {
  ClearCurrentLine();
  SetColour(kStatusColour);
  ScreenWrite(heading);
}

void ListEntries(const Text& heading, const Text& mask, const EntryListing& listing) {
  std::int64_t listedHere = 0;
  dos::DirectorySearch search;
  // A walk has just looked at the directory (whether it can be read); that
  // look stands for this search's when it came moments ago.
  int result = search.FindFirstAsLastSeen(mask, dos::kAttributeAll);
  if (result == dos::kErrorNone && listing.fetchesDetailsAhead) search.FetchDetailsAhead();
  for (; result == dos::kErrorNone; result = search.FindNext()) {
    if (!listing.isListed(search)) continue;
    if (listedHere == 0) {
      CopyLine(heading);
      // The status line stays on the screen as the heading of the entries.
      ScreenLineEnd();
      PageControl(1);
    }
    listing.listEntry(search);
    listedHere += 1;
  }
  // The bottom line shows the directory being searched until the next status
  // line or the totals clear it (every row a long path wrapped onto), so only
  // directories with matches keep their path on the screen. When nothing was
  // listed, the first status line is still there as it was written.
  if (listedHere != 0) ShowStatusLine(heading);
}

void ListMatchingEntries(const Text& directory, const Text& mask, std::int64_t& files, std::int64_t& bytes) {
  const Text heading = DirectoryHeading(directory);
  ShowStatusLine(heading);
  EntryListing listing;
  listing.isListed = [](dos::DirectorySearch& search) { return !search.Name().starts_with("."); };
  listing.listEntry = [&](dos::DirectorySearch& search) {
    // Size, date and attributes are fetched for the matches alone.
    const DirectoryEntry entry = EntryFromSearch(search);
    FileEntryLine(entry, Settings.Report, Settings.Print);
    ScreenLineEnd();
    PageControl(1);
    bytes += entry.size;
    files += 1;
  };
  ListEntries(heading, mask, listing);
}
