#pragma once
// The keyboard's parts that the process part and the tests reach.
#include <deque>
#include <string_view>
#include <vector>

namespace dos::internal {

// Turns the bytes a terminal sends into DOS key codes: escape sequences (CSI
// and SS3) become 0 and the scan code, CR and LF Enter (13), DEL and ^H
// Backspace (8). An Esc that is not followed by more bytes within the escape
// timeout is the Esc key (27); Timeout() says that time has passed.
class KeyDecoder {
 public:
  void Feed(unsigned char byte);
  void Timeout();
  bool Pending() const { return !sequence_.empty(); }
  std::deque<int>& Keys() { return keys_; }

 private:
  void Finish(int scanCode);
  void GiveUp();
  std::vector<unsigned char> sequence_;
  std::deque<int> keys_;
};

// The codes of a burst of terminal bytes, the timeout applied at its end.
std::vector<int> DecodeTerminalKeys(std::string_view bytes);

// Milliseconds the keyboard waits after an Esc for the rest of a sequence.
inline constexpr int kEscapeTimeoutMilliseconds = 50;

void KeyboardStart();
// Original terminal modes back (safe in a signal handler).
void KeyboardRestoreFromSignal();
// Raw mode again after a suspend or a started program (safe in a handler).
void KeyboardReenterRaw();

}  // namespace dos::internal
