#pragma once
// Screen, report file and printer; colours, paging, the banner and the two
// ways a run ends.
#include <cstdint>

#include "lib/settings.h"

extern int LineCount;
// Counted lines after which PageControl stops for the user: with the banner's
// six lines this fills the first screen. 23 on DOS's 25 rows; two fewer than
// the rows of a smaller terminal, so that no line of a page scrolls unseen.
int LinesPerScreen();
// Before a line of `columns` (from column 1) that takes more than one row is
// written: when it would not fit on the page, the paging prompt comes first,
// so that no row of the page scrolls away unseen. The screen's writes call it
// for the text they begin a line with; a line written in pieces (the file
// entry line) tells its whole width first.
void MakeRoomForLine(int columns);

// The colours of the palette by what they show; 128 added makes one blink.
inline constexpr int kTotalsColour = 9;
inline constexpr int kStatusColour = 11;            // directory status lines
inline constexpr int kErrorColour = 12;             // errors and banner titles
inline constexpr int kPromptColour = 13;            // paging and questions
inline constexpr int kResultColour = 14;            // result lines, and after an error
inline constexpr int kNormalColour = 15;            // normal text
inline constexpr int kDirectoryLettersColour = 139;  // a directory's attribute letters

void ShowBanner();
void SetColour(int colour);
void SetBackground(int colour);
void WriteAt(int column, int row, const Text& text);
// Counts `lines` written lines, and the rows beyond the first that the lines
// on the screen took since the last call (a long path wraps).
void PageControl(int lines);
// The same for a block of `lines` lines that take `rows` screen rows and
// belong together (VDUPS's group): one that does not fit the rest of the
// page but fits a page moves whole to the next, the prompt coming before it.
void PageControlForBlock(int lines, int rows);
// Ends the run after a reported error, with ErrorExitCode() (1). VASK,
// whose exit codes 1 to 10 are answers, makes every failure end with 0
// through dos::SetFailureExitCode before its start-up.
[[noreturn]] void ErrorExit();
// The indent of the line under an error that shows what it is about.
inline const Text kMessageIndent = "       ";
// An error that ends the run: after a line end, in the error colour, the
// message and on the next line, indented, what it is about, and below it
// the hint when there is one; then the colour of the state after an error,
// and ErrorExit.
[[noreturn]] void ErrorExitAbout(const Text& message, const Text& subject, const Text& hint = {});
// An error that ends the run with a message of one line: in the error
// colour, `before` line ends, the message, `after` line ends; then ErrorExit.
struct LineEnds {
  int before = 0;
  int after = 0;
};
[[noreturn]] void ErrorExitWith(const Text& message, LineEnds lineEnds);
// The keys ran out at a question that guards work (the paging prompt, the
// walk's question, VDELBUT's warning): the run ends through ErrorExit,
// saying why, so that a script's log shows it.
[[noreturn]] void EndWithoutAnswer();
int ErrorExitCode();
// Off but for VASK, whose callers are scripts: every message that ends the run
// goes to standard error too, so that a script's log shows it. The message is
// the screen's text written since the banner (or since the start when no
// banner was shown yet).
extern bool MessagesToStandardError;
// Copies that text, its empty lines left out, when MessagesToStandardError is
// on; ErrorExit does it first. For a program's own ways out after a message.
void CopyMessageToStandardError();
void ClosingStep();

// Screen writing, checked.
void ScreenWrite(const Text& text);
// What a line of the screen is, said where it is written. Where nobody sees
// the screen (output to a file or a pipe), each line of an error or warning
// message (the message itself, the offending text under it) also goes to
// standard error as it is written, so that `vfind '*.x' /K > out` says why
// it ended with 1.
enum class LineKind { kText, kMessage };
void ScreenLine(const Text& text, LineKind kind = LineKind::kText);  // text and a line end
void ScreenLineEnd();
// Clears the line being written, every row it wrapped onto included, and
// puts the cursor in column 1 of its first row.
void ClearCurrentLine();

// The report file and the printer (each written only while its setting is on
// is the caller's business; these check every write).
void OpenReportFile(const Text& value);
void CloseReportFile();
void ReportLine(const Text& text);
void PrinterLine(const Text& text);
// The same line to ReportFile when Report is on and to PrinterOutput when
// Print is on.
void CopyLine(const Text& text);
