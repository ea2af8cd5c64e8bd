// The text of DOS and host paths (path_text.h).
#include "platform/file_system/path_text.h"

#include "platform/file_system/names_internal.h"

namespace dos {

// Cuts the drive prefix off first, then walks the rest separator by separator: "c:DIR\SUB" gives
// drive 3, not absolute, components DIR and SUB, their case unchanged.
TypedPath SplitDosPath(std::string_view path, int currentDrive) {
  TypedPath parts;
  parts.drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = Cp437Upper(path[0]);
    if (letter >= 'A' && letter <= 'Z') {
      parts.drive = letter - 'A' + 1;
      parts.hasDrive = true;
      path.remove_prefix(2);
    } else {
      // The prefix stays in the text here, so "1:\X" gives drive -1, not absolute, with "1:" as
      // its first component.
      parts.drive = -1;
    }
  }
  // Must follow the removal of the prefix: in "C:\X" the backslash is the first character only
  // then.
  parts.absolute = !path.empty() && IsSeparator(path[0]);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = NextSeparator(path, start);
    std::string_view part = path.substr(start, end - start);
    // DOS ignores blanks at the end of a name.
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) parts.components.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// `out` holds the starting directory on entry and is changed in place: DIR, SUB with typed "..",
// "x" becomes DIR, X.
void ApplyComponents(const std::vector<std::string>& typed, std::vector<std::string>& out) {
  for (const std::string& c : typed) {
    if (c == ".") continue;
    if (c == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(Cp437UpperText(c));
  }
}

std::string DosPathText(int drive, const std::vector<std::string>& components) {
  // `drive` must be 1 to 26: 3 gives 'C'.
  std::string text(1, static_cast<char>('A' + drive - 1));
  text += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i != 0) text += '\\';
    text += components[i];
  }
  return text;
}

bool HoldsInvalidPathCharacter(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t NextSeparator(std::string_view path, std::size_t from) {
  while (from < path.size() && !IsSeparator(path[from])) ++from;
  return from;
}

// Only the typed side is upper-cased, so `dosName` must be in upper case already.
bool EqualsUpper(std::string_view typed, const std::string& dosName) {
  if (typed.size() != dosName.size()) return false;
  for (std::size_t k = 0; k < typed.size(); ++k)
    if (Cp437Upper(typed[k]) != dosName[k]) return false;
  return true;
}

bool HostPathHolds(const std::string& root, const std::string& path) {
  // The general test below would look for a slash after the root's own, and "/home" has none
  // there.
  if (root == "/") return !path.empty() && path[0] == '/';
  // The slash after the prefix keeps "/home/ab" out of "/home/a"; a root other than "/" must
  // therefore not end in a slash.
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::vector<std::string> HostComponents(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Skips empty parts: "/a//b/" gives a and b.
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string JoinHost(const std::string& directory, const std::string& name) {
  // Avoids a double slash below "/"; an empty directory gives "/name".
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace dos
