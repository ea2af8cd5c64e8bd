#pragma once
// The DOS attribute byte of host files (write bits and user.DOSATTRIB).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// Returns kErrorNone with the attributes, or a DOS error.
int GetAttributes(std::string_view dosPath, std::uint8_t& attributes);
// Sets read-only, hidden, system and archive; the directory and volume bits
// are ignored. A change of hidden, system or archive on a file system without
// extended attributes is refused (kErrorAccessDenied).
int SetAttributes(std::string_view dosPath, std::uint8_t attributes);

// A change of read-only, hidden, system and archive that is decided on the
// attributes the file has when it is changed (ChangeFoundAttributes in
// search.h): the bits of `kept` stay as they are, then those of `set` are
// set.
struct AttributeChange {
  std::uint8_t kept = 0xFF;
  std::uint8_t set = 0;
  std::uint8_t AppliedTo(std::uint8_t attributes) const {
    return static_cast<std::uint8_t>((attributes & kept) | set);
  }
};

// The stored form, for the search and for tests.
// user.DOSATTRIB as Wine writes it ("0x22") and as Wine or Samba may have left
// it; nullopt for any other value.
std::string EncodeDosAttrib(std::uint8_t attributes);
std::optional<std::uint8_t> DecodeDosAttrib(std::string_view value);

}  // namespace dos
