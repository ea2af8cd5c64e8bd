#pragma once
// What the process and keyboard parts of the platform need from the console,
// beyond the public screen interface.
#include <cstdint>
#include <string>
#include <string_view>

namespace dos::internal {

// Decides between the terminal renderer and line mode (standard output a
// terminal or not). Called once by StartProgram; the model works before it
// too, in line mode.
void ConsoleStart();

// The way out: line mode writes the rows still on the screen; on a terminal
// the pending output is sent and the terminal left as it was.
void ConsoleFinish();

// Puts the terminal's colours, scroll region and cursor back as they were
// and places the cursor below the output. Only write(2) and stack memory, so
// signal handlers may call it; does nothing when nothing was ever drawn.
void ConsoleRestoreTerminalFromSignal();

// After a suspend: the screen is drawn again from the model at the next
// screen operation or key wait. Safe in a signal handler.
void ConsoleRedrawLater();

// Around a started program: the rows so far are written (line mode, and the
// model starts again empty) or the terminal is handed over (terminal mode);
// afterwards the cursor is learnt from the terminal once.
void ConsoleBeforeChild();
void ConsoleAfterChild();

// Before a key is waited for: the screen's output is sent, and in line mode
// the rows down to the cursor too (the question whose answer is read next),
// so that a failed write ends the run before the answer is taken.
void ConsoleBeforeKeyWait();

// Before a wait for a key: on a teletype (a terminal written to in line
// mode) the lines so far and the question's row up to the cursor are
// written, once per change of the screen.
void ConsoleShowQuestion();

// Around a line written on standard error: where that is the screen's own
// terminal, the report begins a row of its own below what was drawn, and the
// model takes the rows it took, so that the way out places the cursor below
// it. On a teletype the lines so far are written first.
void ConsoleBeforeErrorText();
void ConsoleAfterErrorText(std::string_view text);

// Counts changes of the screen model, so the prompt copy on standard error
// is written once per prompt.
std::uint64_t ScreenChangeCount();

// The current line from its first row down to the cursor's, rows that line
// mode holds back included, without trailing blanks: the prompt copy on
// standard error of a question that wrapped.
std::string CurrentLineText();

// The UTF-8 form of a code page 437 character as the screen shows it
// (the control range as the PC's glyphs).
const char* Cp437Glyph(unsigned char c);

// A cursor report from the terminal ("ESC [ row ; column R"), read through
// the keyboard; false when the keyboard is no terminal or it did not answer.
bool QueryTerminalCursor(int& row, int& column);

}  // namespace dos::internal
