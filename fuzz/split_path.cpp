// Typed paths split into drive, directory and name; a path that splits must
// give an absolute directory on a drive of A to F.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lib/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vt_fuzz::Prepare();
  std::string path(reinterpret_cast<const char*>(data), size);
  vt_fuzz::Tolerating([&] {
    PathParts parts = SplitPath(path);
    if (parts.drive.size() != 2 || parts.drive[1] != ':' || parts.drive[0] < 'A' || parts.drive[0] > 'F') std::abort();
    if (parts.directory.empty() || parts.directory[0] != '\\') std::abort();
  });
  return 0;
}
