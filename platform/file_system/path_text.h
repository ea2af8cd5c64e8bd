#pragma once
// The text of DOS and host paths, apart from any drive, directory or table:
// how a typed path is cut into its parts and put together again. Pure
// functions; drives.cpp applies them to the drives' current paths.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A DOS path as typed, cut into its components and not yet resolved against
// any drive (SplitPath of the library gives the resolved drive, directory
// and name).
struct TypedPath {
  int drive = 0;  // 1 = A; -1 for a letter that is no drive letter
  bool hasDrive = false;
  bool absolute = false;
  std::vector<std::string> components;  // as typed, "." and ".." included
};

// A DOS path cut at its separators ("\" or "/"), blanks at the end of each
// name dropped (DOS ignores them) and empty names skipped. Without a drive,
// `currentDrive` is the drive.
TypedPath SplitDosPath(std::string_view path, int currentDrive);

// `typed` applied to the absolute components `out`: "." skipped, ".."
// floored at the root, every other name upper-cased.
void ApplyComponents(const std::vector<std::string>& typed, std::vector<std::string>& out);

// "C:\DIR\SUB", "C:\" for a root.
std::string DosPathText(int drive, const std::vector<std::string>& components);

// A NUL ends a path for DOS and for every system call, so a path that holds
// one would name a shorter one: such a path is refused as holding an invalid
// character (error 3), wherever the platform takes it.
bool HoldsInvalidPathCharacter(std::string_view path);

bool IsSeparator(char c);
// The first path separator at or after `from`, or the end.
std::size_t NextSeparator(std::string_view path, std::size_t from);
// Whether a typed component, upper-cased, is a DOS name.
bool EqualsUpper(std::string_view typed, const std::string& dosName);

// Whether host path `path` is `root` or lies below it.
bool HostPathHolds(const std::string& root, const std::string& path);
// The names of a host path between its slashes.
std::vector<std::string> HostComponents(const std::string& path);
std::string JoinHost(const std::string& directory, const std::string& name);

}  // namespace dos
