#pragma once
// The keyboard. On a terminal: raw mode for the whole run, escape sequences
// turned into DOS codes (0 followed by the scan code). Otherwise the bytes of
// standard input are the keys, a line feed is Enter.
#include <string>

namespace dos {

// ReadKey's value when standard input has ended: no wait may hang.
inline constexpr int kEndOfInput = -1;

bool KeyboardIsTerminal();
// True when the questions are asked on standard error too: the screen is not
// a terminal, the keys come from one (`program > file` at a terminal).
bool QuestionsOnStandardError();
// True when a key is waiting, and also when input has ended (so that a wait
// loop ends and its ReadKey sees kEndOfInput).
bool KeyPressed();
// One key, 0 to 255; an extended key gives 0 and the scan code at the next
// call. Before waiting, a prompt that would otherwise be invisible (screen
// not a terminal, keys from one) is copied to standard error.
int ReadKey();
// What a typed line gives: its text in code page 437, as every typed text
// that names files is taken (SETUP's answers), or its bytes as typed, for a
// text handed on to a program that takes it as its own command line (the
// shell's parameters).
enum class TypedLine { kCodePage437, kAsTyped };

// A line typed with echo and Backspace, at most `maxLength` characters, ended
// by Enter (not part of the text). The terminal's UTF-8 is read a character
// at a time: each is echoed and erased whole, a character code page 437
// lacks and a byte that is not UTF-8 as `⌂` (kUnknownTypedCharacter). False
// at end of input.
bool ReadLine(std::string& line, int maxLength, TypedLine form = TypedLine::kCodePage437);
// How a line read with ReadLineOrEscape ended.
enum class LineEnd { kEnter, kEscape, kEndOfInput };
// As ReadLine, and Esc leaves the line unanswered: a prompt that can be left
// without doing what it asks for (the menu shell's parameters). Enter on the
// screen's last row writes no line end, which would scroll the screen.
LineEnd ReadLineOrEscape(std::string& line, int maxLength, TypedLine form = TypedLine::kCodePage437);
void Delay(int milliseconds);

}  // namespace dos
