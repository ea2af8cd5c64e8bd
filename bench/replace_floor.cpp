// The floor VREP's replacements are measured against: the cheapest way to
// give every file of one name in a tree the content of a source. The source
// is read once; the tree is walked with getdents64, each directory opened
// relative to its parent; each target is opened, truncated and written in
// place (no new file, no rename, no attributes, no free-space check).
//
//   replace_floor TREE NAME SOURCE
//
// Prints the number of files written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

struct Dirent64 {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

std::string content;
const char* wanted = nullptr;
long written = 0;
long errors = 0;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void Directory(int fd, std::vector<std::vector<char>>& buffers, std::size_t depth) {
  if (buffers.size() <= depth) buffers.emplace_back(kBufferSize);
  char* buffer = buffers[depth].data();
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, kBufferSize);
    if (got <= 0) {
      if (got < 0) ++errors;
      return;
    }
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
      at += entry->reclen;
      const char* name = entry->name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (entry->type == DT_DIR) {
        int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          ++errors;
          continue;
        }
        Directory(child, buffers, depth + 1);
        close(child);
      } else if (entry->type == DT_REG && std::strcmp(name, wanted) == 0) {
        int target = openat(fd, name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (target < 0 || !WriteAll(target, content.data(), content.size()) || close(target) != 0) {
          ++errors;
          continue;
        }
        ++written;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: replace_floor TREE NAME SOURCE\n");
    return 2;
  }
  wanted = argv[2];
  int source = open(argv[3], O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    std::perror(argv[3]);
    return 1;
  }
  char block[65536];
  for (ssize_t n; (n = read(source, block, sizeof block)) > 0;) content.append(block, static_cast<std::size_t>(n));
  close(source);
  int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::vector<char>> buffers;
  Directory(root, buffers, 0);
  std::printf("written=%ld errors=%ld\n", written, errors);
  return errors == 0 ? 0 : 1;
}
