// Numbers with thousands commas: the digits without the commas are the
// number, every group after the first has three digits, the width is kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::int64_t value;
  std::memcpy(&value, data, sizeof value);
  int width = data[8] % 40;
  Text text = FormatThousands(value, width);
  if (text.size() < static_cast<std::size_t>(width)) std::abort();
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) std::abort();
  std::string digits;
  int sinceComma = -1;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-' && i == start) {
      digits += c;
    } else if (c == ',') {
      if (sinceComma == 0 || (sinceComma > 0 && sinceComma != 3)) std::abort();
      sinceComma = 0;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      if (sinceComma >= 0) ++sinceComma;
    } else {
      std::abort();
    }
  }
  if (sinceComma >= 0 && sinceComma != 3) std::abort();
  if (digits != std::to_string(value)) std::abort();
  return 0;
}
