// Preloaded into VREP by the tests: once the first block of a copy has been
// copied, the file named by VT_CHANGE_SOURCE is changed as VT_CHANGE_HOW
// says, as another program writing the source during the copy would:
// "grow" appends to it, "rewrite" writes it again in place with the same
// size, "rewrite-keeping-time" does that and puts its modification time back
// (as touch -d, cp --preserve and rsync -t do), "swap" puts another file of
// the same content under its name. "read-only" takes every write bit from the
// file named, which the tests make the target: another user's chmod during
// the copy.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using CopyFileRange = ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned);

void ChangeSource() {
  const char* path = std::getenv("VT_CHANGE_SOURCE");
  const char* how = std::getenv("VT_CHANGE_HOW");
  if (path == nullptr || how == nullptr) return;
  if (std::strcmp(how, "grow") == 0) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0 && write(fd, "more", 4) == 4) close(fd);
  } else if (std::strcmp(how, "rewrite") == 0 || std::strcmp(how, "rewrite-keeping-time") == 0) {
    int fd = open(path, O_RDWR | O_CLOEXEC);
    struct stat before;
    char byte = 0;
    if (fd >= 0 && fstat(fd, &before) == 0 && pread(fd, &byte, 1, 0) == 1) {
      byte = byte == 'x' ? 'y' : 'x';
      if (pwrite(fd, &byte, 1, 0) == 1 && pwrite(fd, &byte, 1, before.st_size - 1) == 1 &&
          std::strcmp(how, "rewrite-keeping-time") == 0) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        futimens(fd, times);
      }
      close(fd);
    }
  } else if (std::strcmp(how, "read-only") == 0) {
    struct stat st;
    if (stat(path, &st) == 0) chmod(path, st.st_mode & ~0222);
  } else if (std::strcmp(how, "swap") == 0) {
    const std::string other = std::string(path) + ".other";
    int from = open(path, O_RDONLY | O_CLOEXEC);
    int to = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buffer[65536];
    for (ssize_t n; from >= 0 && to >= 0 && (n = read(from, buffer, sizeof buffer)) > 0;) {
      if (write(to, buffer, static_cast<size_t>(n)) != n) break;
    }
    close(from);
    close(to);
    rename(other.c_str(), path);
  }
}

}  // namespace

extern "C" ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t length,
                                   unsigned flags) {
  static CopyFileRange real = reinterpret_cast<CopyFileRange>(dlsym(RTLD_NEXT, "copy_file_range"));
  static bool changed = false;
  ssize_t n = real(in, inOffset, out, outOffset, length, flags);
  if (n > 0 && !changed) {
    changed = true;
    ChangeSource();
  }
  return n;
}
