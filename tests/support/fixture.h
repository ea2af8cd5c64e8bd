#pragma once
// A small directory tree in a temporary directory, mapped as drive C: by the
// tests. Paths given to it are relative to its root, '/' separated.
#include <cstdint>
#include <string>
#include <string_view>

namespace vt_test {

class FixtureTree {
 public:
  FixtureTree();
  ~FixtureTree();
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  const std::string& Root() const;
  std::string HostPath(std::string_view relative) const;

  FixtureTree& Directory(std::string_view relative, unsigned mode = 0755);
  // A file of `size` bytes (parents made as needed).
  FixtureTree& File(std::string_view relative, std::int64_t size = 0, unsigned mode = 0644);
  FixtureTree& TextFile(std::string_view relative, std::string_view content, unsigned mode = 0644);
  // Modification time in local time.
  FixtureTree& Time(std::string_view relative, int year, int month, int day, int hour, int minute, int second = 0);
  // Hidden, system and archive bits as user.DOSATTRIB in Wine's text form.
  FixtureTree& DosAttributes(std::string_view relative, std::uint8_t bits);
  FixtureTree& Link(std::string_view relative, std::string_view target);
  FixtureTree& Mode(std::string_view relative, unsigned mode);

  bool Exists(std::string_view relative) const;
  std::string Read(std::string_view relative) const;

 private:
  std::string root_;
};

}  // namespace vt_test
