#pragma once
// The 8.3 names of one host directory: the name table that the directory
// search and path lookup share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct HostEntry {
  std::string hostName;       // bytes as on the host
  bool isDirectory = false;   // a directory, or a link to one
  bool isExecutable = false;  // a regular file with an execute bit
};

// The DOS name of each host entry, in the same order: valid 8.3 names keep
// their upper-case form (first claim wins; a name already in upper case, else
// the first in byte order), every other name gets a VFAT-style alias
// ("LONGNA~1.TXT") numbered in byte order of the host names. A regular
// executable file without a dot gets the extension ".EXE". Costs n log n.
//
// `twinPlainNames`, when given, receives the plain name of each entry, as the DOS
// view upper-cases it, where it is a valid 8.3 name that another entry of
// the directory claimed first (a case twin: `readme.txt` beside
// `README.TXT` is shown as `README~1.TXT`, its plain name is `README.TXT`);
// empty for every other entry, whose DOS name is its plain name or which has
// none. A mask matches an entry by either.
std::vector<std::string> MakeDosNames(const std::vector<HostEntry>& entries,
                                      std::vector<std::string>* twinPlainNames = nullptr);

// Whether a text, already upper case, is a valid 8.3 DOS name.
bool IsValidShortName(const std::string& name);

// The one upper case of the DOS view, for names, masks and typed paths alike:
// ASCII letters and the accented letters that have both forms in code page
// 437 (`é`/`É`, `ü`/`Ü`, `ä`/`Ä`, `å`/`Å`, `ç`/`Ç`, `æ`/`Æ`, `ö`/`Ö`, `ñ`/`Ñ`).
char Cp437Upper(char c);
std::string Cp437UpperText(std::string_view text);

// What stands in typed text for a character that code page 437 lacks, and
// for a byte that is not UTF-8: DEL, which no DOS name holds, so such a
// text matches no name and names no file. It shows as `⌂`.
inline constexpr char kUnknownTypedCharacter = '\x7F';

// Text the user typed (a parameter, a typed line, the configuration file, a
// DOS path in the environment) from the terminal's UTF-8 into code page 437:
// one code per character, kUnknownTypedCharacter for each character the code
// page lacks and each byte that is not valid UTF-8.
std::string TypedTextToCp437(std::string_view typed);

// Whether written text takes a code as a control (line ends, tab, bell, form
// feed, backspace, NUL) rather than as its glyph: no shown name holds one.
bool IsControlInText(char c);

// Code page 437 <-> UTF-8 at the edges of the system; the codes below 32
// and 127 become their glyphs, but those IsControlInText holds.
std::string Cp437ToUtf8(std::string_view text);
// Every code as the screen shows it, the control range as the PC's glyphs
// (0 a blank): for messages on standard error, where no byte of a path may
// act on the terminal.
std::string Cp437ToVisibleUtf8(std::string_view text);
// A host text (a path, an environment value) for a message on standard
// error: valid UTF-8 stays, control characters (C1 included) and bytes that
// are not UTF-8 are shown, not sent to the terminal.
std::string VisibleHostText(std::string_view text);
// The CP437 form of a UTF-8 host name; false when a character has no CP437
// form or the bytes are not valid UTF-8 (the name then gets an alias). A
// control byte is no character of the code page either: its code is the
// glyph (`☺`, `§`, `⌂`) that a host name may hold as a character of its own.
bool Utf8ToCp437(std::string_view text, std::string& out);

}  // namespace dos
