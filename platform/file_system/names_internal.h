#pragma once
// Code page 437 helpers shared by the file-system half of the platform.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system/names.h"

namespace dos {

// Lower case in code page 437, the reverse of Cp437Upper (names.h).
char Cp437Lower(char c);
std::string Cp437LowerText(std::string_view text);

// UTF-8 to code page 437 with `_` for every character it lacks and every
// byte that is not valid UTF-8; true when nothing had to be replaced.
bool Utf8ToCp437Lossy(std::string_view text, std::string& out);

// The form in which a host name is typed: its code page 437 form, upper
// case; false when it holds a character the code page lacks (a control byte
// included) or the glyph of DEL, which typed text never holds.
bool TypedFormOfHostName(std::string_view hostName, std::string& form);

// One host entry to name; the name stays owned by the caller.
struct NameInput {
  std::string_view hostName;
  bool isDirectory = false;   // a directory, or a link to one
  bool isExecutable = false;  // a regular file with an execute bit
  // A regular file without a dot whose mode was not asked for: named as one
  // without an execute bit, and judged in BuildDosNames's `undecided`.
  bool executableUndecided = false;
};

// An entry whose execute bit was not asked for (NameInput's
// executableUndecided). Its name is NAME or, as a program, NAME.EXE; when
// the bit decides its own name alone (no other entry claims either plain
// name, or an alias of the same basis in either extension, and the first
// number of both forms is free), a reader that is shown neither form needs
// no bit: every other name, and the order of all, is the same either way.
struct UndecidedName {
  std::uint32_t index = 0;  // of the entry
  bool alone = false;
  std::string programName;  // its DOS name as a program, where alone
};

// The own 8.3 name of an entry whose DOS name is an alias because another
// entry claimed that name first (MakeDosNames in names.h).
struct TwinPlainName {
  std::uint32_t index = 0;  // of the entry
  std::string name;
};

// MakeDosNames without copies: `names[i]` becomes the DOS name of
// `entries[i]`. The vector's strings are reused, and so are the working
// buffers from one call to the next. `twinPlainNames`, when given, receives the
// plain names of the entries that lost their claim, in no particular order:
// only those, so that a directory without case twins costs nothing more.
// `undecided`, when given, receives each entry whose execute bit is
// undecided, in the order of the entries.
void BuildDosNames(const std::vector<NameInput>& entries, std::vector<std::string>& names,
                   std::vector<TwinPlainName>* twinPlainNames = nullptr,
                   std::vector<UndecidedName>* undecided = nullptr);

// The names of a directory read without the execute bits of its files
// without a dot (executableUndecided): BuildDosNames, with `decide(i)` asked
// for the bit of entry i wherever it could change another entry's name, and
// for every bit when `shown` holds for a name of any entry left undecided,
// in either form. `undecided` receives those left, each alone; `entries`
// holds the bits asked for. Each bit is asked for once at most.
void NameDirectory(std::vector<NameInput>& entries, std::vector<std::string>& names,
                   std::vector<TwinPlainName>& twinPlainNames, std::vector<UndecidedName>& undecided,
                   const std::function<bool(std::size_t index)>& decide,
                   const std::function<bool(std::string_view dosName)>& shown);

}  // namespace dos
