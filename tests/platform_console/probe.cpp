// console_probe STEP...: runs each step against the platform, then ends.
// Steps: text:T (T may hold %XX hex bytes), repeat:N:C (N times the
// character C), line, lines:N:P, clear, eol, clearline, rows, at:C,R, fg:N
// (16 and more blink), bg:N, status:N, key:N, keyline, pressed, cursor,
// tail, env, print:T, printraw:T, ff, printcheck:T (a failure ends the run
// as the library's printer line does), fail:N, exit:N, sleep:MS, stall:MS
// (waits without sending the screen), run:PATH|TAIL.
// PROBE_STDOUT=FILE puts standard output on FILE first; PROBE_STDOUT=broken
// on a pipe nobody reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace {

// Turns each %XX into one byte, so that a step can carry control characters and bytes above 127:
// %C4 becomes the byte 196. A percent sign with fewer than two characters after it is copied as it
// stands. The two characters must be hexadecimal, as std::stoi throws when it finds no digit.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      // Skips the two digits; the loop's own increment passes the percent sign.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void Line(const std::string& text) {
  dos::WriteText(text);
  dos::WriteLineEnd();
}

// Splits at the first colon only, so the value may hold more of them: run:C:\NO\SUCH.EXE|x gives
// the name run and the value C:\NO\SUCH.EXE|x. A step without a colon has an empty value.
void Step(const std::string& step) {
  std::size_t colon = step.find(':');
  std::string name = step.substr(0, colon);
  std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
  if (name == "text") {
    dos::WriteText(Unescape(value));
  } else if (name == "repeat") {
    std::size_t second = value.find(':');
    // For 170:p the second colon is at index 3, so the count is 170 and the character is the p at
    // index 4.
    dos::WriteText(std::string(std::stoul(value.substr(0, second)), value[second + 1]));
  } else if (name == "clearline") {
    dos::ClearCurrentLine();
  } else if (name == "rows") {
    // Both counts are taken before Line writes, because the answer is itself text on the current
    // line and would change them.
    const std::string rows =
        "W:" + std::to_string(dos::WrappedRowCount()) + "," + std::to_string(dos::CurrentLineRows());
    Line(rows);
  } else if (name == "stall") {
    ::usleep(static_cast<useconds_t>(std::stoi(value)) * 1000);
  } else if (name == "line") {
    dos::WriteLineEnd();
  } else if (name == "lines") {
    std::size_t second = value.find(':');
    int count = std::stoi(value.substr(0, second));
    // The prefix may be left out: lines:3 writes 1, 2 and 3.
    std::string prefix = second == std::string::npos ? "" : value.substr(second + 1);
    for (int i = 1; i <= count; ++i) Line(prefix + std::to_string(i));
  } else if (name == "clear") {
    dos::ClearScreen();
  } else if (name == "eol") {
    dos::ClearToEndOfLine();
  } else if (name == "at") {
    std::size_t comma = value.find(',');
    dos::SetCursor(std::stoi(value.substr(0, comma)), std::stoi(value.substr(comma + 1)));
  } else if (name == "fg") {
    int colour = std::stoi(value);
    // The low four bits are the colour: 139 gives colour 11 with blinking, 12 gives colour 12
    // without.
    dos::SetForeground(colour & 15, colour >= 16);
  } else if (name == "bg") {
    dos::SetBackground(std::stoi(value));
  } else if (name == "status") {
    // What a walk does for every directory it enters.
    int row = dos::CursorRow();
    // Each pass overwrites the row the cursor was on before the loop. No line end is written, so
    // the cursor stays behind the last text.
    for (int i = 0, n = std::stoi(value); i < n; ++i) {
      dos::SetCursor(1, row);
      dos::ClearToEndOfLine();
      dos::WriteText("C:\\STATUS\\" + std::to_string(i));
    }
  } else if (name == "key") {
    std::string codes = "K:";
    // An extended key takes two reads, a 0 and then its scan code, so N counts codes rather than
    // key presses. The end of the input reads as -1.
    for (int i = 0, n = std::stoi(value); i < n; ++i) codes += (i ? "," : "") + std::to_string(dos::ReadKey());
    Line(codes);
  } else if (name == "keyline") {
    std::string line;
    // The limit is 20 characters. When the input ends before Enter the answer is L:EOF, although
    // what was typed has already been echoed.
    bool ok = dos::ReadLine(line, 20);
    Line(ok ? "L:" + line : "L:EOF");
  } else if (name == "pressed") {
    while (!dos::KeyPressed()) dos::Delay(100);
    Line("P:" + std::to_string(dos::ReadKey()));
  } else if (name == "cursor") {
    // Read before the answer is written, since writing it moves the cursor.
    int column = dos::CursorColumn(), row = dos::CursorRow();
    Line("C:" + std::to_string(column) + "," + std::to_string(row));
  } else if (name == "tail") {
    Line("T:[" + dos::CommandTail() + "]");
  } else if (name == "env") {
    for (const std::string& entry : dos::EnvironmentEntries()) Line("E:" + entry);
  } else if (name == "print" || name == "printraw" || name == "ff") {
    int error = name == "print" ? dos::PrinterWriteLine(Unescape(value))
                : name == "ff"  ? dos::PrinterFormFeed()
                                : dos::PrinterWrite(Unescape(value));
    // The error is shown and the run goes on, unlike printcheck, where it ends the run.
    if (error != dos::kErrorNone) Line("PE:" + std::to_string(error));
  } else if (name == "printcheck") {
    int error = dos::PrinterWriteLine(Unescape(value));
    if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kWriting, "LPT1");
  } else if (name == "fail") {
    dos::FailCheckedOperation(std::stoi(value), "testing", "C:\\PROBE.TXT");
  } else if (name == "exit") {
    dos::EndProgram(std::stoi(value));
  } else if (name == "sleep") {
    dos::Delay(std::stoi(value));
  } else if (name == "run") {
    // Only the first bar separates, so the tail may contain a shell pipeline of its own.
    std::size_t bar = value.find('|');
    int code = dos::RunProgram(value.substr(0, bar), bar == std::string::npos ? "" : value.substr(bar + 1));
    Line("R:" + std::to_string(code));
  } else {
    // Unknown steps are echoed instead of failing, which lets the parameters that follow tail be
    // arbitrary text.
    Line("?:" + step);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output is replaced before StartProgram, so that the platform meets the final
  // descriptor from its start.
  if (const char* target = std::getenv("PROBE_STDOUT")) {
    int fd = -1;
    if (std::string(target) == "broken") {
      int ends[2];
      if (::pipe(ends) == 0) {
        ::close(ends[0]);
        // Only the write end is kept. With the read end closed, the first write to the pipe fails
        // as it does when a reader has gone away.
        fd = ends[1];
      }
    } else {
      // The file is not created or truncated, so it has to exist already, as /dev/full does.
      fd = ::open(target, O_WRONLY);
    }
    if (fd >= 0) ::dup2(fd, STDOUT_FILENO);
  }
  dos::StartProgram(argc, argv);
  for (int i = 1; i < argc; ++i) Step(argv[i]);
  // A run that gets here can still end with another code: a printer command that fails when it is
  // closed gives 21.
  dos::EndProgram(0);
}
