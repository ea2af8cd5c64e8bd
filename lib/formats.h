#pragma once
// Number and attribute texts, the command tail and the file entry line.
#include <cstdint>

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
