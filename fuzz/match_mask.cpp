// VDELBUT's decision of what to keep against the fuzz targets' own reading
// of its rule (split at the first dot, byte for byte), and against the
// directory search wherever the search answers: a file the existence test
// finds is never one the deletion takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/mask_reading.h"
#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/search.h"
#include "vdelbut/vdelbut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Masks as typed (upper-cased by the program).
  std::string name, mask;
  if (!vt_fuzz::NameAndMask(data, size, name, mask)) return 0;
  const bool kept = MatchMask(mask, name);
  if (kept != vt_fuzz::SpreadMatches(vt_fuzz::Spread(mask), vt_fuzz::Spread(name))) std::abort();
  if (vt_fuzz::SearchAnswers(mask) && dos::Cp437UpperText(mask) == mask && kept != dos::MatchesMask(name, mask)) {
    std::abort();
  }
  return 0;
}
