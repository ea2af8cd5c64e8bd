#pragma once
// A directory made read-only in place: bound onto itself and remounted
// read-only, so that every change below it fails with EROFS while what it
// holds stays readable. Given back at the end.
#include <string>

namespace vt_test {

class ReadOnlyDisk {
 public:
  // `directory` must exist and hold what the test needs already.
  explicit ReadOnlyDisk(const std::string& directory);
  ~ReadOnlyDisk();
  ReadOnlyDisk(const ReadOnlyDisk&) = delete;
  ReadOnlyDisk& operator=(const ReadOnlyDisk&) = delete;
  // Why not (not root, no permission to mount); empty when it is read-only.
  const std::string& Unavailable() const { return unavailable_; }

 private:
  std::string directory_;
  std::string unavailable_;
  bool mounted_ = false;
};

}  // namespace vt_test
