#pragma once
// The 80x25 text screen. Texts are code page 437; the layer shows them as
// UTF-8. On a terminal the changes are sent as ANSI sequences; otherwise
// (line mode) only text is written: each row as it scrolls off the top, and at
// the end the rows still on the screen down to the last one written.
#include <string>
#include <string_view>

namespace dos {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

bool ScreenIsTerminal();

void ClearScreen();
void ClearToEndOfLine();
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

// Writes text at the cursor, wrapping at column 80 and scrolling at row 25.
// Character 7 rings the bell (on a terminal only) and takes no cell.
void WriteText(std::string_view text);
void WriteLineEnd();

// Sends what is pending to the terminal or the output file.
void FlushScreen();

// The text of one screen row (1-based), trailing blanks kept; for tests and
// for the prompt copy on standard error.
std::string ScreenRowText(int row);

}  // namespace dos
