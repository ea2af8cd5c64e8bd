/*
 * Makes mounts that last as long as their object. The constructors go through Mount, which either
 * marks the mount as standing, for the destructor to take down, or leaves a text for
 * Unavailable(). FullDisk builds on the Tmpfs constructor and looks at that text before it writes
 * anything.
 */
#include "tests/support/mounts.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vt_test {

MountedDirectory::~MountedDirectory() {
  // A lazy detach works even while a file below the directory is still open.
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
}

bool MountedDirectory::Mount(const char* source, const char* type, unsigned long flags, const char* options,
                             const std::string& what) {
  if (mount(source, directory_.c_str(), type, flags, options) != 0) {
    unavailable_ = what + ": " + std::strerror(errno);
    return false;
  }
  mounted_ = true;
  return true;
}

Tmpfs::Tmpfs(const std::string& directory, const std::string& options) : MountedDirectory(directory) {
  Mount("tmpfs", "tmpfs", 0, options.c_str(), "cannot mount a tmpfs");
}

FullDisk::FullDisk(const std::string& directory) : Tmpfs(directory, "size=16k,mode=0777") {
  if (!Unavailable().empty()) return;
  int fd = open((directory + "/.filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail("cannot fill the tmpfs");
    return;
  }
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // The last pages a partial block may still find.
  while (write(fd, "x", 1) > 0) {
  }
  close(fd);
}

ReadOnlyDisk::ReadOnlyDisk(const std::string& directory) : MountedDirectory(directory) {
  if (!Mount(directory.c_str(), nullptr, MS_BIND, nullptr, "cannot bind a directory")) return;
  // MS_RDONLY has no effect while a bind is being made, hence this second call. The destructor
  // detaches the bind even if it fails.
  Mount(nullptr, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr, "cannot remount read-only");
}

}  // namespace vt_test
