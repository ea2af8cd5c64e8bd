// 8.3 names of host directories, and code page 437 at the edges.
#include "platform/file_system/names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system/names_internal.h"
#include "platform/file_system/thread_scratch.h"

namespace dos {

namespace {

// Unicode of every code page 437 character. 0x01 to 0x1F and 0x7F are the
// glyphs the PC's screen shows for them.
constexpr char16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Control codes that text keeps as controls (line ends, tab, bell, form
// feed, backspace); the others are shown as their glyphs.
bool StaysControl(unsigned char c) {
  return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13;
}

bool AllAsciiText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

const std::unordered_map<char32_t, unsigned char>& ReverseTable() {
  static const std::unordered_map<char32_t, unsigned char> table = [] {
    std::unordered_map<char32_t, unsigned char> t;
    for (int i = 255; i >= 1; --i) t[kCp437[i]] = static_cast<unsigned char>(i);
    return t;
  }();
  return table;
}

// One UTF-8 character at `pos`; false (and one byte consumed) when the bytes
// are not valid UTF-8 (overlong forms and surrogates included).
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[pos]);
  int length = 0;
  char32_t min = 0;
  if (b < 0x80) {
    cp = b;
    ++pos;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    length = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, cp = b & 0x07, min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  if (pos + length > s.size()) {
    ++pos;
    return false;
  }
  for (int i = 1; i < length; ++i) {
    auto c = static_cast<unsigned char>(s[pos + i]);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += length;
  return true;
}

// Characters DOS allows in 8.3 names, as a table: every name of every
// directory read goes through it.
struct NameCharacters {
  bool allowed[256] = {};
  constexpr NameCharacters() {
    for (int c = 128; c < 256; ++c) allowed[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = true;
    for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
    for (char c : std::string_view("!#$%&'()-@^_`{}~")) allowed[static_cast<unsigned char>(c)] = true;
  }
};
constexpr NameCharacters kNameCharacters;

bool IsNameCharacter(unsigned char c) { return kNameCharacters.allowed[c]; }

// What a character becomes in an alias: a DOS name character as it is, the
// rest `_`. Dots and spaces are dropped before this.
char AliasCharacter(char c) {
  auto u = static_cast<unsigned char>(Cp437Upper(c));
  return IsNameCharacter(u) ? static_cast<char>(u) : '_';
}

bool IsValidShortNameView(std::string_view name) {
  std::size_t dot = name.find('.');
  std::size_t baseLength = dot == std::string_view::npos ? name.size() : dot;
  if (baseLength < 1 || baseLength > 8) return false;
  if (dot != std::string_view::npos) {
    std::size_t extLength = name.size() - dot - 1;
    if (extLength < 1 || extLength > 3) return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    if (!IsNameCharacter(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

struct Basis {
  std::string base;  // at most 6 characters
  std::string ext;   // at most 3 characters
};

// The VFAT basis of a host name already in code page 437 (unknown characters
// as `_`): dots but the last and all spaces dropped, the extension the first
// three characters after the last dot. A name whose last dot has only dots
// and spaces before it (".bashrc") has no extension: it is all base, as
// Windows makes it.
Basis MakeBasis(std::string_view name, bool addExe) {
  Basis basis;
  std::size_t lastDot = name.rfind('.');
  std::size_t baseEnd = name.size();
  bool hasExt = false;
  if (lastDot != std::string_view::npos && lastDot + 1 < name.size()) {
    bool onlySkipped = true;
    for (std::size_t i = 0; i < lastDot; ++i)
      if (name[i] != '.' && name[i] != ' ') onlySkipped = false;
    if (!onlySkipped) {
      hasExt = true;
      baseEnd = lastDot;
    }
  }
  for (std::size_t i = 0; i < baseEnd && basis.base.size() < 6; ++i) {
    if (name[i] == '.' || name[i] == ' ') continue;
    basis.base += AliasCharacter(name[i]);
  }
  if (hasExt) {
    for (std::size_t i = lastDot + 1; i < name.size() && basis.ext.size() < 3; ++i) {
      if (name[i] == ' ') continue;
      basis.ext += AliasCharacter(name[i]);
    }
  }
  if (addExe) basis.ext = "EXE";
  // A name of nothing but dots and spaces still needs a base.
  if (basis.base.empty()) basis.base = "_";
  return basis;
}

}  // namespace

char Cp437Upper(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  switch (u) {
    case 0x81: return static_cast<char>(0x9A);
    case 0x82: return static_cast<char>(0x90);
    case 0x84: return static_cast<char>(0x8E);
    case 0x86: return static_cast<char>(0x8F);
    case 0x87: return static_cast<char>(0x80);
    case 0x91: return static_cast<char>(0x92);
    case 0x94: return static_cast<char>(0x99);
    case 0xA4: return static_cast<char>(0xA5);
    default: return c;
  }
}

char Cp437Lower(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  switch (u) {
    case 0x9A: return static_cast<char>(0x81);
    case 0x90: return static_cast<char>(0x82);
    case 0x8E: return static_cast<char>(0x84);
    case 0x8F: return static_cast<char>(0x86);
    case 0x80: return static_cast<char>(0x87);
    case 0x92: return static_cast<char>(0x91);
    case 0x99: return static_cast<char>(0x94);
    case 0xA5: return static_cast<char>(0xA4);
    default: return c;
  }
}

std::string Cp437UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Cp437Upper(c);
  return out;
}

std::string Cp437LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Cp437Lower(c);
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 && (c >= 0x20 || StaysControl(c)) && c != 0x7F)
      out += ch;
    else
      AppendUtf8(out, kCp437[c]);
  }
  return out;
}

std::string Cp437ToVisibleUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      out += ' ';
    } else {
      AppendUtf8(out, kCp437[c]);
    }
  }
  return out;
}

std::string VisibleHostText(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    char32_t cp = 0;
    if (!DecodeUtf8(text, pos, cp) || (cp >= 0x80 && cp < 0xA0)) {
      AppendUtf8(out, kReplacement);
    } else if (cp < 0x20 || cp == 0x7F) {
      AppendUtf8(out, cp == 0 ? U' ' : kCp437[cp]);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

namespace {

// UTF-8 to code page 437, `unknown` for each character the code page lacks
// and each byte that is not valid UTF-8; true when nothing was replaced.
bool ConvertUtf8(std::string_view text, std::string& out, char unknown) {
  out.clear();
  out.reserve(text.size());
  bool exact = true;
  const auto& reverse = ReverseTable();
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(text, pos, cp)) {
      out += unknown;
      exact = false;
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (auto it = reverse.find(cp); it != reverse.end()) {
      out += static_cast<char>(it->second);
    } else {
      out += unknown;
      exact = false;
    }
  }
  return exact;
}

}  // namespace

bool Utf8ToCp437Lossy(std::string_view text, std::string& out) { return ConvertUtf8(text, out, '_'); }

std::string TypedTextToCp437(std::string_view typed) {
  std::string out;
  // Plain ASCII, the common case, is code page 437 as it is.
  if (AllAsciiText(typed)) return std::string(typed);
  ConvertUtf8(typed, out, kUnknownTypedCharacter);
  return out;
}

bool Utf8ToCp437(std::string_view text, std::string& out) { return Utf8ToCp437Lossy(text, out); }

bool IsValidShortName(const std::string& name) { return IsValidShortNameView(name); }

namespace {

// A plain 8.3 name packed for sorting: its first eight bytes and the next
// four (NUL-padded) as big-endian numbers, so that comparing the numbers
// compares the bytes.
void PackShortName(const char* text, std::size_t length, std::uint64_t& high, std::uint64_t& low) {
  unsigned char bytes[12] = {};
  std::memcpy(bytes, text, std::min<std::size_t>(length, sizeof bytes));
  high = 0;
  low = 0;
  for (int k = 0; k < 8; ++k) high = high << 8 | bytes[k];
  for (int k = 8; k < 12; ++k) low = low << 8 | bytes[k];
}

// A claim on a plain name: the name packed, the claim's priority in the
// lowest byte of `low` (a real name before one that gains ".EXE", both before
// one whose trailing dots were dropped, then a name already in upper case).
struct Claim {
  std::uint64_t high = 0, low = 0;
  std::uint32_t index = 0;
  std::uint8_t length = 0;
};

// Buffers kept from one directory to the next, so that reading a directory
// does not allocate them again.
struct NameScratch {
  std::vector<char> plain;  // 12 bytes per entry: its upper-case 8.3 form
  std::vector<Claim> claims;
  std::vector<std::uint32_t> needAlias;
  // Plain names that hold a "~": the only ones an alias can meet.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> groupDigits;      // basis -> digits in use
  std::unordered_map<std::string, std::uint32_t> next;  // level key -> next number
  std::string converted;
};

NameScratch& Scratch() {
  return internal::ThreadScratch<NameScratch>();
}

bool NeedsExe(const NameInput& e) {
  return e.isExecutable && !e.isDirectory && e.hostName.find('.') == std::string_view::npos;
}

enum class ShortForm {
  kNone,      // not an 8.3 name in any form
  kNotAscii,  // has bytes beyond ASCII: to be converted first
  kNoDot,     // a valid base of 1 to 12 characters and no dot (8.3 up to 8)
  kWithDot,   // a valid 8.3 name with an extension
};

// The common case in one pass: an ASCII host name of up to 12 bytes,
// upper-cased into `plain` while its form is checked.
ShortForm AsciiShortForm(std::string_view host, char* plain, bool& upperAlready) {
  std::size_t dot = std::string_view::npos;
  bool valid = !host.empty();
  for (std::size_t k = 0; k < host.size(); ++k) {
    auto c = static_cast<unsigned char>(host[k]);
    if (c >= 0x80) return ShortForm::kNotAscii;
    if (c == '.') {
      if (dot != std::string_view::npos) valid = false;
      dot = k;
      plain[k] = '.';
      continue;
    }
    unsigned char u = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
    if (u != c) upperAlready = false;
    if (!IsNameCharacter(u)) valid = false;
    plain[k] = static_cast<char>(u);
  }
  if (!valid) return ShortForm::kNone;
  if (dot == std::string_view::npos) return ShortForm::kNoDot;
  std::size_t extLength = host.size() - dot - 1;
  if (dot < 1 || dot > 8 || extLength < 1 || extLength > 3) return ShortForm::kNone;
  return ShortForm::kWithDot;
}

}  // namespace

namespace {

// ".EXE" after the plain form of a name without a dot: only a base of up to
// eight characters keeps its plain name with it (and the twelve bytes of
// `plain` hold it); false for a longer one, which gets an alias.
bool AppendExe(char* plain, std::size_t& length) {
  if (length > 8) return false;
  std::memcpy(plain + length, ".EXE", 4);
  length += 4;
  return true;
}

}  // namespace

void BuildDosNames(const std::vector<NameInput>& entries, std::vector<std::string>& result,
                   std::vector<TwinPlainName>* twinPlainNames) {
  NameScratch& s = Scratch();
  const std::size_t n = entries.size();
  result.resize(n);
  if (twinPlainNames != nullptr) twinPlainNames->clear();
  s.plain.resize(n * 12);
  s.claims.clear();
  s.needAlias.clear();
  if (!s.taken.empty()) s.taken.clear();

  // The upper-case 8.3 form of every name that has one. Most host names are
  // ASCII, which is code page 437 as it is.
  for (std::size_t i = 0; i < n; ++i) {
    const NameInput& e = entries[i];
    char* plain = &s.plain[i * 12];
    // Windows and Linux's vfat drop the dots a name ends in ("data." is
    // DATA): such a name claims its plain form last, after every real one.
    std::string_view host = e.hostName;
    const bool endsInDots = !host.empty() && host.back() == '.';
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) {
      s.needAlias.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    bool upperAlready = true;
    std::size_t length = 0;
    bool addExe = false;
    ShortForm form = host.size() <= 12 ? AsciiShortForm(host, plain, upperAlready) : ShortForm::kNone;
    if (form == ShortForm::kNotAscii || (form == ShortForm::kNone && host.size() > 12 && !AllAsciiText(host))) {
      // Code page 437 beyond ASCII: converted first, then checked.
      if (!Utf8ToCp437Lossy(host, s.converted) || s.converted.empty() || s.converted.size() > 12) {
        s.needAlias.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      for (std::size_t k = 0; k < s.converted.size(); ++k) {
        char u = Cp437Upper(s.converted[k]);
        if (u != s.converted[k]) upperAlready = false;
        plain[k] = u;
      }
      length = s.converted.size();
      addExe = NeedsExe(e);
      if (addExe && !AppendExe(plain, length)) {
        s.needAlias.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      if (length > 12 || !IsValidShortNameView(std::string_view(plain, length))) {
        s.needAlias.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
    } else if (form == ShortForm::kNone) {
      s.needAlias.push_back(static_cast<std::uint32_t>(i));
      continue;
    } else {
      length = host.size();
      // Only a name without a dot gains ".EXE".
      addExe = form == ShortForm::kNoDot && !endsInDots && e.isExecutable && !e.isDirectory;
      if (addExe) {
        if (!AppendExe(plain, length)) {
          s.needAlias.push_back(static_cast<std::uint32_t>(i));
          continue;
        }
      } else if (form == ShortForm::kNoDot && length > 8) {
        s.needAlias.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
    }
    Claim claim;
    PackShortName(plain, length, claim.high, claim.low);
    claim.low = claim.low << 8 | (endsInDots ? 4u : 0u) | (addExe ? 2u : 0u) | (upperAlready ? 0u : 1u);
    claim.index = static_cast<std::uint32_t>(i);
    claim.length = static_cast<std::uint8_t>(length);
    s.claims.push_back(claim);
  }

  // Claims on a plain name: a real name before one that gains ".EXE", both
  // before one that dropped its trailing dots, a name already in upper case
  // before one that is not, then byte order.
  // Sorted, the claims on one name are neighbours and the first wins.
  std::sort(s.claims.begin(), s.claims.end(), [&](const Claim& a, const Claim& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    int order = entries[a.index].hostName.compare(entries[b.index].hostName);
    if (order != 0) return order < 0;
    return a.index < b.index;
  });
  for (std::size_t k = 0; k < s.claims.size(); ++k) {
    const Claim& claim = s.claims[k];
    if (k != 0 && s.claims[k - 1].high == claim.high && (s.claims[k - 1].low >> 8) == (claim.low >> 8)) {
      s.needAlias.push_back(claim.index);
      // Its plain name is still the name the user knows it by: a mask matches
      // it by that as well as by its alias.
      if (twinPlainNames != nullptr)
        twinPlainNames->push_back(TwinPlainName{claim.index, std::string(&s.plain[claim.index * std::size_t{12}], claim.length)});
      continue;
    }
    std::string& name = result[claim.index];
    name.assign(&s.plain[claim.index * std::size_t{12}], claim.length);
    // Every alias has a "~": only such a plain name can take its number.
    if (name.find('~') != std::string::npos) s.taken.insert(name);
  }
  if (s.needAlias.empty()) return;

  // Aliases in byte order of the host names. Each basis group is numbered in
  // one pass: its counter lives per (prefix, extension, digit count), the
  // prefix being the base cut to leave room for "~N". Groups whose cut
  // prefixes meet share that counter, so they never give the same alias, and
  // a number taken by a plain name is skipped once and never looked at again.
  std::sort(s.needAlias.begin(), s.needAlias.end(), [&](std::uint32_t a, std::uint32_t b) {
    int order = entries[a].hostName.compare(entries[b].hostName);
    if (order != 0) return order < 0;
    return a < b;
  });
  s.groupDigits.clear();
  s.next.clear();
  for (std::uint32_t i : s.needAlias) {
    const NameInput& e = entries[i];
    std::string_view converted = e.hostName;
    if (!AllAsciiText(converted)) {
      Utf8ToCp437Lossy(converted, s.converted);
      converted = s.converted;
    }
    Basis basis = MakeBasis(converted, NeedsExe(e));
    std::string groupKey = basis.base + '\x01' + basis.ext;
    int& digits = s.groupDigits.try_emplace(groupKey, 1).first->second;
    std::string alias;
    for (;;) {
      std::uint32_t low = 1, high = 9;
      for (int d = 1; d < digits; ++d) low *= 10;
      if (digits > 1) high = low * 10 - 1;
      std::size_t prefixLength = digits >= 7 ? 0 : static_cast<std::size_t>(7 - digits);
      std::string prefix = basis.base.substr(0, std::min(prefixLength, basis.base.size()));
      std::string levelKey = prefix + '\x01' + basis.ext + '\x01' + static_cast<char>('0' + digits);
      std::uint32_t& number = s.next.try_emplace(levelKey, low).first->second;
      while (number <= high) {
        alias = prefix + '~' + std::to_string(number) + (basis.ext.empty() ? "" : "." + basis.ext);
        ++number;
        // Aliases never meet each other (each level has one counter), only
        // a real short name of that form.
        if (s.taken.empty() || s.taken.count(alias) == 0) break;
        alias.clear();
      }
      if (!alias.empty()) break;
      ++digits;
    }
    result[i] = std::move(alias);
  }
}

namespace {

std::vector<NameInput> NameInputsOf(const std::vector<HostEntry>& entries) {
  std::vector<NameInput> inputs;
  inputs.reserve(entries.size());
  for (const HostEntry& e : entries) inputs.push_back(NameInput{e.hostName, e.isDirectory, e.isExecutable});
  return inputs;
}

}  // namespace

std::vector<std::string> MakeDosNames(const std::vector<HostEntry>& entries, std::vector<std::string>* twinPlainNames) {
  std::vector<std::string> result;
  std::vector<TwinPlainName> own;
  BuildDosNames(NameInputsOf(entries), result, twinPlainNames != nullptr ? &own : nullptr);
  if (twinPlainNames != nullptr) {
    twinPlainNames->assign(entries.size(), std::string());
    for (TwinPlainName& o : own) (*twinPlainNames)[o.index] = std::move(o.name);
  }
  return result;
}

}  // namespace dos
