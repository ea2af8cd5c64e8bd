#pragma once
// What `PROGRAM --version` prints: the program's name and the suite's
// version, one line.
#include <string>
#include <string_view>

inline constexpr std::string_view kSuiteVersion = "2.01";

// Whether a program's parameters ask for its version: the first one is
// "--version".
bool AsksForVersion(std::string_view firstParameter);
// "vfind (Vantorelware) 2.01" and a line end.
std::string VersionText(std::string_view program);
