#pragma once
// Mounts on a test's directories, each taken away with its object however
// the test ends: a tmpfs, a disk that is full, a directory made read-only.
#include <string>

namespace vt_test {

// A mount on `directory` (which must exist). Unavailable() says why it could
// not be made (not root, no permission to mount); empty when it stands.
class MountedDirectory {
 public:
  ~MountedDirectory();
  MountedDirectory(const MountedDirectory&) = delete;
  MountedDirectory& operator=(const MountedDirectory&) = delete;
  const std::string& Unavailable() const { return unavailable_; }

 protected:
  explicit MountedDirectory(const std::string& directory) : directory_(directory) {}
  // mount(2) on the directory; false, with Unavailable() saying that `what`
  // failed and why, when it fails.
  bool Mount(const char* source, const char* type, unsigned long flags, const char* options, const std::string& what);
  void Fail(const std::string& why) { unavailable_ = why; }
  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
  std::string unavailable_;
  bool mounted_ = false;
};

// A tmpfs with these mount options ("size=256k,mode=0755").
class Tmpfs : public MountedDirectory {
 public:
  Tmpfs(const std::string& directory, const std::string& options);
};

// A disk that is full: a tmpfs of a few kilobytes filled up, so that the
// first block written there fails with ENOSPC.
class FullDisk : public Tmpfs {
 public:
  explicit FullDisk(const std::string& directory);
};

// A directory made read-only in place: bound onto itself and remounted
// read-only, so that every change below it fails with EROFS while what it
// holds stays readable. `directory` must hold what the test needs already.
class ReadOnlyDisk : public MountedDirectory {
 public:
  explicit ReadOnlyDisk(const std::string& directory);
};

}  // namespace vt_test
