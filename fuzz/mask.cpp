// The directory search's mask matcher against a reading of its rule written
// here: both parts padded with blanks, "*" filling its part with "?", "?"
// matching anything, a part cut to 8 or 3.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/names.h"
#include "platform/names_internal.h"
#include "platform/search.h"

namespace {

// "NAME    EXT" from a name or mask; false for more than one dot.
bool Spread(const std::string& text, std::string& out) {
  std::size_t dot = text.find('.');
  if (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos) return false;
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto part = [](std::string piece, std::size_t width) {
    std::size_t star = piece.find('*');
    if (star != std::string::npos) piece = piece.substr(0, star) + std::string(width, '?');
    piece.resize(width, ' ');
    return piece.substr(0, width);
  };
  out = part(base, 8) + part(extension, 3);
  return true;
}

// Case never matters to the search: the mask is taken in upper case.
bool ReferenceMatch(const std::string& name, const std::string& mask) {
  if (mask.empty()) return false;
  std::string spreadName, spreadMask;
  if (!Spread(name, spreadName) || !Spread(dos::Cp437UpperText(mask), spreadMask)) return false;
  for (std::size_t i = 0; i < 11; ++i) {
    if (spreadMask[i] != '?' && spreadMask[i] != spreadName[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t split = text.find('\0');
  if (split == std::string::npos) return 0;
  std::string name = text.substr(0, split);
  std::string mask = text.substr(split + 1);
  // The matcher is given the names a listing shows.
  if (!dos::IsValidShortName(name)) return 0;
  if (dos::MatchesMask(name, mask) != ReferenceMatch(name, mask)) std::abort();
  return 0;
}
