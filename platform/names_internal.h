#pragma once
// Code page 437 helpers shared by the file-system half of the platform.
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Upper and lower case in code page 437: ASCII letters and the accented
// letters that have both forms in the code page.
char Cp437Upper(char c);
char Cp437Lower(char c);
std::string Cp437UpperText(std::string_view text);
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

// MakeDosNames without copies: `names[i]` becomes the DOS name of
// `entries[i]`. The vector's strings are reused, and so are the working
// buffers from one call to the next.
void BuildDosNames(const std::vector<NameInput>& entries, std::vector<std::string>& names);

}  // namespace dos
