// VDELBUT's decision of what to keep against the fuzz targets' own reading
// of its rule (split at the first dot, byte for byte), and against the
// directory search wherever the search answers: a file the existence test
// finds is never one the deletion takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/mask_reading.h"
#include "platform/names.h"
#include "platform/names_internal.h"
#include "platform/search.h"

bool MatchMask(const std::string& mask, const std::string& name);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t split = text.find('\0');
  if (split == std::string::npos) return 0;
  std::string name = text.substr(0, split);
  std::string mask = text.substr(split + 1);
  // Names as a listing shows them; masks as typed (upper-cased by the program).
  if (!dos::IsValidShortName(name)) return 0;
  const bool kept = MatchMask(mask, name);
  if (kept != vt_fuzz::SpreadMatches(vt_fuzz::Spread(mask), vt_fuzz::Spread(name))) std::abort();
  std::size_t dot = mask.find('.');
  const bool searchAnswers = !mask.empty() && (dot == std::string::npos || mask.find('.', dot + 1) == std::string::npos);
  if (searchAnswers && dos::Cp437UpperText(mask) == mask && kept != dos::MatchesMask(name, mask)) std::abort();
  return 0;
}
