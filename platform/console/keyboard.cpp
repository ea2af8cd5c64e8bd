// The keyboard: a terminal in raw mode, or the bytes of standard input.
#include "platform/console/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/console/keyboard_internal.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/names.h"
#include "platform/write_all.h"

namespace dos {
namespace internal {

// --- decoding ---------------------------------------------------------------

namespace {

struct SequenceCode {
  const char* body;  // the bytes after ESC
  int scanCode;
};

// The forms xterm, VTE, the Linux console, rxvt and screen/tmux send.
constexpr SequenceCode kSequences[] = {
    {"[A", 72}, {"[B", 80}, {"[C", 77}, {"[D", 75}, {"[H", 71}, {"[F", 79},
    {"OA", 72}, {"OB", 80}, {"OC", 77}, {"OD", 75}, {"OH", 71}, {"OF", 79},
    {"[1~", 71}, {"[7~", 71}, {"[4~", 79}, {"[8~", 79},
    {"[2~", 82}, {"[3~", 83}, {"[5~", 73}, {"[6~", 81},
    {"OP", 59}, {"OQ", 60}, {"OR", 61}, {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
    {"[23~", 133}, {"[24~", 134},
    {"[[A", 59}, {"[[B", 60}, {"[[C", 61}, {"[[D", 62}, {"[[E", 63},
};

}  // namespace

constexpr int kCtrlAtScanCode = 3;

void KeyDecoder::Finish(int scanCode) {
  sequence_.clear();
  keys_.push_back(0);
  keys_.push_back(scanCode);
}

// A sequence we do not know is dropped whole: a stray key code would do
// more harm than a key that does nothing.
void KeyDecoder::GiveUp() { sequence_.clear(); }

void KeyDecoder::Feed(unsigned char byte) {
  if (sequence_.empty()) {
    switch (byte) {
      case 27:
        sequence_.push_back(byte);
        return;
      case 10:
      case 13:
        keys_.push_back(13);
        return;
      case 127:
        keys_.push_back(8);
        return;
      case 0:
        // Ctrl-@ (Ctrl-Space): DOS gives it as the extended key 3. A bare 0
        // would make the next key read as its scan code.
        Finish(kCtrlAtScanCode);
        return;
      default:
        keys_.push_back(byte);
        return;
    }
  }
  if (sequence_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      sequence_.push_back(byte);
      return;
    }
    // Esc and then an ordinary key, typed quickly (or Alt and a key).
    sequence_.clear();
    keys_.push_back(27);
    if (byte == 27) {
      sequence_.push_back(byte);
    } else {
      Feed(byte);
    }
    return;
  }
  sequence_.push_back(byte);
  // The Linux console's F1 to F5: ESC [ [ letter.
  if (sequence_.size() == 3 && sequence_[1] == '[' && byte == '[') return;
  bool final = sequence_[1] == 'O' ? true : (byte >= 0x40 && byte <= 0x7E);
  if (!final) {
    if (sequence_.size() > 16) GiveUp();
    return;
  }
  // Modifiers ("ESC [ 1 ; 5 A", "ESC [ 3 ; 2 ~") are ignored: the key is
  // the key without them.
  std::string body(sequence_.begin() + 1, sequence_.end());
  std::size_t semicolon = body.find(';');
  if (semicolon != std::string::npos) {
    // "ESC [ 1 ; 5 A" is Ctrl+Up: the 1 only carries the modifier.
    const bool onlyModifier = body.compare(0, semicolon, "[1") == 0 && body.back() != '~';
    const std::size_t headLength = onlyModifier ? 1 : semicolon;
    body.erase(headLength, body.size() - headLength - 1);
  }
  for (const SequenceCode& code : kSequences) {
    if (body == code.body) {
      Finish(code.scanCode);
      return;
    }
  }
  GiveUp();
}

void KeyDecoder::Timeout() {
  if (sequence_.empty()) return;
  // A lone Esc, or Esc followed by '[' or 'O' typed by hand.
  std::vector<unsigned char> bytes(sequence_.begin() + 1, sequence_.end());
  sequence_.clear();
  keys_.push_back(27);
  for (unsigned char b : bytes) {
    if (b == 0) {
      keys_.push_back(0);
      keys_.push_back(kCtrlAtScanCode);
    } else {
      keys_.push_back(b);
    }
  }
}

std::vector<int> DecodeTerminalKeys(std::string_view bytes) {
  KeyDecoder decoder;
  for (char c : bytes) decoder.Feed(static_cast<unsigned char>(c));
  decoder.Timeout();
  return {decoder.Keys().begin(), decoder.Keys().end()};
}

}  // namespace internal

namespace {

struct Keyboard {
  bool terminal = false;
  bool rawSet = false;
  termios original{};
  termios raw{};
  bool ended = false;
  internal::KeyDecoder decoder;
  // Pipe input: a CR LF pair is one Enter.
  bool lastWasCr = false;
  // The prompt copy on standard error.
  std::uint64_t promptCopiedAt = ~std::uint64_t{0};
  bool promptOnStderr = false;
};

Keyboard& K() {
  static Keyboard keyboard;
  return keyboard;
}

// A cursor query sent and its answer not read yet. A way out that comes
// meanwhile (a signal) reads the answer first: arriving after the terminal's
// modes are back, it would be echoed on the screen and read by the shell as
// typed text.
volatile sig_atomic_t cursorQueryPending = 0;
constexpr int kLateAnswerMilliseconds = 200;

// Milliseconds on the monotonic clock since `start`; safe in a signal
// handler.
long MillisecondsSince(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Only calls that a signal handler may make.
void DiscardPendingCursorAnswer() {
  if (!cursorQueryPending) return;
  cursorQueryPending = 0;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    long elapsed = MillisecondsSince(start);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (elapsed >= kLateAnswerMilliseconds || ::poll(&p, 1, static_cast<int>(kLateAnswerMilliseconds - elapsed)) <= 0)
      return;
    unsigned char b;
    if (::read(STDIN_FILENO, &b, 1) <= 0 || b == 'R') return;
  }
}

void WriteStderr(const std::string& text) { internal::WriteAll(STDERR_FILENO, text.data(), text.size()); }

// Waits up to `milliseconds` (-1 for ever) for standard input to be
// readable; false on timeout.
bool WaitReadable(int milliseconds) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int n = ::poll(&p, 1, milliseconds);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // let read report it
    // A resume from a suspend redraws while we wait.
    FlushScreen();
  }
}

// Reads what is there into the decoder; marks the end of input.
void ReadAvailable() {
  Keyboard& k = K();
  unsigned char buffer[256];
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      k.decoder.Timeout();
      k.ended = true;
    }
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    unsigned char b = buffer[i];
    if (k.terminal) {
      k.decoder.Feed(b);
      continue;
    }
    // Standard input not a terminal: its bytes are the keys; a line feed
    // (or a CR, or a CR LF pair) is Enter.
    if (b == '\n' && k.lastWasCr) {
      k.lastWasCr = false;
      continue;
    }
    k.lastWasCr = b == '\r';
    k.decoder.Keys().push_back(b == '\n' || b == '\r' ? 13 : b);
  }
}

// Completes an escape sequence that has begun: more bytes within the
// timeout, or the Esc key.
void SettleSequence() {
  Keyboard& k = K();
  while (k.decoder.Pending() && !k.ended) {
    if (!WaitReadable(internal::kEscapeTimeoutMilliseconds)) {
      k.decoder.Timeout();
      return;
    }
    ReadAvailable();
  }
}

bool KeyWaiting() {
  Keyboard& k = K();
  if (!k.decoder.Keys().empty() || k.ended) return true;
  if (WaitReadable(0)) {
    ReadAvailable();
    SettleSequence();
  }
  return !k.decoder.Keys().empty() || k.ended;
}

// No question is asked invisibly: with the screen in a file and the keys
// from a terminal, the prompt's line goes to standard error as well, once.
void CopyPromptIfInvisible() {
  Keyboard& k = K();
  // A terminal that gets plain lines shows the question itself.
  internal::ConsoleShowQuestion();
  if (!QuestionsOnStandardError()) return;
  std::uint64_t now = internal::ScreenChangeCount();
  if (now == k.promptCopiedAt) return;
  k.promptCopiedAt = now;
  // A question with a long path wraps: the whole line is the prompt.
  std::string line = internal::CurrentLineText();
  if (line.empty()) return;
  std::string text;
  for (char c : line) text += internal::Cp437Glyph(static_cast<unsigned char>(c));
  WriteStderr(text);
  k.promptOnStderr = true;
}

void EndPromptLine() {
  Keyboard& k = K();
  if (!k.promptOnStderr) return;
  k.promptOnStderr = false;
  WriteStderr("\n");
}

int TakeKey() {
  Keyboard& k = K();
  int key = k.decoder.Keys().front();
  k.decoder.Keys().pop_front();
  return key;
}

}  // namespace

bool KeyboardIsTerminal() { return K().terminal; }

bool QuestionsOnStandardError() { return !ScreenIsTerminal() && !ScreenIsTeletype() && K().terminal; }

bool KeyPressed() {
  FlushScreen();
  const bool waiting = KeyWaiting();
  if (!waiting) CopyPromptIfInvisible();
  internal::ConsoleBeforeKeyWait();
  return waiting;
}

int ReadKey() {
  Keyboard& k = K();
  FlushScreen();
  // While the user is waited for, anything on the disk may change: no
  // stat taken before, or during the wait, counts afterwards.
  const EntriesChanging waiting;
  const bool keyThere = KeyWaiting();
  if (!keyThere) CopyPromptIfInvisible();
  internal::ConsoleBeforeKeyWait();
  if (!keyThere) {
    while (k.decoder.Keys().empty() && !k.ended) {
      WaitReadable(-1);
      ReadAvailable();
      SettleSequence();
    }
  }
  if (k.decoder.Keys().empty()) return kEndOfInput;
  int key = TakeKey();
  // The rest of an extended key follows at once; the prompt line on
  // standard error ends with the whole key.
  if (key != 0) EndPromptLine();
  return key;
}

namespace {

// How many bytes a UTF-8 character that begins with `lead` has; 0 for a byte
// that begins none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

LineEnd ReadEchoedLine(std::string& line, int maxLength, bool escapeLeaves, TypedLine form) {
  Keyboard& k = K();
  line.clear();
  bool mirror = QuestionsOnStandardError();
  // The terminal sends UTF-8: each character is echoed, erased and counted
  // as one, in code page 437, while its bytes are kept as typed.
  std::string shown, typed, pending;
  std::vector<std::size_t> lengths;
  auto addCharacter = [&](char c, std::string_view bytes) {
    if (static_cast<int>(shown.size()) >= maxLength) return;
    shown.push_back(c);
    typed.append(bytes);
    lengths.push_back(bytes.size());
    WriteText(std::string_view(&c, 1));
    if (mirror) {
      WriteStderr(internal::Cp437Glyph(static_cast<unsigned char>(c)));
      k.promptOnStderr = true;
    }
  };
  // One character's bytes; those that are not UTF-8 are a character each.
  auto addTyped = [&](std::string_view bytes) {
    const std::string converted = TypedTextToCp437(bytes);
    if (converted.size() == 1) {
      addCharacter(converted[0], bytes);
    } else {
      for (std::size_t i = 0; i < bytes.size(); ++i) addCharacter(converted[i], bytes.substr(i, 1));
    }
  };
  auto endPending = [&] {
    if (!pending.empty()) addTyped(pending);
    pending.clear();
  };
  for (;;) {
    int key = ReadKey();
    if (key == kEndOfInput) {
      EndPromptLine();
      return LineEnd::kEndOfInput;
    }
    if (key >= 0x80 && !pending.empty() && (key & 0xC0) == 0x80) {
      pending.push_back(static_cast<char>(key));
      if (pending.size() == Utf8Length(static_cast<unsigned char>(pending[0]))) endPending();
      k.promptCopiedAt = internal::ScreenChangeCount();
      continue;
    }
    endPending();
    if (key == 27 && escapeLeaves) {
      EndPromptLine();
      k.promptCopiedAt = internal::ScreenChangeCount();
      return LineEnd::kEscape;
    }
    if (key == 0) {
      ReadKey();  // an extended key has no place in a line
      continue;
    }
    if (key == 13) {
      // A prompt that can be left stands on a screen of its own: on the last
      // row a line end would scroll that screen.
      if (!escapeLeaves || CursorRow() < ScreenRows()) WriteLineEnd();
      if (mirror) {
        k.promptOnStderr = true;
        EndPromptLine();
      }
      k.promptCopiedAt = internal::ScreenChangeCount();
      line = form == TypedLine::kAsTyped ? typed : shown;
      return LineEnd::kEnter;
    }
    if (key == 8) {
      if (shown.empty()) continue;
      shown.pop_back();
      typed.resize(typed.size() - lengths.back());
      lengths.pop_back();
      int column = CursorColumn(), row = CursorRow();
      if (column > 1) {
        --column;
      } else if (row > 1) {
        column = ScreenColumns();
        --row;
      }
      SetCursor(column, row);
      WriteText(" ");
      SetCursor(column, row);
      if (mirror) WriteStderr("\b \b");
    } else if (key >= 0x80 && Utf8Length(static_cast<unsigned char>(key)) != 0) {
      pending.push_back(static_cast<char>(key));
    } else if (key >= 32) {
      const char c = static_cast<char>(key);
      addTyped(std::string_view(&c, 1));
    }
    // What we echoed ourselves is not a new prompt.
    k.promptCopiedAt = internal::ScreenChangeCount();
  }
}

}  // namespace

bool ReadLine(std::string& line, int maxLength, TypedLine form) {
  return ReadEchoedLine(line, maxLength, false, form) == LineEnd::kEnter;
}

LineEnd ReadLineOrEscape(std::string& line, int maxLength, TypedLine form) {
  return ReadEchoedLine(line, maxLength, true, form);
}

void Delay(int milliseconds) {
  FlushScreen();
  const EntriesChanging waiting;
  if (milliseconds <= 0) return;
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

namespace internal {

void KeyboardStart() {
  Keyboard& k = K();
  k.terminal = ::isatty(STDIN_FILENO) == 1;
  if (!k.terminal) return;
  if (::tcgetattr(STDIN_FILENO, &k.original) != 0) {
    k.terminal = false;
    return;
  }
  k.raw = k.original;
  // Keys at once and without echo; ISIG stays so that Ctrl-C interrupts.
  // Output processing is left alone: the screen's line ends are the
  // terminal's as before.
  k.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  k.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  k.raw.c_cc[VMIN] = 1;
  k.raw.c_cc[VTIME] = 0;
  KeyboardReenterRaw();
}

void KeyboardRestoreFromSignal() {
  Keyboard& k = K();
  if (k.rawSet) {
    DiscardPendingCursorAnswer();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &k.original);
    k.rawSet = false;
  }
}

void KeyboardReenterRaw() {
  Keyboard& k = K();
  if (!k.terminal) return;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &k.raw) == 0) k.rawSet = true;
}

bool QueryTerminalCursor(int& row, int& column) {
  Keyboard& k = K();
  if (!k.terminal || !ScreenIsTerminal()) return false;
  static const char query[] = "\x1b[6n";
  cursorQueryPending = 1;
  if (::write(STDOUT_FILENO, query, sizeof query - 1) != sizeof query - 1) {
    cursorQueryPending = 0;
    return false;
  }
  // The answer comes among whatever the user typed meanwhile; those bytes
  // stay keys.
  std::string pending;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    long elapsed = MillisecondsSince(start);
    if (elapsed >= 500 || !WaitReadable(static_cast<int>(500 - elapsed))) break;
    unsigned char b;
    ssize_t n = ::read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.push_back(static_cast<char>(b));
    std::size_t start_at = pending.rfind("\x1b[");
    if (b == 'R' && start_at != std::string::npos) {
      int r = 0, c = 0;
      if (std::sscanf(pending.c_str() + start_at, "\x1b[%d;%dR", &r, &c) == 2) {
        cursorQueryPending = 0;
        pending.erase(start_at);
        for (char typed : pending) k.decoder.Feed(static_cast<unsigned char>(typed));
        row = r;
        column = c;
        return true;
      }
    }
  }
  cursorQueryPending = 0;
  for (char typed : pending) k.decoder.Feed(static_cast<unsigned char>(typed));
  return false;
}

}  // namespace internal
}  // namespace dos
