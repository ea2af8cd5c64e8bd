/*
 * Mounts a 16k tmpfs over a directory and writes a filler file until not even one byte fits. If
 * the filler cannot be created, Unavailable() is set but the mount remains for the destructor to
 * undo.
 */
#include "tests/support/full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vt_test {

FullDisk::FullDisk(const std::string& directory) : directory_(directory) {
  if (mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=16k,mode=0777") != 0) {
    unavailable_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  int fd = open((directory + "/.filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    unavailable_ = "cannot fill the tmpfs";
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

FullDisk::~FullDisk() {
  // MNT_DETACH lets the unmount succeed even while files there are still open.
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace vt_test
