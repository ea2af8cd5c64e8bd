// The three sinks of a run (screen, report file, printer), colours, paging,
// the banner, and the two ways a run ends.
#include "lib/output.h"

#include <algorithm>

#include "help/version.h"
#include "platform/dos.h"

int LineCount = 0;

namespace {

constexpr int kPauseStepMilliseconds = 100;
const Text kPrinterDevice = "LPT1";

dos::TextWriter ReportFile;
// What the screen got since the banner, kept only while
// MessagesToStandardError is on.
Text MessageText;

void KeepForMessage(const Text& text) {
  if (MessagesToStandardError) MessageText += text;
}

// The colour last chosen, in Mono too: a line moved to the next page keeps it.
int ChosenColour = kNormalColour;

// Where the screen is a file or a pipe, nobody may see it: each line of a
// message goes to standard error as well, as it is written (a warning that
// is cleared from the screen later still reaches the user). VASK copies its
// whole screen text instead.
bool CopiesMessages() { return !dos::ScreenIsTerminal() && !MessagesToStandardError; }

void CopyMessageLine(const Text& line) {
  if (!CopiesMessages()) return;
  // Behind the bells an error line may begin with; an empty line (the
  // subject of a message about nothing) says nothing.
  const std::size_t start = line.find_first_not_of('\a');
  const bool visible = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
  if (start != Text::npos && visible) dos::CopyToStandardError(line.substr(start) + "\n");
}

// The screen's count of rows that lines took beyond their first, as far as
// PageControl has counted it: a path wider than the screen is more than the
// one line the program tells of.
std::int64_t CountedWrappedRows = 0;

// A failure at the close is one of the last buffered writes.
void CheckReport(int error) {
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kWriting, ReportPath);
}

// The printer is opened by the first line or form feed sent to it; the
// report tells a printer that cannot be opened from one that fails to print.
void CheckPrinter(int error) {
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kWriting, kPrinterDevice);
}

void OpenPrinter() {
  int error = dos::PrinterOpen();
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kOpening, kPrinterDevice);
}

void PrinterFormFeed() {
  OpenPrinter();
  CheckPrinter(dos::PrinterFormFeed());
}

// A whole key: an extended key's scan code is taken with it, so that it is not
// read as the answer to the next question (PgDn's scan code 81 is "Q").
int ReadWholeKey() {
  dos::FlushScreen();
  int key = dos::ReadKey();
  if (key == 0) dos::ReadKey();
  return key;
}

void PressAnyKey() {
  ScreenLineEnd();
  ScreenWrite("Press any key to continue");
  dos::FlushScreen();
  while (!dos::KeyPressed()) dos::Delay(kPauseStepMilliseconds);
  ReadWholeKey();
}

}  // namespace

bool MessagesToStandardError = false;

void ScreenWrite(const Text& text) {
  if (dos::CursorColumn() == 1) MakeRoomForLine(static_cast<int>(text.size()));
  dos::WriteText(text);
  KeepForMessage(text);
}

void ScreenLine(const Text& text, LineKind kind) {
  if (dos::CursorColumn() == 1) MakeRoomForLine(static_cast<int>(text.size()));
  dos::WriteText(text);
  dos::WriteLineEnd();
  KeepForMessage(text);
  KeepForMessage("\n");
  if (kind == LineKind::kMessage) CopyMessageLine(text);
}

void ScreenLineEnd() {
  dos::WriteLineEnd();
  KeepForMessage("\n");
}

void CopyMessageToStandardError() {
  if (!MessagesToStandardError) return;
  Text lines;
  std::size_t start = 0;
  while (start < MessageText.size()) {
    std::size_t end = MessageText.find('\n', start);
    if (end == Text::npos) end = MessageText.size();
    if (end > start) lines += MessageText.substr(start, end - start) + "\n";
    start = end + 1;
  }
  MessageText.clear();
  if (!lines.empty()) dos::CopyToStandardError(lines);
}

void ClearCurrentLine() { dos::ClearCurrentLine(); }

void SetColour(int colour) {
  ChosenColour = colour;
  if (!Settings.Mono) dos::SetForeground(colour % 16, colour >= 16);
}

void SetBackground(int colour) {
  if (!Settings.Mono) dos::SetBackground(colour % 8);
}

void WriteAt(int column, int row, const Text& text) {
  dos::SetCursor(column, row);
  dos::WriteText(text);
}

void ShowBanner() {
  SetColour(kNormalColour);
  dos::ClearScreen();
  SetColour(kErrorColour);
  // The title is in the error colour, and no message.
  ScreenLine(Text(ProgramRecordOf(UtilityId).bannerTitle) + " version " + Text(kSuiteVersion));
  ScreenLine("A utility from Vantorelware.");
  ScreenLine("Copyright (C) Vantorelware. Free to use and to pass on.");
  ScreenLineEnd();
  SetColour(kNormalColour);
  ScreenLineEnd();
  MessageText.clear();
}

void OpenReportFile(const Text& value) {
  ReportPath = value;
  UpperCaseText(ReportPath);
  ReportPath = CanonicalPath(ReportPath);
  PathParts parts = SplitPath(ReportPath);
  if (!DirectoryExists(parts.drive + parts.directory)) {
    ErrorExitWith("ERROR: Path to Report File Does Not Exist.", {.before = 1, .after = 1});
  }
  // A second report path in one run: the first file stays created, the
  // second receives the copy.
  if (ReportFile.IsOpen()) CheckReport(ReportFile.Close());
  int error = ReportFile.Create(ReportPath);
  if (error != dos::kErrorNone) dos::FailCheckedOperation(error, dos::operation::kCreating, ReportPath);
  Settings.Report = true;
}

void CloseReportFile() {
  Settings.Report = false;
  if (ReportFile.IsOpen()) CheckReport(ReportFile.Close());
}

void ReportLine(const Text& text) { CheckReport(ReportFile.WriteLine(text)); }

void PrinterLine(const Text& text) {
  OpenPrinter();
  CheckPrinter(dos::PrinterWriteLine(text));
}

void CopyLine(const Text& text) {
  if (Settings.Report) ReportLine(text);
  if (Settings.Print) PrinterLine(text);
}

int ErrorExitCode() { return dos::FailureExitCode(1); }

namespace {

// The way out after a message: the user's Q, which is an answer, ends with 0;
// an error with ErrorExitCode(), so that a script can tell it from success.
[[noreturn]] void EndAfterMessage(int exitCode) {
  SetColour(kNormalColour);
  ScreenWrite("\a");
  if (Settings.Print) PrinterFormFeed();
  if (Settings.Report) CloseReportFile();
  if (Settings.ZPause) PressAnyKey();
  dos::EndProgram(exitCode);
}

}  // namespace

namespace {

const Text kPagingPrompt = "Press 'N' for non-stop, 'Q' to quit or any key to continue.";

// The rows a text of `columns` takes from column 1: one more when it fills
// its last row, where the cursor then stands.
int RowsOf(int columns) { return columns / dos::ScreenColumns() + 1; }

bool Pausing = false;

// The paging prompt and the user's answer: N goes on non-stop, Q ends the
// run, any other key begins a new page.
void PauseForTheUser() {
  Pausing = true;
  SetColour(kPromptColour);
  ScreenWrite(kPagingPrompt);
  int key = ReadWholeKey();
  ClearCurrentLine();
  Pausing = false;
  CountedWrappedRows = dos::WrappedRowCount();
  if (key == dos::kEndOfInput) EndWithoutAnswer();

  if (key == 'N' || key == 'n') {
    Settings.Non_Stop = true;
  } else {
    LineCount = 0;
  }
  if (key == 'Q' || key == 'q') {
    ScreenLineEnd();
    SetColour(kErrorColour);
    ScreenLineEnd();
    const Text aborted = "PROGRAM ABORTED AT USER REQUEST.";
    ScreenLine(aborted);
    CopyLine(aborted);
    EndAfterMessage(0);
  }
}

}  // namespace

// A page holds what leaves room for the prompt below it: 24 rows and the
// prompt on DOS's 25; on a terminal of 60 columns or fewer the prompt takes
// two rows.
int LinesPerScreen() { return dos::ScreenRows() - 1 - RowsOf(static_cast<int>(kPagingPrompt.size())); }

void MakeRoomForLine(int columns) {
  const int rows = RowsOf(columns);
  if (rows <= 1 || Pausing || Settings.Non_Stop || !dos::ScreenIsTerminal()) return;
  const std::int64_t used = LineCount + dos::WrappedRowCount() - CountedWrappedRows;
  if (used + rows <= LinesPerScreen() + 1) return;
  // The line goes on the next page, in the colour it was to have.
  const int colour = ChosenColour;
  PauseForTheUser();
  SetColour(colour);
}

void PageControl(int lines) {
  const std::int64_t wrapped = dos::WrappedRowCount();
  const std::int64_t extraRows = wrapped - CountedWrappedRows;
  CountedWrappedRows = wrapped;
  if (lines == 0) {
    LineCount = 0;
    SetColour(kNormalColour);
    ScreenLineEnd();
    return;
  }
  if (Settings.Non_Stop) return;
  // A cleared line gives back the rows it took; the count never goes below
  // what the screen shows.
  LineCount = static_cast<int>(std::max<std::int64_t>(0, LineCount + lines + extraRows));
  if (LineCount <= LinesPerScreen()) return;
  // A pager only pages on a terminal: output to a pipe or file never waits.
  if (!dos::ScreenIsTerminal()) {
    LineCount = 0;
    return;
  }

  PauseForTheUser();
  SetColour(kResultColour);
}

void PageControlForBlock(int lines, int rows) {
  if (!Settings.Non_Stop && dos::ScreenIsTerminal()) {
    // Rows that lines written since the last count wrapped onto.
    const std::int64_t wrapped = dos::WrappedRowCount() - CountedWrappedRows;
    const std::int64_t filled = LineCount + std::max<std::int64_t>(0, wrapped);
    // The rest of this page counts as full, which brings the prompt.
    const int perScreen = LinesPerScreen();
    if (rows <= perScreen && filled + rows > perScreen) {
      PageControl(static_cast<int>(std::max<std::int64_t>(1, perScreen + 1 - filled)));
    }
  }
  PageControl(lines);
}

void ErrorExit() {
  CopyMessageToStandardError();
  EndAfterMessage(ErrorExitCode());
}

void ErrorExitAbout(const Text& message, const Text& subject, const Text& hint) {
  SetColour(kErrorColour);
  ScreenLineEnd();
  ScreenLine(message, LineKind::kMessage);
  ScreenLine(kMessageIndent + subject, LineKind::kMessage);
  if (!hint.empty()) ScreenLine(kMessageIndent + hint, LineKind::kMessage);
  SetColour(kResultColour);
  ErrorExit();
}

void ErrorExitWith(const Text& message, LineEnds lineEnds) {
  SetColour(kErrorColour);
  for (int i = 0; i < lineEnds.before; ++i) ScreenLineEnd();
  ScreenLine(message, LineKind::kMessage);
  for (int i = 0; i < lineEnds.after; ++i) ScreenLineEnd();
  ErrorExit();
}

void EndWithoutAnswer() {
  // The question's line ends before the error colour: it is no part of the
  // message.
  ScreenLineEnd();
  ErrorExitWith("ERROR: No answer given: end of keyboard input", {});
}

void ClosingStep() {
  SetColour(kNormalColour);
  ScreenLineEnd();
  if (Settings.Print) PrinterFormFeed();
  if (Settings.Report) CloseReportFile();
  if (Settings.ZPause) PressAnyKey();
}
