// Argument lists as switches: each piece as one parameter would be taken
// (upper case, one leading slash dropped) and handed to the toggle table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/settings.h"
#include "lib/switches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vt_fuzz::Prepare();
  vt_fuzz::ResetLibrary();
  for (std::string text : vt_fuzz::Pieces(data, size, 16)) {
    UpperCaseText(text);
    if (!text.empty() && text[0] == '/') text.erase(0, 1);
    vt_fuzz::Tolerating([&] { ApplySwitchText(text); });
  }
  return 0;
}
