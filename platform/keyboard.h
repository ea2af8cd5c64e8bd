#pragma once
// The keyboard. On a terminal: raw mode for the whole run, escape sequences
// turned into DOS codes (0 followed by the scan code). Otherwise the bytes of
// standard input are the keys, a line feed is Enter.
#include <string>

namespace dos {

// ReadKey's value when standard input has ended: no wait may hang.
inline constexpr int kEndOfInput = -1;

bool KeyboardIsTerminal();
// True when a key is waiting, and also when input has ended (so that a wait
// loop ends and its ReadKey sees kEndOfInput).
bool KeyPressed();
// One key, 0 to 255; an extended key gives 0 and the scan code at the next
// call. Before waiting, a prompt that would otherwise be invisible (screen
// not a terminal, keys from one) is copied to standard error.
int ReadKey();
// A line typed with echo and Backspace, at most `maxLength` characters, ended
// by Enter (not part of the text). False at end of input.
bool ReadLine(std::string& line, int maxLength);
void Delay(int milliseconds);

}  // namespace dos
