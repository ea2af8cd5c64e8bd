#pragma once
// A reading of the 8.3 mask rule written for the fuzz targets, apart from
// the code it checks: a text spread into eleven places, name part and
// extension part each padded with blanks, a "*" filling the rest of its
// part with "?", a part longer than 8 or 3 cut.
#include <cstddef>
#include <cstdint>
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

// Whether the search answers a mask at all: not empty, at most one dot.
inline bool SearchAnswers(const std::string& mask) {
  std::size_t dot = mask.find('.');
  return !mask.empty() && (dot == std::string::npos || mask.find('.', dot + 1) == std::string::npos);
}

// A fuzz input as a listed name and a mask, split at the first NUL; false
// when there is none or the name is not one a listing shows.
bool NameAndMask(const std::uint8_t* data, std::size_t size, std::string& name, std::string& mask);

}  // namespace vt_fuzz
