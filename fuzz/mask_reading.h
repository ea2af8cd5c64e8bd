#pragma once
// A reading of the 8.3 mask rule written for the fuzz targets, apart from
// the code it checks: a text spread into eleven places, name part and
// extension part each padded with blanks, a "*" filling the rest of its
// part with "?", a part longer than 8 or 3 cut.
#include <cstddef>
#include <string>

namespace vt_fuzz {

inline std::string SpreadPart(std::string part, std::size_t width) {
  std::size_t star = part.find('*');
  if (star != std::string::npos) part = part.substr(0, star) + std::string(width, '?');
  part.resize(width, ' ');
  return part;
}

// Split at the first dot; the extension keeps any later dots.
inline std::string Spread(const std::string& text) {
  std::size_t dot = text.find('.');
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  return SpreadPart(base, 8) + SpreadPart(extension, 3);
}

inline bool SpreadMatches(const std::string& spreadMask, const std::string& spreadName) {
  for (std::size_t i = 0; i < 11; ++i) {
    if (spreadMask[i] != '?' && spreadMask[i] != spreadName[i]) return false;
  }
  return true;
}

}  // namespace vt_fuzz
