/*
 * Binds a directory onto itself and then remounts that bind read-only, in two steps because
 * MS_RDONLY has no effect while binding. The destructor detaches the mount whenever the bind
 * succeeded, even if the remount failed.
 */
#include "tests/support/read_only_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vt_test {

ReadOnlyDisk::ReadOnlyDisk(const std::string& directory) : directory_(directory) {
  if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    unavailable_ = std::string("cannot bind a directory: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  if (mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    unavailable_ = std::string("cannot remount read-only: ") + std::strerror(errno);
}

ReadOnlyDisk::~ReadOnlyDisk() {
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace vt_test
