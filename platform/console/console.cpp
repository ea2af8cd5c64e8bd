// The 80x25 text screen: one model for every program, shown either on a
// terminal (ANSI sequences) or, when standard output is a pipe or a file, as
// plain lines (line mode).
#include "platform/console/console.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console_internal.h"
#include "platform/errors.h"
#include "platform/processes/process_internal.h"
#include "platform/write_all.h"

namespace dos {
namespace {

// A cell's attribute: bits 0-3 foreground, 4-6 background, 7 blink, and bit 8
// set once the program has chosen a colour. Until then the terminal's own
// colours are used, so a program that never colours looks like any other
// command in the user's terminal.
using Attribute = std::uint16_t;
constexpr Attribute kDosColours = 0x100;
constexpr Attribute kTerminalDefault = 0;
// The colours DOS starts with, taken up when the first colour is set.
constexpr Attribute kDosStart = kDosColours | 0x07;
// Bit 9: the terminal's reverse video, for a highlight that needs no colour.
constexpr Attribute kReverse = 0x200;

struct Cell {
  unsigned char ch = ' ';
  Attribute attribute = kTerminalDefault;
};

// Output is batched: a walk may change the status line hundreds of
// thousands of times, so nothing is sent before a key wait, a delay, the end
// or a full buffer.
constexpr std::size_t kFlushThreshold = 64 * 1024;

struct Screen {
  using Row = std::array<Cell, kScreenColumns>;
  // The screen's size: DOS's 80x25, or the part of it that a smaller
  // terminal has (the rest of a row's cells is never used).
  int columns = kScreenColumns;
  int rows = kScreenRows;
  // A ring of rows: screen row r is cells[(top + r) % rows], so that a
  // scroll (every line end at the bottom, hundreds of thousands in a walk)
  // moves no cells.
  std::array<Row, kScreenRows> cells;
  // Whether a row's text goes on on the row below it (it reached the last
  // column and wrapped), by the same index as `cells`: line mode writes such
  // rows as one line.
  std::array<bool, kScreenRows> wraps{};
  int top = 0;
  std::size_t Index(int r) const { return static_cast<std::size_t>((top + r) % rows); }
  Row& Line(int r) { return cells[Index(r)]; }
  bool& Wraps(int r) { return wraps[Index(r)]; }
  int column = 0;  // 0-based
  int row = 0;
  Attribute attribute = kTerminalDefault;
  // The lowest row that text or a line end was written on; line mode writes
  // the rows down to it at the end.
  int lastWritten = -1;
  std::uint64_t changes = 0;
  // The current line: what was written since the cursor was last placed off
  // it (a line end, a cursor move to another row, a cleared screen). A path
  // longer than a row wraps, and the line then takes the rows from lineFirst
  // to lineLast; both go below 0 as the line scrolls off the top.
  int lineFirst = 0;
  int lineLast = 0;
  // The rows lines took beyond their first, less those of cleared lines: what
  // a pager has to count on top of the lines themselves.
  std::int64_t wrappedRows = 0;
  // Line mode: the rows of the current line that scrolled off the top. They
  // are written once the line is ended, and dropped when it is cleared, so
  // that a wrapped status line leaves nothing behind.
  struct HeldRow {
    Row cells;
    bool wraps;
  };
  std::vector<HeldRow> heldRows;

  bool terminal = false;
  // NO_COLOR or TERM=dumb: the terminal's own colours throughout.
  bool coloursAllowed = true;
  // A terminal written to in line mode (TERM=dumb, or too small for a
  // screen): it gets plain lines as a file does, but what stands above a
  // question reaches it before the wait for the key. The rows above
  // firstUnshown are in the output already (in a file too: written before a
  // key wait), and they leave the top without being written again; of the
  // open row (a teletype's question) the first openCount cells, as
  // openCells holds them.
  bool teletype = false;
  bool dumb = false;
  int firstUnshown = 0;
  int openRow = -1;
  int openCount = 0;
  std::array<Cell, kScreenColumns> openCells{};
  std::uint64_t shownAt = ~std::uint64_t{0};
  // Set while the model takes text that reached the terminal by standard
  // error: nothing of it is sent again.
  bool outsideText = false;
  std::string out;
  // The terminal's state as far as we know it; -1 unknown.
  int terminalRow = -1;
  int terminalColumn = -1;
  int terminalAttribute = -1;
  // Set once anything was drawn: from then on the top 80x25 of the terminal
  // is ours, and the way out must give it back.
  volatile sig_atomic_t taken = 0;
  volatile sig_atomic_t childHasTerminal = 0;
  // What the terminal really received: set once a drawing was sent, and the
  // lowest row with output at the last sending. Output still in the buffer
  // never reached the screen, so the way out places the cursor by these.
  volatile sig_atomic_t drawingSent = 0;
  volatile sig_atomic_t sentBottom = -1;
};

Screen& S() {
  static Screen screen;
  return screen;
}

volatile sig_atomic_t redrawPending = 0;

// Code page 437 as UTF-8: the control range as the PC shows it, 0 blank.
constexpr const char* kLowGlyphs =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr const char* kHighGlyphs =
    "⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";

struct GlyphTable {
  std::array<std::array<char, 5>, 256> glyph{};
  GlyphTable() {
    auto fill = [this](const char* utf8, int first) {
      int code = first;
      for (const char* p = utf8; *p != '\0'; ++code) {
        int length = 1;
        auto lead = static_cast<unsigned char>(*p);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        std::memcpy(glyph[code].data(), p, length);
        glyph[code][length] = '\0';
        p += length;
      }
    };
    fill(kLowGlyphs, 0);
    for (int c = 32; c < 127; ++c) glyph[c] = {static_cast<char>(c), '\0'};
    fill(kHighGlyphs, 127);
  }
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

// --- output ---------------------------------------------------------------

void Send(std::string_view bytes) {
  Screen& s = S();
  s.out.append(bytes.data(), bytes.size());
}

// The decimal digits of a non-negative number, last digit first. Plain
// characters in a buffer, so that the signal handler's restore can use it.
int ReversedDigits(int value, char (&digits)[12]) {
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return n;
}

void AppendNumber(std::string& out, int value) {
  char digits[12];
  for (int n = ReversedDigits(value, digits); n > 0;) out.push_back(digits[--n]);
}

// Set once a write to standard output failed: what follows is dropped, so
// that the report of the failure cannot fail the same way again.
bool outputFailed = false;

// The lowest row with output in the model: the last row written, or the
// cursor's row when text stands on it.
int ModelBottom() {
  const Screen& s = S();
  int bottom = s.lastWritten;
  if (s.column > 0 && s.row > bottom) bottom = s.row;
  return bottom;
}

void WriteOut() {
  Screen& s = S();
  if (outputFailed) {
    s.out.clear();
    return;
  }
  if (s.terminal && s.taken && !s.childHasTerminal) {
    // After this write the terminal shows the model (line ends on empty rows
    // send nothing, and need not). Noted before the write: a signal during
    // it finds the cursor placed below everything that may have arrived.
    s.sentBottom = ModelBottom();
    s.drawingSent = 1;
  }
  if (const int error = internal::WriteAll(STDOUT_FILENO, s.out.data(), s.out.size()); error != 0) {
    s.out.clear();
    outputFailed = true;
    // A reader that went away (`vfind '*.bak' | head`) ends the program the
    // way it ends every filter: silently, by the signal.
    if (error == EPIPE) internal::DieBySignal(SIGPIPE);
    FailCheckedOperation(DosErrorFromErrno(error, true), operation::kWriting, "CON");
  }
  s.out.clear();
}

void MaybeWriteOut() {
  if (S().out.size() >= kFlushThreshold) WriteOut();
}

// --- terminal renderer ------------------------------------------------------

constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void SendAttribute(Attribute attribute) {
  Screen& s = S();
  if (s.terminalAttribute == attribute) return;
  s.terminalAttribute = attribute;
  if (!(attribute & kDosColours)) {
    Send(attribute & kReverse ? "\x1b[0;7m" : "\x1b[0m");
    return;
  }
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string& out = s.out;
  out += "\x1b[0;";
  AppendNumber(out, foreground < 8 ? 30 + kAnsiOfDos[foreground] : 90 + kAnsiOfDos[foreground - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiOfDos[background]);
  if (attribute & 0x80) out += ";5";
  if (attribute & kReverse) out += ";7";
  out += 'm';
}

void SendCursor(int row, int column) {
  Screen& s = S();
  if (s.terminalRow == row && s.terminalColumn == column) return;
  s.out += "\x1b[";
  AppendNumber(s.out, row + 1);
  s.out += ';';
  AppendNumber(s.out, column + 1);
  s.out += 'H';
  s.terminalRow = row;
  s.terminalColumn = column;
}

void SendRow(int row) {
  Screen& s = S();
  SendCursor(row, 0);
  const Screen::Row& line = s.Line(row);
  for (int column = 0; column < s.columns; ++column) {
    SendAttribute(line[column].attribute);
    Send(Glyphs().glyph[line[column].ch].data());
  }
  s.terminalColumn = -1;
}

// The scroll region makes a line end on the last row scroll only the rows
// that are ours, as it would on DOS, also in a taller terminal.
void SendScrollRegion() {
  Screen& s = S();
  Send("\x1b[1;");
  AppendNumber(s.out, s.rows);
  Send("r");
}

// The whole screen from the model: at the first drawing, and after a resume.
void DrawAll(bool resumed) {
  Screen& s = S();
  s.taken = 1;
  if (resumed) {
    // What was waiting when the program stopped is drawn from the model
    // anyway, and its line ends would now scroll the whole terminal.
    s.out.clear();
    // Below our 25 rows the shell wrote its job messages and the typed
    // command; that is not part of the program's screen any more.
    int columns = 0, rows = 0;
    if (TerminalSize(columns, rows) && rows > s.rows) {
      Send("\x1b[0m\x1b[");
      AppendNumber(s.out, s.rows + 1);
      Send(";1H\x1b[J");
    }
  }
  SendScrollRegion();
  s.terminalRow = s.terminalColumn = 0;
  s.terminalAttribute = -1;
  for (int row = 0; row < s.rows; ++row) SendRow(row);
}

// Makes sure the terminal shows the model before a change is sent.
bool Drawing() {
  Screen& s = S();
  if (!s.terminal || s.childHasTerminal || s.outsideText) return false;
  if (!s.taken || redrawPending) {
    const bool resumed = s.taken && redrawPending;
    redrawPending = 0;
    DrawAll(resumed);
  }
  return true;
}

// Blanks `count` cells of a row in the current attribute. A terminal fills
// erased cells and scrolled-in rows with its own background unless it does
// background colour erase, so once the program has chosen colours the
// blanks are written as blanks; until then erasing is the terminal's own.
void EraseCells(int row, int column, int count) {
  Screen& s = S();
  SendCursor(row, column);
  SendAttribute(s.attribute);
  if (s.attribute & kDosColours) {
    s.out.append(static_cast<std::size_t>(count), ' ');
    s.terminalColumn += count;
    if (s.terminalColumn >= s.columns) s.terminalColumn = -1;
  } else {
    Send("\x1b[");
    AppendNumber(s.out, count);
    Send("X");
  }
}

// --- model ------------------------------------------------------------------

void Changed() { ++S().changes; }

void WriteRow(const Screen::Row& cells, bool wraps, std::string& out);
void WriteFinalRow(int row, bool wraps);
void ShowAgainFrom(int row);

// Line mode into a file: a row that is in the output already and changes
// again (the cursor went back up to it) is written again once final, as a
// new line, and so is every row below it. A teletype shows rows again from
// where the cursor goes back (ShowAgainFrom).
void BeforeChangeOfRow(int row) {
  Screen& s = S();
  if (!s.teletype && row < s.firstUnshown) s.firstUnshown = row;
}

// Line mode: the rows of the current line that left the top go out now.
void WriteHeldRows() {
  Screen& s = S();
  for (const Screen::HeldRow& row : s.heldRows) WriteRow(row.cells, row.wraps, s.out);
  s.heldRows.clear();
}

// A new line begins on `row`; the one before it is final.
void StartLine(int row) {
  Screen& s = S();
  if (!s.heldRows.empty()) WriteHeldRows();
  s.lineFirst = s.lineLast = row;
}

void ScrollUp() {
  Screen& s = S();
  // Drawn before the model moves, so that a first drawing or a redraw shows
  // the rows that the line end then scrolls.
  const bool drawing = Drawing();
  if (!s.terminal) {
    // Line mode: the top row leaves the screen now, as it is, unless it
    // belongs to the line still being written (and was not shown yet).
    if (s.lineFirst <= 0 && s.lineLast >= 0 && s.firstUnshown <= 0 && s.openRow != 0) {
      s.heldRows.push_back({s.Line(0), s.Wraps(0)});
    } else {
      WriteFinalRow(0, s.Wraps(0));
    }
    if (s.firstUnshown > 0) --s.firstUnshown;
    if (s.openRow > 0) --s.openRow;
  }
  // The old top row becomes the new bottom row, blank.
  s.top = (s.top + 1) % s.rows;
  s.Line(s.rows - 1).fill(Cell{' ', s.attribute});
  s.Wraps(s.rows - 1) = false;
  if (s.lastWritten >= 0) --s.lastWritten;
  --s.lineFirst;
  --s.lineLast;
  if (drawing) {
    SendCursor(s.rows - 1, 0);
    SendAttribute(s.attribute);
    Send("\n");
    s.terminalRow = s.rows - 1;
    s.terminalColumn = 0;
    if (s.attribute & kDosColours) EraseCells(s.rows - 1, 0, s.columns);
  }
  MaybeWriteOut();
}

void NextRow() {
  Screen& s = S();
  s.column = 0;
  if (s.row < s.rows - 1) {
    ++s.row;
  } else {
    ScrollUp();
  }
}

// Text that reaches column 80 goes on on the next row: the line takes one
// row more, unless it had taken that row before (text written again over a
// wrapped line after a backspace).
void Wrap() {
  Screen& s = S();
  s.Wraps(s.row) = true;
  NextRow();
  if (s.row > s.lineLast) {
    s.wrappedRows += s.row - s.lineLast;
    s.lineLast = s.row;
  }
}

// A line end: the cursor goes to the next row, where a new line begins.
void EndLine() {
  Screen& s = S();
  if (s.row > s.lastWritten) s.lastWritten = s.row;
  // The new line's row is named before the scroll, which moves it up with
  // the rest, so that the row leaving the top is not taken for part of it.
  StartLine(s.row + 1);
  NextRow();
}

void PutCharacter(unsigned char ch) {
  Screen& s = S();
  BeforeChangeOfRow(s.row);
  s.Line(s.row)[s.column] = Cell{ch, s.attribute};
  if (s.row > s.lastWritten) s.lastWritten = s.row;
  if (Drawing()) {
    SendCursor(s.row, s.column);
    SendAttribute(s.attribute);
    Send(Glyphs().glyph[ch].data());
    ++s.terminalColumn;
    // Past column 80 the terminal's own cursor is not where DOS's is (a
    // pending wrap, or column 81 of a wider terminal).
    if (s.terminalColumn >= s.columns) s.terminalColumn = -1;
  }
  if (++s.column == s.columns) Wrap();
}

// Line mode: the end of a row's text, trailing blanks removed; a row whose
// text goes on below is written whole.
int TextEnd(const Screen::Row& cells, bool wraps) {
  int end = S().columns;
  if (!wraps) {
    while (end > 0 && cells[end - 1].ch == ' ') --end;
  }
  return end;
}

// Line mode: the text of cells [from, end) of a row.
void AppendCells(const Screen::Row& cells, int from, int end, std::string& out) {
  // Printable ASCII is its own one byte: a row of it (the common case) is
  // copied straight into the output.
  int ascii = from;
  while (ascii < end && cells[ascii].ch >= 32 && cells[ascii].ch < 127) ++ascii;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(ascii - from));
  char* p = out.data() + start;
  for (int c = from; c < ascii; ++c) p[c - from] = static_cast<char>(cells[c].ch);
  const GlyphTable& glyphs = Glyphs();
  for (int c = ascii; c < end; ++c) {
    unsigned char ch = cells[c].ch;
    if (ch >= 32 && ch < 127) {
      out.push_back(static_cast<char>(ch));
    } else {
      out += glyphs.glyph[ch].data();
    }
  }
}

// Line mode: a row as a line of its own, trailing blanks removed; a row
// whose text goes on below is written whole and without a line end, so that
// a line wider than the screen reaches the output as the one line it is.
void WriteRow(const Screen::Row& cells, bool wraps, std::string& out) {
  AppendCells(cells, 0, TextEnd(cells, wraps), out);
  if (!wraps) out += '\n';
}

// A teletype: the open row's first `count` cells, of which the first
// openCount stand on the terminal already. What was added is appended; a
// change to what stands there is written over it from column 1 (a carriage
// return is all that a dumb terminal surely takes), blanking the rest of what
// stood, and with `cursorAfter` the cursor is brought back behind the text.
void ShowOpenRow(const Screen::Row& cells, int count, bool cursorAfter) {
  Screen& s = S();
  bool unchanged = count >= s.openCount;
  for (int c = 0; unchanged && c < s.openCount; ++c) unchanged = cells[c].ch == s.openCells[c].ch;
  if (unchanged) {
    AppendCells(cells, s.openCount, count, s.out);
    return;
  }
  s.out += '\r';
  AppendCells(cells, 0, count, s.out);
  if (count < s.openCount) {
    s.out.append(static_cast<std::size_t>(s.openCount - count), ' ');
    if (cursorAfter) {
      s.out += '\r';
      AppendCells(cells, 0, count, s.out);
    }
  }
}

// Line mode writes a row once it is final: as it leaves the top, and at the
// end. On a teletype a row shown before a question is not written again, and
// the open row gets what it still lacks.
void WriteFinalRow(int row, bool wraps) {
  Screen& s = S();
  if (row < s.firstUnshown) return;
  if (row != s.openRow) {
    WriteRow(s.Line(row), wraps, s.out);
    return;
  }
  const Screen::Row& cells = s.Line(row);
  ShowOpenRow(cells, TextEnd(cells, wraps), false);
  if (!wraps) s.out += '\n';
  s.openRow = -1;
  s.openCount = 0;
}

// A teletype: the question's row is final, with what it got since it was
// shown; one that never got text ends nothing.
void CloseOpenRow() {
  Screen& s = S();
  if (s.openRow < 0) return;
  if (s.openCount > 0 || s.openRow <= s.lastWritten) WriteFinalRow(s.openRow, false);
  s.openRow = -1;
  s.openCount = 0;
}

// A teletype: the cursor went back above rows that were shown. The
// terminal's open line is ended, and those rows are shown again as they
// stand then: twice rather than not at all.
void ShowAgainFrom(int row) {
  Screen& s = S();
  if (!s.teletype || row >= s.firstUnshown) return;
  if (s.openRow >= 0 && s.openCount > 0) s.out += '\n';
  s.openRow = -1;
  s.openCount = 0;
  s.firstUnshown = row;
}

// A teletype: text not shown yet, beyond the question's row as shown.
bool HoldsUnshownText() {
  Screen& s = S();
  if (!s.heldRows.empty()) return true;
  for (int row = s.firstUnshown; row <= s.lastWritten; ++row) {
    const Screen::Row& cells = s.Line(row);
    int from = 0;
    if (row == s.openRow) {
      for (; from < s.openCount; ++from) {
        if (cells[from].ch != s.openCells[from].ch) return true;
      }
    }
    for (int column = from; column < s.columns; ++column) {
      if (cells[column].ch != ' ') return true;
    }
  }
  return false;
}

// Line mode: the rows still on the screen, down to the last one written.
void WriteRemainingRows() {
  Screen& s = S();
  WriteHeldRows();
  // The last line ends here, also one that reached the last column.
  for (int row = s.firstUnshown; row <= s.lastWritten; ++row) WriteFinalRow(row, s.Wraps(row) && row < s.lastWritten);
  CloseOpenRow();
  s.firstUnshown = 0;
  WriteOut();
}

void ResetModel() {
  Screen& s = S();
  // A teletype keeps what it was shown, the question's row with what was
  // typed behind it; what follows begins a line of its own.
  CloseOpenRow();
  s.firstUnshown = 0;
  for (auto& row : s.cells) row.fill(Cell{' ', s.attribute});
  s.wraps.fill(false);
  s.row = s.column = 0;
  s.lastWritten = -1;
  // The line being written is cleared with the rest; rows of it that had
  // already scrolled off are dropped with it.
  s.heldRows.clear();
  s.lineFirst = s.lineLast = 0;
  Changed();
}

// The sequence that gives the terminal back, composed without the heap.
struct RestoreText {
  char text[96];
  int length = 0;
  void Add(const char* p) {
    while (*p != '\0' && length < static_cast<int>(sizeof text)) text[length++] = *p++;
  }
  void AddNumber(int value) {
    char digits[12];
    for (int n = ReversedDigits(value, digits); n > 0 && length < static_cast<int>(sizeof text);) {
      text[length++] = digits[--n];
    }
  }
};

void ComposeRestore(RestoreText& r, bool placeBelow) {
  const Screen& s = S();
  // CAN ends a sequence that an interrupted write may have left half sent.
  r.Add("\x18\x1b[0m");
  if (placeBelow) {
    // Below the last row that really reached the terminal: rows still in the
    // buffer were never seen, and the cursor must not skip over them.
    int bottom = s.sentBottom;
    // Resetting the scroll region homes the cursor, so the cursor is placed
    // afterwards: on the row below the output, scrolling when that is off
    // the bottom.
    r.Add("\x1b[r\x1b[");
    if (bottom + 1 < s.rows) {
      r.AddNumber(bottom + 2);
      r.Add(";1H");
    } else {
      r.AddNumber(s.rows);
      r.Add(";1H\r\n");
    }
  } else {
    r.Add("\x1b" "7\x1b[r\x1b" "8");
  }
  r.Add("\x1b[?25h");
}


}  // namespace

bool ScreenIsTerminal() { return S().terminal; }

int ScreenColumns() { return S().columns; }
int ScreenRows() { return S().rows; }
bool ColoursAllowed() { return S().coloursAllowed; }
bool ScreenIsTeletype() { return S().teletype; }
bool TerminalIsDumb() { return S().dumb; }

void ClearScreen() {
  Screen& s = S();
  // A file needs no screen that was cleared, but on a teletype the lines are
  // all the user sees: what was written there is kept (the warning before a
  // banner). A screen of blank rows leaves nothing, as in a file.
  if (s.teletype && HoldsUnshownText()) WriteRemainingRows();
  ResetModel();
  if (Drawing()) {
    SendAttribute(s.attribute);
    // Only the top 80x25 is ours: each row is erased to column 80, in the
    // current background as DOS clears.
    for (int row = 0; row < s.rows; ++row) EraseCells(row, 0, s.columns);
    SendCursor(0, 0);
    MaybeWriteOut();
  }
}

void ClearToEndOfLine() {
  Screen& s = S();
  BeforeChangeOfRow(s.row);
  Screen::Row& line = s.Line(s.row);
  for (int c = s.column; c < s.columns; ++c) line[c] = Cell{' ', s.attribute};
  // Its last column is blank now: the row no longer runs on below.
  s.Wraps(s.row) = false;
  Changed();
  if (Drawing()) {
    EraseCells(s.row, s.column, s.columns - s.column);
    MaybeWriteOut();
  }
}

void ClearCurrentLine() {
  Screen& s = S();
  const int first = std::max(s.lineFirst, 0);
  const int last = std::min(s.lineLast, s.rows - 1);
  BeforeChangeOfRow(first);
  ShowAgainFrom(first);
  // Rows that left the top are gone from the screen; line mode drops them.
  s.heldRows.clear();
  s.wrappedRows -= s.lineLast - s.lineFirst;
  for (int row = first; row <= last; ++row) {
    s.Line(row).fill(Cell{' ', s.attribute});
    s.Wraps(row) = false;
  }
  // The rows below the first are free again, as if never written.
  if (s.lastWritten > first && s.lastWritten <= last) s.lastWritten = first;
  s.row = first;
  s.column = 0;
  s.lineFirst = s.lineLast = first;
  Changed();
  if (Drawing()) {
    for (int row = first; row <= last; ++row) EraseCells(row, 0, s.columns);
    MaybeWriteOut();
  }
}

int CurrentLineRows() { return S().lineLast - S().lineFirst + 1; }

std::int64_t WrappedRowCount() { return S().wrappedRows; }

void SetCursor(int column, int row) {
  Screen& s = S();
  s.column = column < 1 ? 0 : (column > s.columns ? s.columns - 1 : column - 1);
  s.row = row < 1 ? 0 : (row > s.rows ? s.rows - 1 : row - 1);
  ShowAgainFrom(s.row);
  // A move within the line's own rows (to a column of the row being
  // written, or back over a wrap) goes on with the line; any other row
  // begins a new one, which nothing above runs on into.
  if (s.row < std::max(s.lineFirst, 0) || s.row > s.lineLast) {
    StartLine(s.row);
    if (s.row > 0) s.Wraps(s.row - 1) = false;
  }
}

int CursorColumn() { return S().column + 1; }
int CursorRow() { return S().row + 1; }

void SetForeground(int colour, bool blink) {
  Screen& s = S();
  if (!s.coloursAllowed) return;
  if (!(s.attribute & kDosColours)) s.attribute = kDosStart;
  s.attribute = static_cast<Attribute>((s.attribute & 0x370) | (colour & 0x0F) | (blink ? 0x80 : 0));
}

void SetBackground(int colour) {
  Screen& s = S();
  if (!s.coloursAllowed) return;
  if (!(s.attribute & kDosColours)) s.attribute = kDosStart;
  s.attribute = static_cast<Attribute>((s.attribute & 0x38F) | ((colour & 0x07) << 4));
}

void SetReverseVideo(bool on) {
  Screen& s = S();
  s.attribute = static_cast<Attribute>(on ? s.attribute | kReverse : s.attribute & ~kReverse);
}

namespace {

// Bell, backspace, line feed and carriage return as the teletype does them;
// false for a glyph.
bool ControlCharacter(unsigned char ch) {
  Screen& s = S();
  switch (ch) {
    case 7:
      if (Drawing()) Send("\a");
      return true;
    case 8:
      if (s.column > 0) --s.column;
      return true;
    case 10: {
      int column = s.column;
      EndLine();
      s.column = column;
      return true;
    }
    case 13:
      s.column = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

void WriteText(std::string_view text) {
  Screen& s = S();
  if (!s.terminal) {
    // Line mode draws nothing: a glyph only goes into its cell. Every status
    // line of a walk comes this way, so it skips the drawing path.
    Screen::Row* line = &s.Line(s.row);
    for (char c : text) {
      auto ch = static_cast<unsigned char>(c);
      if (ch < 14 && ControlCharacter(ch)) {
        line = &s.Line(s.row);
        continue;
      }
      (*line)[static_cast<std::size_t>(s.column)] = Cell{ch, s.attribute};
      if (s.row > s.lastWritten) s.lastWritten = s.row;
      if (++s.column == s.columns) {
        Wrap();
        line = &s.Line(s.row);
      }
    }
  } else {
    for (char c : text) {
      auto ch = static_cast<unsigned char>(c);
      if (ch >= 14 || !ControlCharacter(ch)) PutCharacter(ch);
    }
  }
  Changed();
}

void WriteLineEnd() {
  EndLine();
  Changed();
}

// Sends the terminal's own state back through the normal output path (the
// signal handler writes it directly instead).
void SendRestore(bool placeBelow) {
  RestoreText r;
  ComposeRestore(r, placeBelow);
  S().out.assign(r.text, r.length);
  WriteOut();
}

void FlushScreen() {
  Screen& s = S();
  if (Drawing()) {
    SendCursor(s.row, s.column);
    SendAttribute(s.attribute);
  }
  if (!s.out.empty()) WriteOut();
}

std::string ScreenRowText(int row) {
  std::string text;
  Screen& s = S();
  if (row < 1 || row > s.rows) return text;
  const Screen::Row& line = s.Line(row - 1);
  for (int column = 0; column < s.columns; ++column) text.push_back(static_cast<char>(line[column].ch));
  return text;
}

namespace internal {

void ConsoleStart() {
  Screen& s = S();
  s.terminal = ::isatty(STDOUT_FILENO) == 1;
  // As the no-color convention has it: set and not empty. A dumb terminal
  // knows no colours at all.
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  s.coloursAllowed = !(noColour != nullptr && *noColour != '\0') && !dumb;
  s.dumb = s.terminal && dumb;
  if (s.dumb) {
    // It takes no escape sequence: its lines are written as to a file.
    s.terminal = false;
    s.teletype = true;
    return;
  }
  int columns = 0, rows = 0;
  if (!s.terminal || !TerminalSize(columns, rows)) return;
  if (columns < kSmallestColumns || rows < kSmallestRows) {
    // Too small for a screen at all: its lines are written as to a file,
    // whole, and the terminal wraps them.
    s.terminal = false;
    s.teletype = true;
    return;
  }
  // DOS's screen in the top left of a larger terminal; a smaller one gets a
  // screen of its own size, so that nothing is drawn where it cannot be seen.
  s.columns = std::min(columns, kScreenColumns);
  s.rows = std::min(rows, kScreenRows);
  // The ring of rows is laid out afresh for its new size (nothing has been
  // written before the start).
  if (s.rows != kScreenRows) ResetModel();
}

void ConsoleFinish() {
  Screen& s = S();
  if (!s.terminal) {
    WriteRemainingRows();
    return;
  }
  if (!s.taken || s.childHasTerminal) {
    WriteOut();
    return;
  }
  WriteOut();
  SendRestore(true);
  s.taken = 0;
}

void ConsoleRestoreTerminalFromSignal() {
  const Screen& s = S();
  // Nothing to give back while no drawing has reached the terminal.
  if (!s.terminal || !s.taken || !s.drawingSent || s.childHasTerminal) return;
  RestoreText r;
  ComposeRestore(r, true);
  internal::WriteAll(STDOUT_FILENO, r.text, static_cast<std::size_t>(r.length));
}

void ConsoleRedrawLater() {
  if (S().taken) redrawPending = 1;
}

void ConsoleBeforeChild() {
  Screen& s = S();
  if (!s.terminal) {
    // The child's output goes after ours, and ours starts again below it.
    WriteRemainingRows();
    ResetModel();
    return;
  }
  FlushScreen();
  if (s.taken) {
    // The child starts writing where our cursor is, in the terminal's
    // own colours and with the whole terminal to scroll.
    SendRestore(false);
  }
  s.childHasTerminal = 1;
}

void ConsoleAfterChild() {
  Screen& s = S();
  if (!s.terminal) return;
  s.childHasTerminal = 0;
  // The child has drawn what it liked: the model no longer knows the cells,
  // and the cursor is wherever the child left it.
  for (auto& row : s.cells) row.fill(Cell{' ', s.attribute});
  s.wraps.fill(false);
  s.lastWritten = -1;
  int row = s.rows, column = 1;
  if (internal::QueryTerminalCursor(row, column)) {
    if (row > s.rows) {
      // The child scrolled below our rows: scroll its last line up to our
      // last row, so that what we write next comes after it.
      Send("\x1b[");
      AppendNumber(s.out, row - s.rows);
      Send("S");
      row = s.rows;
    }
  }
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  if (column > s.columns) column = s.columns;
  SendScrollRegion();
  s.terminalRow = s.terminalColumn = -1;
  s.terminalAttribute = -1;
  s.taken = 1;
  s.row = row - 1;
  s.column = column - 1;
  s.lastWritten = s.row - (column == 1 ? 1 : 0);
  s.lineFirst = s.lineLast = s.row;
  SendCursor(s.row, s.column);
  WriteOut();
  Changed();
}

std::uint64_t ScreenChangeCount() { return S().changes; }

void ConsoleBeforeKeyWait() {
  Screen& s = S();
  // A teletype was shown the question already (ConsoleShowQuestion).
  if (!s.terminal && !s.teletype && !s.childHasTerminal && s.lastWritten <= s.lineLast) {
    // Line mode: the rows above the line being written (the question) go
    // out now, as they would when they scrolled off, so that the output has
    // been written to, and a failed write has ended the run, before the
    // answer is taken. The question's own line stays on the screen, to be
    // answered or cleared there.
    for (int row = s.firstUnshown; row < s.lineFirst; ++row) WriteFinalRow(row, s.Wraps(row));
    s.firstUnshown = std::max(s.firstUnshown, s.lineFirst);
  }
  FlushScreen();
}

void ConsoleShowQuestion() {
  Screen& s = S();
  if (!s.teletype || s.changes == s.shownAt) return;
  s.shownAt = s.changes;
  WriteHeldRows();
  ShowAgainFrom(s.row);
  for (int row = s.firstUnshown; row < s.row; ++row) WriteFinalRow(row, s.Wraps(row));
  // The question's row up to the cursor: the answer typed follows it there.
  const Screen::Row& cells = s.Line(s.row);
  if (s.openRow != s.row) s.openCount = 0;
  ShowOpenRow(cells, s.column, true);
  s.openRow = s.row;
  s.openCells = cells;
  s.openCount = s.column;
  s.firstUnshown = s.row;
  WriteOut();
}

namespace {

// Standard error writes on the terminal that the screen is drawn on.
bool StandardErrorIsScreen() {
  struct stat screen{}, error{};
  return ::fstat(STDOUT_FILENO, &screen) == 0 && ::fstat(STDERR_FILENO, &error) == 0 && S_ISCHR(screen.st_mode) &&
         S_ISCHR(error.st_mode) && screen.st_rdev == error.st_rdev;
}

bool DrawnOnTheTerminal() {
  const Screen& s = S();
  return s.terminal && s.taken && !s.childHasTerminal;
}

}  // namespace

void ConsoleBeforeErrorText() {
  Screen& s = S();
  if (!StandardErrorIsScreen()) return;
  if (s.teletype) {
    // The lines so far stand above the report, as they came.
    WriteRemainingRows();
    ResetModel();
    return;
  }
  if (!DrawnOnTheTerminal()) return;
  FlushScreen();
  // The report begins a row of its own.
  if (s.column > 0) {
    WriteLineEnd();
    FlushScreen();
  }
}

void ConsoleAfterErrorText(std::string_view text) {
  Screen& s = S();
  if (!DrawnOnTheTerminal() || !StandardErrorIsScreen()) return;
  // The text went to the terminal at the cursor and took its rows there: the
  // model takes it too, without sending it again, so that the way out puts
  // the cursor below it and not back on it.
  s.outsideText = true;
  for (char c : text) PutCharacter(static_cast<unsigned char>(c));
  EndLine();
  s.outsideText = false;
  Changed();
  s.sentBottom = ModelBottom();
  s.drawingSent = 1;
  s.terminalRow = s.terminalColumn = -1;
  s.terminalAttribute = -1;
}

std::string CurrentLineText() {
  Screen& s = S();
  std::string text;
  for (const Screen::HeldRow& row : s.heldRows) {
    for (int column = 0; column < s.columns; ++column) text.push_back(static_cast<char>(row.cells[column].ch));
  }
  for (int row = std::max(s.lineFirst, 0); row <= s.row; ++row) {
    const Screen::Row& line = s.Line(row);
    for (int column = 0; column < s.columns; ++column) text.push_back(static_cast<char>(line[column].ch));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

const char* Cp437Glyph(unsigned char c) { return Glyphs().glyph[c].data(); }

}  // namespace internal
}  // namespace dos
