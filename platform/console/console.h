#pragma once
// The 80x25 text screen. Texts are code page 437; the layer shows them as
// UTF-8. On a terminal the changes are sent as ANSI sequences; otherwise
// (line mode) only text is written: each row as it scrolls off the top, and at
// the end the rows still on the screen down to the last one written.
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// DOS's screen, and the largest that a program gets.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// A terminal smaller than this in either direction is written to as a file
// is (line mode).
inline constexpr int kSmallestColumns = 40;
inline constexpr int kSmallestRows = 12;

bool ScreenIsTerminal();
// The screen the program writes on: 80x25, or the terminal's own size where
// that is smaller (at least kSmallestColumns x kSmallestRows). Text wraps at
// its last column and scrolls at its last row. Line mode is 80x25.
int ScreenColumns();
int ScreenRows();
// False when NO_COLOR (not empty) or TERM=dumb asks for no colours: colour
// changes are then ignored, as with Mono.
bool ColoursAllowed();
// Standard output is a terminal that gets plain lines, as a file does:
// TERM=dumb (it takes no escape sequence) or one too small for a screen.
// What stands above a question is written before the wait for its key.
bool ScreenIsTeletype();
// Standard output is a terminal that TERM=dumb says takes no escape
// sequence: nothing can be placed on it.
bool TerminalIsDumb();

void ClearScreen();
void ClearToEndOfLine();

// The current line is the text written since the cursor was last placed on
// another row (a line end, SetCursor, ClearScreen); text longer than a row
// wraps, and the line then takes every row it reached. The rows it takes:
int CurrentLineRows();
// Blanks every row of the current line that is still on the screen and puts
// the cursor in column 1 of its first one; in line mode none of it is
// written, also what already scrolled off the top.
void ClearCurrentLine();
// The rows that lines took beyond their first, less those of the lines
// cleared: a pager adds the growth since its last look to the lines it was
// told of.
std::int64_t WrappedRowCount();
// 1-based column and row, as DOS's text screen counts them.
void SetCursor(int column, int row);
int CursorColumn();
int CursorRow();

// Foreground 0 to 15 and the blink bit; background 0 to 7.
void SetForeground(int colour, bool blink);
void SetBackground(int colour);
// The terminal's reverse video over the current colours (or over the
// terminal's own while no colour was chosen).
void SetReverseVideo(bool on);

// The size of the terminal that standard output is; false when it is none.
bool TerminalSize(int& columns, int& rows);

// Writes text at the cursor, wrapping at the last column and scrolling at the
// last row.
// Character 7 rings the bell (on a terminal only) and takes no cell.
void WriteText(std::string_view text);
void WriteLineEnd();

// Sends what is pending to the terminal or the output file.
void FlushScreen();

// The text of one screen row (1-based), trailing blanks kept; for tests and
// for the prompt copy on standard error.
std::string ScreenRowText(int row);

}  // namespace dos
