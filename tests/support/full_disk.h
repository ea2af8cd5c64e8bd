#pragma once
// A disk that is full: a tmpfs of a few kilobytes mounted on a directory and
// filled up, so that the first block written there fails with ENOSPC.
#include <string>

namespace vt_test {

class FullDisk {
 public:
  // Mounts on `directory` (which must exist); Unavailable() says why not
  // (not root, no permission to mount).
  explicit FullDisk(const std::string& directory);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  const std::string& Unavailable() const { return unavailable_; }

 private:
  std::string directory_;
  std::string unavailable_;
  bool mounted_ = false;
};

}  // namespace vt_test
