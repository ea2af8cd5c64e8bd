#pragma once
// Code page 437 helpers shared by the file-system half of the platform.
#include <cstdint>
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

// One host entry to name; the name stays owned by the caller.
struct NameInput {
  std::string_view hostName;
  bool isDirectory = false;   // a directory, or a link to one
  bool isExecutable = false;  // a regular file with an execute bit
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
void BuildDosNames(const std::vector<NameInput>& entries, std::vector<std::string>& names,
                   std::vector<TwinPlainName>* twinPlainNames = nullptr);

}  // namespace dos
