// The keyboard decoder over byte streams: every key is a byte (1 to 255) or
// 0 followed by a scan code, and fed byte by byte it gives what the burst
// decoder gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console/keyboard_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<int> keys = dos::internal::DecodeTerminalKeys(bytes);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] < 0 || keys[i] > 255) std::abort();
    if (keys[i] == 0) {
      if (i + 1 == keys.size()) std::abort();
      ++i;
    }
  }
  dos::internal::KeyDecoder decoder;
  for (unsigned char byte : bytes) decoder.Feed(byte);
  decoder.Timeout();
  std::vector<int> fed(decoder.Keys().begin(), decoder.Keys().end());
  if (fed != keys) std::abort();
  return 0;
}
