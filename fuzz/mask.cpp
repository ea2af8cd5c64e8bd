// The directory search's mask matcher against the fuzz targets' own reading
// of the rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/mask_reading.h"
#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/search.h"

namespace {

// The directory search finds nothing for a text with more than one dot, and
// case never matters to it: the mask is taken in upper case.
bool ReferenceMatch(const std::string& name, const std::string& mask) {
  if (!vt_fuzz::SearchAnswers(mask)) return false;
  return vt_fuzz::SpreadMatches(vt_fuzz::Spread(dos::Cp437UpperText(mask)), vt_fuzz::Spread(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name, mask;
  if (!vt_fuzz::NameAndMask(data, size, name, mask)) return 0;
  if (dos::MatchesMask(name, mask) != ReferenceMatch(name, mask)) std::abort();
  return 0;
}
