// The floors the DOS view is measured against: the cheapest walk of a host
// tree that Linux allows. getdents64 straight into a large buffer, the
// directory type from d_type, each subdirectory opened relative to its
// parent's descriptor, no sorting, no stat.
//
// Built a second time with VT_FLOOR_STAT, the same walk also asks for what an
// attribute listing needs: fstatat (following links, as the DOS view shows a
// link as its target) and the user.DOSATTRIB extended attribute of every
// entry.
//
//   getdents_floor TREE      stat_floor TREE
//
// Prints the counts, in the form dosview_walk prints them, so the runs can be
// cross-checked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

struct Counts {
  long entries = 0;
  long directories = 0;  // real directories, not links to them
  long errors = 0;
#ifdef VT_FLOOR_STAT
  long long bytes = 0;  // sizes of regular files (through links)
  long attributed = 0;  // entries with a user.DOSATTRIB value
#endif
};

class Walk {
 public:
  Counts counts;

  void Directory(int fd, int depth) {
    if (static_cast<int>(buffers_.size()) <= depth) buffers_.emplace_back(kBufferSize);
    // One buffer per level: a subdirectory is walked in the middle of its
    // parent's buffer, which must survive.
    char* buffer = buffers_[static_cast<std::size_t>(depth)].data();
    for (;;) {
      const long got = syscall(SYS_getdents64, fd, buffer, kBufferSize);
      if (got == 0) return;
      if (got < 0) {
        ++counts.errors;
        return;
      }
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const Dirent64*>(buffer + at);
        at += entry->reclen;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        ++counts.entries;
        unsigned char type = entry->type;
        if (type == DT_UNKNOWN) {
          struct stat st;
          type = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
#ifdef VT_FLOOR_STAT
        Attributes(fd, name);
#endif
        if (type != DT_DIR) continue;
        ++counts.directories;
        const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          ++counts.errors;
          continue;
        }
#ifdef VT_FLOOR_STAT
        const std::size_t length = path_.size();
        path_ += '/';
        path_ += name;
#endif
        Directory(child, depth + 1);
#ifdef VT_FLOOR_STAT
        path_.resize(length);
#endif
        close(child);
      }
    }
  }

#ifdef VT_FLOOR_STAT
  explicit Walk(std::string root) : path_(std::move(root)) {}

 private:
  void Attributes(int fd, const char* name) {
    struct stat st;
    if (fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) counts.bytes += st.st_size;
    char value[64];
    if (useAt) {
      // getxattrat (Linux 6.13): relative to the parent's descriptor, like
      // the rest of the walk.
      XattrArgs args{reinterpret_cast<std::uintptr_t>(value), sizeof value, 0};
      const long got = syscall(kSysGetxattrat, fd, name, 0, "user.DOSATTRIB", &args, sizeof args);
      if (got >= 0) {
        ++counts.attributed;
        return;
      }
      if (errno != ENOSYS) return;
      useAt = false;
    }
    // Older kernels have no descriptor-relative form: by path, as a
    // path-based implementation reads it.
    entryPath_.assign(path_);
    entryPath_ += '/';
    entryPath_ += name;
    if (getxattr(entryPath_.c_str(), "user.DOSATTRIB", value, sizeof value) >= 0) ++counts.attributed;
  }

 public:
  bool useAt = true;

 private:
  struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
  };
  static constexpr long kSysGetxattrat = 464;  // the same number on every architecture
  std::string path_, entryPath_;
#else
  explicit Walk(const std::string&) {}

 private:
#endif
  std::vector<std::vector<char>> buffers_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TREE\n", argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }
  Walk walk{std::string(argv[1])};
#ifdef VT_FLOOR_STAT
  // VT_FLOOR_XATTR=path measures the path-based read instead.
  const char* form = std::getenv("VT_FLOOR_XATTR");
  if (form && std::strcmp(form, "path") == 0) walk.useAt = false;
#endif
  walk.Directory(fd, 0);
  close(fd);
  std::printf("entries=%ld directories=%ld", walk.counts.entries, walk.counts.directories);
#ifdef VT_FLOOR_STAT
  std::printf(" bytes=%lld attributed=%ld xattr=%s", walk.counts.bytes, walk.counts.attributed,
              walk.useAt ? "getxattrat" : "path");
#endif
  std::printf(" errors=%ld\n", walk.counts.errors);
  return walk.counts.errors == 0 ? 0 : 1;
}
