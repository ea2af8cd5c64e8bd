// A program on a pseudo-terminal, its screen kept by libvterm: what the user
// would see, not the bytes that drew it.
#include "screen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>

#include "clean_environment.h"
#include "runner.h"

namespace vt_test {
namespace {

// Runs a program on a pseudo-terminal and keeps its screen in a libvterm emulator, from which
// cells, text and cursor are read. The constructor sets up the emulator, then forks the program.
// Output arrives only through Pump, which the waiting methods and WriteFromOutside call; Text,
// Cell and the cursor methods show the state as last pumped. Each chunk is stored unchanged in raw
// and then fed to the emulator, through WithoutBackgroundErase if the terminal is to lack that
// feature. Keys and the emulator's answers share one way back, WriteBack on the master descriptor.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 gives C3 A9: the upper bits, 3, go into the lead byte and the lower six, 0x29, into
    // the second.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr int kRows = 25;
constexpr int kColumns = 80;

// A terminal without background colour erase: every operation that blanks
// cells or scrolls rows in does so in the default background. The stream is
// rewritten for libvterm (which erases in the current one): such operations
// are sent with the default background and the last colours set again
// after them.
class WithoutBackgroundErase {
 public:
  std::string Filter(const char* bytes, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = bytes[i];
      // An empty sequence_ means plain text. It is a member because a read can end in the middle
      // of an escape sequence, which the next call then completes.
      if (sequence_.empty()) {
        if (c == '\x1b') {
          sequence_.push_back(c);
        } else if (c == '\n' || c == '\v' || c == '\f') {
          // On the bottom row these scroll a new blank row in, so they count as blanking.
          Blank(out, std::string(1, c));
        } else {
          out.push_back(c);
        }
        continue;
      }
      sequence_.push_back(c);
      if (sequence_.size() == 2 && c != '[') {
        // ESC D, ESC E and ESC M move a row and may scroll.
        if (c == 'D' || c == 'E' || c == 'M') {
          Blank(out, sequence_);
        } else {
          out += sequence_;
        }
        sequence_.clear();
      } else if (sequence_.size() > 2 && c >= 0x40 && c <= 0x7e) {
        if (c == 'm') {
          last_colours_ = sequence_;
          // The letters are the final bytes that erase, insert or delete cells and lines, or
          // scroll.
          out += sequence_;
        } else if (std::string_view("XJK@LMPST").find(c) != std::string_view::npos) {
          Blank(out, sequence_);
        } else {
          out += sequence_;
        }
        sequence_.clear();
      }
    }
    return out;
  }

 private:
  void Blank(std::string& out, const std::string& operation) {
    // With ESC[44m in force, ESC[K goes out as ESC[49m ESC[K ESC[44m. Before any colour was set,
    // nothing follows the operation.
    out += "\x1b[49m";
    out += operation;
    out += last_colours_;
  }
  std::string sequence_;
  std::string last_colours_;
};

}  // namespace

// Held by pointer, so the address of master given to libvterm stays valid as long as the session.
struct ScreenSession::State {
  int master = -1;
  pid_t pid = -1;
  bool exited = false;
  int exitCode = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string raw;
  int rows = kRows;
  int columns = kColumns;
  bool backgroundColourErase = true;
  WithoutBackgroundErase withoutErase;

  // Reads what the program wrote within `milliseconds`; false once the
  // terminal has no writer left.
  bool Pump(int milliseconds) {
    if (master < 0) return false;
    pollfd p{master, POLLIN, 0};
    int ready = poll(&p, 1, milliseconds);
    // Silence within the time and an interrupted poll both give true: the writer may still be
    // there, so callers must watch their own deadline.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    char buffer[65536];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      // Stored before any filtering, so searches in the raw output see the program's own bytes.
      raw.append(buffer, static_cast<std::size_t>(n));
      Feed(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) return true;
    return false;  // EIO: every slave descriptor is closed
  }

  void Feed(const char* bytes, std::size_t length) {
    if (backgroundColourErase) {
      vterm_input_write(vt, bytes, length);
      return;
    }
    const std::string filtered = withoutErase.Filter(bytes, length);
    vterm_input_write(vt, filtered.data(), filtered.size());
  }

  // Takes the exit status once. Signal and the destructor check exited before they kill, since a
  // reaped process number may belong to another process.
  void Reap(bool wait) {
    if (exited || pid < 0) return;
    int status = 0;
    pid_t done = waitpid(pid, &status, wait ? 0 : WNOHANG);
    if (done != pid) return;
    exited = true;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

namespace {

// libvterm's answers (the cursor report among them) go back to the program.
void WriteBack(const char* bytes, size_t length, void* user) {
  // The pointer is followed at each call, because it is registered before forkpty fills in the
  // descriptor. After HangUp it yields -1, the write fails and the bytes are dropped.
  int master = *static_cast<int*>(user);
  while (length > 0) {
    ssize_t n = write(master, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

int PaletteIndex(const VTermColor& colour, bool foreground) {
  // The default must be tested first: libvterm marks it with a flag beside the colour's type, so a
  // default colour could also pass as an indexed one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // a direct colour: not one the suite sends
}

}  // namespace

ScreenSession::ScreenSession(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& workingDirectory, TerminalSize terminalSize)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.backgroundColourErase = terminalSize.backgroundColourErase;
  s.rows = terminalSize.rows;
  s.columns = terminalSize.columns;
  s.vt = vterm_new(terminalSize.rows, terminalSize.columns);
  vterm_set_utf8(s.vt, 1);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_reset(s.screen, 1);
  vterm_output_set_callback(s.vt, WriteBack, &s.master);

  std::string path = ProgramPath(program);
  auto extra = environment;
  // Put in front, so a TERM among the caller's own settings comes later and wins in
  // CleanEnvironment.
  extra.insert(extra.begin(), {"TERM", "xterm"});
  std::vector<std::string> env = CleanEnvironment(extra, false);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{path};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(terminalSize.rows);
  size.ws_col = static_cast<unsigned short>(terminalSize.columns);
  // The child gets the slave side as controlling terminal and standard streams, with the size
  // already set when the program first asks for it.
  pid_t pid = forkpty(&s.master, nullptr, nullptr, &size);
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int n = 1; n < 32; ++n) signal(n, SIG_DFL);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  s.pid = pid;
}

ScreenSession::~ScreenSession() {
  State& s = *state_;
  if (s.pid > 0 && !s.exited) {
    // Killed and then waited for, so no zombie is left behind.
    kill(s.pid, SIGKILL);
    s.Reap(true);
  }
  if (s.master >= 0) close(s.master);
  if (s.vt != nullptr) vterm_free(s.vt);
}

void ScreenSession::Type(std::string_view keys) { WriteBack(keys.data(), keys.size(), &state_->master); }

bool ScreenSession::WaitFor(std::string_view text, int timeoutMilliseconds) {
  long long deadline = NowMilliseconds() + timeoutMilliseconds;
  for (;;) {
    // Looked for before the time is checked, so text already on the screen is found even with a
    // timeout of 0. Rows are joined by newlines, so a phrase that wraps does not match.
    if (Text().find(text) != std::string::npos) return true;
    long long left = deadline - NowMilliseconds();
    if (left <= 0) return false;
    if (!state_->Pump(static_cast<int>(left < 50 ? left : 50))) {
      // No writer left: what is on the screen is all there will be.
      return Text().find(text) != std::string::npos;
    }
  }
}

bool ScreenSession::WaitForOutput(std::string_view text, int occurrences, int timeoutMilliseconds) {
  long long deadline = NowMilliseconds() + timeoutMilliseconds;
  for (;;) {
    int found = 0;
    // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa". The whole output
    // since the start is searched each time, so a match split between two reads is found, as is
    // text since overwritten on the screen.
    for (std::size_t at = state_->raw.find(text); at != std::string::npos; at = state_->raw.find(text, at + 1)) {
      ++found;
    }
    if (found >= occurrences) return true;
    long long left = deadline - NowMilliseconds();
    if (left <= 0 || !state_->Pump(static_cast<int>(left < 50 ? left : 50))) return false;
  }
}

int ScreenSession::Rows() const { return state_->rows; }
int ScreenSession::Columns() const { return state_->columns; }

std::string ScreenSession::Row(int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) text += Cell(column, row).text;
  return text;
}

std::string ScreenSession::Text() {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row > 1) text += '\n';
    text += Row(row);
  }
  return text;
}

ScreenCell ScreenSession::Cell(int column, int row) {
  ScreenCell result;
  VTermScreenCell cell{};
  // Callers count from 1, libvterm from 0: column 23 of row 5 is {4, 22}.
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(state_->screen, pos, &cell)) return result;
  result.text.clear();
  // A cell holds a base character and its combining marks, ended by 0 unless the array is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(result.text, cell.chars[i]);
  // A cell never written holds no character; the space keeps later columns of Row in place.
  if (result.text.empty()) result.text.push_back(' ');
  result.foreground = PaletteIndex(cell.fg, true);
  result.background = PaletteIndex(cell.bg, false);
  result.blink = cell.attrs.blink != 0;
  result.reverse = cell.attrs.reverse != 0;
  return result;
}

// Keeps reading while it waits, since a program blocked on a full terminal would never end. On a
// timeout the result is -1 and the program runs on.
int ScreenSession::WaitForExit(int timeoutMilliseconds) {
  State& s = *state_;
  long long deadline = NowMilliseconds() + timeoutMilliseconds;
  while (!s.exited) {
    s.Reap(false);
    if (s.exited) break;
    long long left = deadline - NowMilliseconds();
    if (left <= 0) return -1;
    // With no writer left Pump returns at once, and the sleep keeps the loop from spinning until
    // the process can be reaped.
    if (!s.Pump(static_cast<int>(left < 20 ? left : 20))) usleep(1000);
  }
  // What it wrote last (the terminal's restore) is read too.
  while (s.Pump(0) && s.master >= 0) {
    // Pump also gives true when nothing came, so this second poll is what ends the loop.
    pollfd p{s.master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  return s.exitCode;
}

int ScreenSession::CursorRow() {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
  return pos.row + 1;
}

int ScreenSession::CursorColumn() {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
  return pos.col + 1;
}

void ScreenSession::WriteFromOutside(std::string_view bytes) {
  // Through the terminal's other side, as any program sharing it writes:
  // what the program still had on its way arrives first.
  State& s = *state_;
  while (s.Pump(20)) {
    pollfd p{s.master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  const char* name = ptsname(s.master);
  if (name == nullptr) return;
  // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
  int fd = open(name, O_WRONLY | O_NOCTTY);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  // Read back at once, so that it stands on the screen before what the
  // program writes next.
  while (s.Pump(50)) {
    pollfd p{s.master, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
}

void ScreenSession::Signal(int signalNumber) {
  if (state_->pid > 0 && !state_->exited) kill(state_->pid, signalNumber);
}

// Closing the master makes the kernel send SIGHUP to the program as leader of the terminal's
// session. The -1 stops later reads and a second close in the destructor; the screen and raw
// output stay readable.
void ScreenSession::HangUp() {
  State& s = *state_;
  if (s.master >= 0) close(s.master);
  s.master = -1;
}

bool ScreenSession::TerminalInNormalMode() {
  termios modes{};
  // Both sides of a pseudo-terminal share one set of modes, so the master shows what the program
  // set. After HangUp the call fails and the answer is false.
  if (tcgetattr(state_->master, &modes) != 0) return false;
  return (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

const std::string& ScreenSession::RawOutput() const { return state_->raw; }

}  // namespace vt_test
