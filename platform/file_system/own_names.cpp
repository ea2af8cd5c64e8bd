// Own names: the host name as DOS would compare it.
#include "platform/file_system/own_names.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/file_system/names.h"
#include "platform/file_system/names_internal.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/search.h"
#include "platform/file_system/tables_internal.h"

namespace dos {

namespace {

// The view adds ".EXE" only to a name without a dot, whose DOS name has no
// extension otherwise.
bool GainsExe(std::string_view hostName, std::string_view dosName, bool isDirectory) {
  return !isDirectory && hostName.find('.') == std::string_view::npos && dosName.ends_with(".EXE");
}

// Bytes a UTF-8 sequence takes by its first byte (1 for a byte that cannot
// begin one).
std::size_t SequenceLength(unsigned char first) {
  if ((first & 0xE0) == 0xC0) return 2;
  if ((first & 0xF0) == 0xE0) return 3;
  if ((first & 0xF8) == 0xF0) return 4;
  return 1;
}

// A name code page 437 cannot hold: every character it has is upper-cased
// in place (as UTF-8), every other one, and every byte that is not UTF-8,
// kept as it is.
std::string UpperCaseKeepingTheRest(std::string_view name) {
  std::string out = "/";
  std::string converted;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const auto first = static_cast<unsigned char>(name[pos]);
    if (first < 0x80) {
      out += Cp437Upper(name[pos]);
      ++pos;
      continue;
    }
    const std::size_t length = std::min(SequenceLength(first), name.size() - pos);
    const std::string_view character = name.substr(pos, length);
    const bool exact = Utf8ToCp437(character, converted);
    if (length >= 2 && converted.size() == 1) {
      // One character: code page 437's, upper-cased, or one it lacks. A
      // glyph keeps its bytes: its code may be a control's.
      const char upper = Cp437Upper(converted[0]);
      out += exact && upper != converted[0] ? Cp437ToUtf8(std::string(1, upper)) : std::string(character);
      pos += length;
    } else {
      out += name[pos];
      ++pos;
    }
  }
  return out;
}

}  // namespace

std::string OwnName(std::string_view hostName, bool gainsExe) {
  // "data." is DATA, as the view shows it; a name of dots only keeps them.
  std::string_view name = hostName;
  while (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  std::string own;
  // A control byte is no character of the code page (its code is a glyph's:
  // `§` is 0x15), so a name with one keeps its bytes, apart from the name
  // with the glyph. So does a name with a glyph whose code written text
  // takes as a control (`◙` is a line feed), which is shown as `_`.
  bool printableAscii = true;
  for (char c : name) printableAscii = printableAscii && c >= ' ' && c < '\x7F';
  if (printableAscii) {
    own = Cp437UpperText(name);
  } else if (Utf8ToCp437(name, own) && std::none_of(own.begin(), own.end(), IsControlInText)) {
    own = Cp437UpperText(own);
  } else {
    own = UpperCaseKeepingTheRest(name);
  }
  if (gainsExe) own += ".EXE";
  return own;
}

std::string OwnName(const DirectorySearch& entry) {
  return OwnName(entry.HostName(), GainsExe(entry.HostName(), entry.Name(), entry.IsDirectory()));
}

std::string ShownOwnName(std::string_view ownName) {
  if (!ownName.starts_with('/')) return std::string(ownName);
  std::string shown;
  Utf8ToCp437Lossy(ownName.substr(1), shown);
  // Such a glyph would act on the screen as its code does.
  for (char& c : shown)
    if (IsControlInText(c)) c = '_';
  return Cp437UpperText(shown);
}

int OwnNameOfPath(std::string_view dosPath, std::string& ownName, std::string& dosName) {
  ResolvedPath resolved;
  const int error = ResolveEntry(dosPath, resolved);
  if (error != kErrorNone) return error;
  if (resolved.index < 0) return kErrorFileNotFound;
  const TableEntry& entry = resolved.Entry();
  ownName = OwnName(entry.hostName, GainsExe(entry.hostName, entry.dosName, entry.isDirectory));
  dosName = entry.dosName;
  return kErrorNone;
}

}  // namespace dos
