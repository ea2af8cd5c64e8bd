#pragma once
// Number and attribute texts, the command tail and the file entry line.
#include <cstdint>
#include <functional>
#include <vector>

#include "lib/settings.h"
#include "platform/file_system/search.h"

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
// The command tail in code page 437 (names in it are the DOS view's), and as
// typed, for a command handed on to the interpreter.
Text CommandTail();
Text CommandTailAsTyped();
Text FileEntryReportText(const DirectoryEntry& entry);
// The screen form on the current row, and the report form to ReportFile and
// PrinterOutput when asked; the caller writes the line ends, and
// `columnsAfter` more columns on the same line ("  Deleted"), which the page
// must have room for too.
void FileEntryLine(const DirectoryEntry& entry, bool toReport, bool toPrinter, int columnsAfter = 0);

// One figure of a totals block, with its label on the screen and in the
// report file and on the printer.
struct TotalLine {
  Text screenLabel;
  Text reportLabel;
  std::int64_t figure = 0;
};

// The closing block of a listing: on the screen an empty line and, in colour
// 9, a rule of 65 hyphens and the totals; the same rule and totals between
// empty lines to ReportFile and PrinterOutput when they are on. The caller
// has counted the block's lines for PageControl.
void ShowTotalLines(const std::vector<TotalLine>& totals);
// The block with the three totals of directories, matching files and bytes.
void ShowTotalsBlock(std::int64_t directories, std::int64_t files, std::int64_t bytes);

// The directory's path with a trailing backslash, as the listings head it.
Text DirectoryHeading(const Text& directory);
// The heading in colour 11 on the current row, cleared first, without a line
// end: it stays as the heading of the entries when something is listed.
void ShowStatusLine(const Text& heading);

// A listing program's part of the listing loop: which entries of the search
// it lists, and how it lists one (its FileEntryLine and whatever follows,
// the line end and PageControl included).
struct EntryListing {
  std::function<bool(dos::DirectorySearch&)> isListed;
  std::function<void(dos::DirectorySearch&)> listEntry;
  // The listing asks size, date and attributes of most entries and changes
  // each one it lists (VDELBUT): those are fetched ahead of it.
  bool fetchesDetailsAhead = false;
};

// The listing loop of the listing programs, below the status line that the
// caller has written: the search's entries for the mask in the order it
// returns them; before the first one listed, the heading to ReportFile and
// PrinterOutput when on and the status line kept on the screen; the status
// line again below the last one.
void ListEntries(const Text& heading, const Text& mask, const EntryListing& listing);

// Lists the entries of the current directory that match the mask, as the
// listing programs show a directory: the directory's path (with a trailing
// backslash) as a status line that stays as the heading only when something
// is listed, each match as its FileEntryLine on the screen and, when on, in
// the report file and on the printer, and the status line again below the
// last entry. Skips the names beginning with "."; adds to the counts.
void ListMatchingEntries(const Text& directory, const Text& mask, std::int64_t& files, std::int64_t& bytes);
