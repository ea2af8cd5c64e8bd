// 8.3 names of host directories, and code page 437 at the edges.
#include "platform/file_system/names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system/names_internal.h"
#include "platform/file_system/search.h"
#include "platform/file_system/thread_scratch.h"

namespace dos {

bool IsControlInText(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == 0 || u == 7 || u == 8 || u == 9 || u == 10 || u == 12 || u == 13;
}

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

bool StaysControl(unsigned char c) { return IsControlInText(static_cast<char>(c)); }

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
  if (basis.base.empty()) basis.base.assign(1, '_');
  return basis;
}

}  // namespace

namespace {

// The accented letters that have both forms in code page 437: lower, upper.
constexpr unsigned char kCp437CasePairs[][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

// Every byte's other form, from form `from` of the pairs (0 lower, 1 upper)
// to the other: a table, since names and masks are cased a byte at a time.
struct Cp437CaseTable {
  unsigned char to[256];
  constexpr explicit Cp437CaseTable(int from) : to() {
    for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(c);
    const int ascii = from == 0 ? 'a' : 'A';
    for (int c = ascii; c < ascii + 26; ++c) to[c] = static_cast<unsigned char>(c ^ 0x20);
    for (const auto& pair : kCp437CasePairs) to[pair[from]] = pair[1 - from];
  }
};

constexpr Cp437CaseTable kToCp437Upper(0);
constexpr Cp437CaseTable kToCp437Lower(1);

}  // namespace

char Cp437Upper(char c) { return static_cast<char>(kToCp437Upper.to[static_cast<unsigned char>(c)]); }

char Cp437Lower(char c) { return static_cast<char>(kToCp437Lower.to[static_cast<unsigned char>(c)]); }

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

// Whether a code page 437 code is one of the control range, which on the
// host is a control byte and in the DOS view the glyph that stands for it.
bool IsControlCode(unsigned char c) { return c < 0x20 || c == 0x7F; }

// What a host name's control byte is to the DOS view.
enum class HostControls {
  kCharacters,  // typed text: a control typed is the code page's code, its glyph
  kLacked,      // a host name: a control byte is no character of the code page
};

// UTF-8 to code page 437, `unknown` for each character the code page lacks
// and each byte that is not valid UTF-8; true when nothing was replaced.
bool ConvertUtf8(std::string_view text, std::string& out, char unknown, HostControls controls) {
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
    } else if (cp < 0x80 && controls == HostControls::kLacked && IsControlCode(static_cast<unsigned char>(cp))) {
      // The glyph of that code (`☺`, `§`, `⌂`) is a character of the code
      // page: were the control byte that code too, two host names would
      // be one name.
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

// The conversion of a host name that a typed name is compared with, kept
// from one comparison to the next: a search compares every entry.
struct HostFormScratch {
  std::string form;
};

}  // namespace

bool Utf8ToCp437Lossy(std::string_view text, std::string& out) {
  return ConvertUtf8(text, out, '_', HostControls::kLacked);
}

std::string TypedTextToCp437(std::string_view typed) {
  std::string out;
  // Plain ASCII, the common case, is code page 437 as it is.
  if (AllAsciiText(typed)) return std::string(typed);
  ConvertUtf8(typed, out, kUnknownTypedCharacter, HostControls::kCharacters);
  return out;
}

bool TypedFormOfHostName(std::string_view hostName, std::string& form) {
  if (!Utf8ToCp437Lossy(hostName, form)) return false;
  // The glyph of DEL stands for what typed text lacks: typed, it names nothing.
  if (form.find(kUnknownTypedCharacter) != std::string::npos) return false;
  for (char& c : form) c = Cp437Upper(c);
  return true;
}

bool IsTypedName(std::string_view typed) {
  return !typed.empty() && typed.find_first_of("*?") == std::string_view::npos &&
         typed.find(kUnknownTypedCharacter) == std::string_view::npos;
}

bool IsHostNameTyped(std::string_view typed, std::string_view hostName) {
  // Each code of the typed text is one to three bytes of UTF-8 in the host name.
  if (hostName.size() < typed.size() || hostName.size() > 3 * typed.size() || !IsTypedName(typed)) return false;
  std::string_view form = hostName;
  if (AllAsciiText(hostName)) {
    if (hostName.size() != typed.size()) return false;
    for (char c : hostName)
      if (IsControlCode(static_cast<unsigned char>(c))) return false;
  } else {
    std::string& converted = internal::ThreadScratch<HostFormScratch>().form;
    if (!Utf8ToCp437Lossy(hostName, converted)) return false;
    form = converted;
  }
  // Typed text holds no DEL, so the glyph `⌂` of a host name never matches.
  if (form.size() != typed.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i)
    if (Cp437Upper(form[i]) != Cp437Upper(typed[i])) return false;
  return true;
}

bool GivesWayToHostName(std::string_view typed) {
  return IsTypedName(typed) && !IsValidShortNameView(Cp437UpperText(typed));
}

bool Utf8ToCp437(std::string_view text, std::string& out) { return Utf8ToCp437Lossy(text, out); }

bool IsValidShortName(const std::string& name) { return IsValidShortNameView(name); }

namespace {

// A claim on a plain name: the name's first eight bytes and the next four
// (NUL-padded) as big-endian numbers, so that comparing the numbers compares
// the bytes, with the claim's priority in the lowest byte of `low`: a real
// name before one that gains ".EXE", both before one whose trailing dots
// were dropped, then a name already in upper case.
struct Claim {
  std::uint64_t high = 0, low = 0;
  std::uint32_t index = 0;
  std::uint8_t length = 0;

  bool SameName(const Claim& other) const { return high == other.high && (low >> 8) == (other.low >> 8); }
};

constexpr std::uint8_t kClaimNotUpperCase = 1;
constexpr std::uint8_t kClaimGainsExe = 2;
constexpr std::uint8_t kClaimDroppedDots = 4;

Claim MakeClaim(const char* plain, std::size_t length, std::uint32_t index, std::uint8_t priority) {
  unsigned char bytes[12] = {};
  std::memcpy(bytes, plain, std::min<std::size_t>(length, sizeof bytes));
  Claim claim;
  for (int k = 0; k < 8; ++k) claim.high = claim.high << 8 | bytes[k];
  for (int k = 8; k < 12; ++k) claim.low = claim.low << 8 | bytes[k];
  claim.low = claim.low << 8 | priority;
  claim.index = index;
  claim.length = static_cast<std::uint8_t>(length);
  return claim;
}

// The entries of one basis (base and extension) that need an alias, and the
// count of digits their numbers have come to.
struct AliasGroup {
  int digits = 1;
  std::uint32_t members = 0;
};

std::string GroupKey(std::string_view base, std::string_view ext) {
  std::string key(base);
  key += '\x01';
  key += ext;
  return key;
}

// The groups, by basis; the next number, by level: the prefix the base is
// cut to for that many digits, the extension and the number of digits.
struct AliasCounters {
  std::unordered_map<std::string, AliasGroup> groups;
  std::unordered_map<std::string, std::uint32_t> next;
};

// Buffers kept from one directory to the next, so that reading a directory
// does not allocate them again.
struct NameScratch {
  std::vector<char> plain;  // 12 bytes per entry: its upper-case 8.3 form
  std::vector<Claim> claims;
  std::vector<std::uint32_t> needAlias;
  // Plain names that hold a "~": the only ones an alias can meet.
  std::unordered_set<std::string> taken;
  AliasCounters counters;
  std::string converted;
};

NameScratch& Scratch() {
  return internal::ThreadScratch<NameScratch>();
}

// Only a regular program whose host name has no dot at all gains ".EXE": a
// dot it ends in was in the host name, even though the view drops it. One
// whose execute bit is undecided is named as a file without one.
bool GainsExe(const NameInput& e) {
  return e.isExecutable && !e.executableUndecided && !e.isDirectory &&
         e.hostName.find('.') == std::string_view::npos;
}

// The host name in code page 437, a character it lacks as `_`.
std::string_view Cp437NameOf(const NameInput& e, std::string& converted) {
  // Most host names are ASCII, which is code page 437 as it is.
  if (AllAsciiText(e.hostName)) return e.hostName;
  Utf8ToCp437Lossy(e.hostName, converted);
  return converted;
}

// Step 1: the plain name an entry claims, written into `plain` (twelve
// bytes): its host name in code page 437, upper-cased, without the dots it
// ends in, and with ".EXE" where it gains that. False when this is no valid
// 8.3 name (a base over eight, an extension over three, a second dot, a
// character DOS does not allow or code page 437 lacks): the entry needs an
// alias.
bool ClaimPlainName(const NameInput& e, std::uint32_t index, char* plain, std::string& converted, Claim& claim) {
  // Windows and Linux's vfat drop the dots a name ends in ("data." is DATA).
  std::string_view host = e.hostName;
  const bool droppedDots = !host.empty() && host.back() == '.';
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  // Twelve characters at most, ".EXE" included, of three bytes at most in
  // UTF-8 each.
  if (host.empty() || host.size() > 3 * 12) return false;
  // Most host names are ASCII, which is code page 437 as it is.
  std::string_view name = host;
  if (!AllAsciiText(host)) {
    if (!Utf8ToCp437Lossy(host, converted)) return false;
    name = converted;
  }
  if (name.size() > 12) return false;
  bool upperAlready = true;
  for (std::size_t k = 0; k < name.size(); ++k) {
    plain[k] = Cp437Upper(name[k]);
    if (plain[k] != name[k]) upperAlready = false;
  }
  std::size_t length = name.size();
  const bool gainsExe = GainsExe(e);
  if (gainsExe) {
    // A base over eight keeps no plain name with ".EXE" either.
    if (length > 8) return false;
    std::memcpy(plain + length, ".EXE", 4);
    length += 4;
  }
  if (!IsValidShortNameView(std::string_view(plain, length))) return false;
  claim = MakeClaim(plain, length, index,
                    static_cast<std::uint8_t>((droppedDots ? kClaimDroppedDots : 0) | (gainsExe ? kClaimGainsExe : 0) |
                                              (upperAlready ? 0 : kClaimNotUpperCase)));
  return true;
}

// Step 3 for one entry: the first free alias of its basis. Each basis group
// is numbered in one pass: its counter lives per level (prefix, extension,
// digit count), the prefix being the base cut to leave room for "~N".
// Groups whose cut prefixes meet share that level's counter, so they never
// give the same alias, and a number taken by a plain name is skipped once
// and never looked at again.
std::string NextAlias(const Basis& basis, AliasCounters& counters, const std::unordered_set<std::string>& taken) {
  AliasGroup& group = counters.groups.try_emplace(GroupKey(basis.base, basis.ext)).first->second;
  ++group.members;
  int& digits = group.digits;
  for (;; ++digits) {
    std::uint32_t low = 1;
    for (int d = 1; d < digits; ++d) low *= 10;
    const std::uint32_t high = low * 10 - 1;
    const std::size_t prefixLength = digits >= 7 ? 0 : static_cast<std::size_t>(7 - digits);
    const std::string prefix = basis.base.substr(0, std::min(prefixLength, basis.base.size()));
    std::uint32_t& number =
        counters.next.try_emplace(prefix + '\x01' + basis.ext + '\x01' + static_cast<char>('0' + digits), low)
            .first->second;
    while (number <= high) {
      std::string alias = prefix + '~' + std::to_string(number) + (basis.ext.empty() ? "" : "." + basis.ext);
      ++number;
      // Aliases never meet each other (each level has one counter), only a
      // real short name of that form.
      if (taken.empty() || taken.count(alias) == 0) return alias;
    }
  }
}

// Whether a claim other than entry `self`'s is on the name `plain`, among
// the sorted claims.
bool OtherClaimOn(const std::vector<Claim>& claims, const char* plain, std::size_t length, std::uint32_t self) {
  const Claim name = MakeClaim(plain, length, 0, 0);
  auto it = std::lower_bound(claims.begin(), claims.end(), name, [](const Claim& a, const Claim& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  });
  for (; it != claims.end() && it->SameName(name); ++it)
    if (it->index != self) return true;
  return false;
}

// Whether the execute bit of entry `index`, undecided and named `name` as a
// file without one, decides its own name alone, once the three steps are
// done: its plain name won and no other entry claims it or it with ".EXE",
// or its alias is the first of a basis group that is its alone, in both
// extensions. A plain name with a "~" would take an alias's number.
UndecidedName JudgeUndecided(const NameInput& e, std::uint32_t index, const std::string& name, NameScratch& s) {
  UndecidedName judged;
  judged.index = index;
  char plain[12];
  Claim claim;
  if (ClaimPlainName(e, index, plain, s.converted, claim)) {
    const std::size_t length = claim.length;
    if (name != std::string_view(plain, length) || name.find('~') != std::string::npos ||
        OtherClaimOn(s.claims, plain, length, index))
      return judged;
    std::memcpy(plain + length, ".EXE", 4);
    if (OtherClaimOn(s.claims, plain, length + 4, index)) return judged;
    judged.alone = true;
    judged.programName.assign(plain, length + 4);
    return judged;
  }
  const Basis basis = MakeBasis(Cp437NameOf(e, s.converted), false);
  const auto group = s.counters.groups.find(GroupKey(basis.base, ""));
  if (group == s.counters.groups.end() || group->second.members != 1 ||
      s.counters.groups.count(GroupKey(basis.base, "EXE")) != 0 || name != basis.base + "~1" ||
      s.taken.count(basis.base + "~1.EXE") != 0)
    return judged;
  judged.alone = true;
  judged.programName = basis.base + "~1.EXE";
  return judged;
}

}  // namespace

// The alias rule in its three steps: every entry claims its plain name
// (step 1); of the claims on one name the first by priority wins, the
// others lose it (step 2); every entry without a plain name gets an alias
// numbered in byte order of the host names (step 3). Then each entry whose
// execute bit is undecided is judged.
void BuildDosNames(const std::vector<NameInput>& entries, std::vector<std::string>& result,
                   std::vector<TwinPlainName>* twinPlainNames, std::vector<UndecidedName>* undecided) {
  NameScratch& s = Scratch();
  const std::size_t n = entries.size();
  result.resize(n);
  if (twinPlainNames != nullptr) twinPlainNames->clear();
  s.plain.resize(n * 12);
  s.claims.clear();
  s.needAlias.clear();
  if (!s.taken.empty()) s.taken.clear();

  // Step 1.
  for (std::size_t i = 0; i < n; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    Claim claim;
    if (ClaimPlainName(entries[i], index, &s.plain[i * 12], s.converted, claim))
      s.claims.push_back(claim);
    else
      s.needAlias.push_back(index);
  }

  // Step 2: sorted, the claims on one name are neighbours, and the first
  // wins; byte order of the host names settles claims of equal priority.
  std::sort(s.claims.begin(), s.claims.end(), [&](const Claim& a, const Claim& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    int order = entries[a.index].hostName.compare(entries[b.index].hostName);
    if (order != 0) return order < 0;
    return a.index < b.index;
  });
  for (std::size_t k = 0; k < s.claims.size(); ++k) {
    const Claim& claim = s.claims[k];
    const std::string_view plain(&s.plain[claim.index * std::size_t{12}], claim.length);
    if (k != 0 && s.claims[k - 1].SameName(claim)) {
      s.needAlias.push_back(claim.index);
      // Its plain name is still the name the user knows it by: a mask matches
      // it by that as well as by its alias.
      if (twinPlainNames != nullptr) twinPlainNames->push_back(TwinPlainName{claim.index, std::string(plain)});
      continue;
    }
    result[claim.index].assign(plain);
    // Every alias has a "~": only such a plain name can take its number.
    if (plain.find('~') != std::string_view::npos) s.taken.emplace(plain);
  }

  // Step 3, in byte order of the host names, so that the aliases are the
  // same on every run while the directory does not change.
  if (!s.needAlias.empty()) {
    std::sort(s.needAlias.begin(), s.needAlias.end(), [&](std::uint32_t a, std::uint32_t b) {
      int order = entries[a].hostName.compare(entries[b].hostName);
      if (order != 0) return order < 0;
      return a < b;
    });
    s.counters.groups.clear();
    s.counters.next.clear();
    for (std::uint32_t i : s.needAlias) {
      const NameInput& e = entries[i];
      result[i] = NextAlias(MakeBasis(Cp437NameOf(e, s.converted), GainsExe(e)), s.counters, s.taken);
    }
  }

  if (undecided == nullptr) return;
  undecided->clear();
  if (s.needAlias.empty()) s.counters.groups.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (entries[i].executableUndecided)
      undecided->push_back(JudgeUndecided(entries[i], static_cast<std::uint32_t>(i), result[i], s));
}

void NameDirectory(std::vector<NameInput>& entries, std::vector<std::string>& names,
                   std::vector<TwinPlainName>& twinPlainNames, std::vector<UndecidedName>& undecided,
                   const std::function<bool(std::size_t index)>& decide,
                   const std::function<bool(std::string_view dosName)>& shown) {
  auto decideEntry = [&](std::uint32_t index) {
    entries[index].executableUndecided = false;
    entries[index].isExecutable = decide(index);
  };
  // The bits that could change other names are asked for, and the names
  // built again; a bit asked for can make another entry's bit matter, which
  // a second round settles by asking for all that are left.
  for (int round = 0;; ++round) {
    BuildDosNames(entries, names, &twinPlainNames, &undecided);
    if (std::all_of(undecided.begin(), undecided.end(), [](const UndecidedName& u) { return u.alone; })) break;
    for (const UndecidedName& u : undecided)
      if (!u.alone || round > 0) decideEntry(u.index);
  }
  bool anyShown = false;
  for (const UndecidedName& u : undecided)
    if (shown(names[u.index]) || shown(u.programName)) {
      anyShown = true;
      break;
    }
  if (!anyShown) return;
  for (const UndecidedName& u : undecided) decideEntry(u.index);
  BuildDosNames(entries, names, &twinPlainNames, &undecided);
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
