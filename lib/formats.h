#pragma once
// Number and attribute texts, the command tail and the file entry line.
#include <cstdint>
#include <initializer_list>

#include "lib/settings.h"
#include "platform/search.h"

struct DirectoryEntry {
  Text name;
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  dos::DateTime time;
};

// Fetches size, date and attributes of the search's current entry.
DirectoryEntry EntryFromSearch(dos::DirectorySearch& search);

Text FormatThousands(std::int64_t value, int width);
Text AttributeLetters(std::uint8_t attributes);
Text CommandTail();
Text FileEntryReportText(const DirectoryEntry& entry);
// The screen form on the current row, and the report form to ReportFile and
// PrinterOutput when asked; the caller writes the line ends.
void FileEntryLine(const DirectoryEntry& entry, bool toReport, bool toPrinter);

// The closing block of a listing: on the screen an empty line and, in colour
// 9, a rule of 65 hyphens and the three totals; the same rule and totals
// between empty lines to ReportFile and PrinterOutput when they are on. The
// caller has counted the block's lines for PageControl.
void ShowTotalsBlock(std::int64_t directories, std::int64_t files, std::int64_t bytes);
// The same block with a program's own labels and figures.
struct TotalsLine {
  const char* label;
  std::int64_t figure;
};
void ShowTotalsBlock(std::initializer_list<TotalsLine> totals);

// Lists the entries of the current directory that match the mask, as the
// listing programs show a directory: the directory's path (with a trailing
// backslash) as a status line that stays as the heading only when something
// is listed, each match as its FileEntryLine on the screen and, when on, in
// the report file and on the printer, and the status line again below the
// last entry. Skips the names beginning with "."; adds to the counts.
void ListMatchingEntries(const Text& directory, const Text& mask, std::int64_t& files, std::int64_t& bytes);
