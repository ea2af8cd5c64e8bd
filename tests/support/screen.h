#pragma once
// A program on a pseudo-terminal of 80x25, its screen read through libvterm.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt_test {

struct ScreenCell {
  std::string text;     // UTF-8 of the character, " " for an empty cell
  int foreground = -1;  // ANSI palette index 0..15, -1 the terminal default
  int background = -1;
  bool blink = false;
  bool reverse = false;
};

// The pseudo-terminal's size; Text still reads 80x25 (blank beyond), Row
// reads 80 columns of any row; Cell reads any cell of the terminal.
struct TerminalSize {
  int rows = 25;
  int columns = 80;
  // Erased cells and scrolled-in rows take the current background colour
  // (xterm, VTE, libvterm). Without it they take the terminal's own, as on
  // terminals that lack the capability.
  bool backgroundColourErase = true;
};

class ScreenSession {
 public:
  ScreenSession(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment,
                const std::string& workingDirectory, TerminalSize size = {});
  ~ScreenSession();

  void Type(std::string_view keys);
  // Reads output until the text is on the screen; false after the timeout.
  bool WaitFor(std::string_view text, int timeoutMilliseconds = 5000);
  // Reads output until `text` has arrived `occurrences` times in all: the
  // bytes, not the screen, so that a prompt that comes again is told from
  // the one before it. False after the timeout or once the program ended.
  bool WaitForOutput(std::string_view text, int occurrences, int timeoutMilliseconds = 5000);
  // The terminal's size.
  int Rows() const;
  int Columns() const;
  std::string Row(int row);            // 1-based, 80 characters
  std::string Text();                  // all 25 rows, '\n' between
  ScreenCell Cell(int column, int row);  // 1-based
  // Where the terminal's cursor is (1-based).
  int CursorRow();
  int CursorColumn();
  // Bytes that another program (the shell, while ours is stopped) writes on
  // the same terminal.
  void WriteFromOutside(std::string_view bytes);
  // Waits for the end; the exit code, or -1 after the timeout.
  int WaitForExit(int timeoutMilliseconds = 5000);
  void Signal(int signalNumber);
  // Closes the terminal as a terminal window that is closed does: the
  // program gets SIGHUP, and its reads and writes of it fail.
  void HangUp();
  // Terminal modes of the pty after the program ended (echo, canonical).
  bool TerminalInNormalMode();
  const std::string& RawOutput() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vt_test
