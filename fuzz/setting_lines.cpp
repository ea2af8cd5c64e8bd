// A whole configuration file, line by line, as start-up reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lib/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vt_fuzz::Prepare();
  vt_fuzz::ResetLibrary();
  std::string file(reinterpret_cast<const char*>(data), size);
  vt_fuzz::Tolerating([&] {
    std::size_t start = 0;
    while (start <= file.size()) {
      std::size_t end = file.find_first_of("\r\n", start);
      if (end == std::string::npos) end = file.size();
      // Lines are cut at 255 as the reader cuts them.
      std::string line = file.substr(start, std::min<std::size_t>(end - start, 255));
      if (!line.empty()) ApplySettingLine(line);
      start = end + 1;
    }
  });
  return 0;
}
