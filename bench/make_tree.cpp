// Builds the synthetic tree the benchmarks walk: many small directories a few
// levels deep, names of every kind the DOS view has to deal with (valid 8.3
// names in both cases, long names that need aliases and start alike, names
// repeated in every directory, case pairs, executables without a dot, dot
// files, a few links), sparse files of mixed sizes and a few user.DOSATTRIB
// values. Everything is derived from the counts, so the same counts give the
// same tree on every machine.
//
//   make_tree --root DIR [--files N] [--dirs D]
//
// A finished tree is marked by DIR.stamp holding its parameters; a second run
// with the same parameters does nothing, a run with other parameters (or over
// an unfinished tree) removes the tree and builds it again.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kVersion = 2;
// Children per directory: 20 gives 20, 400, 8000 directories on the first
// three levels, so 10,000 directories reach four levels.
constexpr long kFanout = 20;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A small fixed mixer so the tree does not depend on the C library's rand().
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

const char* const kExtensions[] = {"txt", "c",   "h",   "exe", "com", "doc", "obj", "lib",
                                   "dat", "htm", "cpp", "pas", "asm", "ini", "log", "bat"};
constexpr int kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

// Names found in (nearly) every directory, as READMEs and makefiles are.
const char* const kCommon[] = {"README.TXT", "makefile",  "index.htm", "CONFIG.SYS", "setup.exe",
                               "main.c",     "Notes.txt", "autoexec.bat", "LICENSE", "data.dat"};
constexpr int kCommonCount = sizeof kCommon / sizeof kCommon[0];

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string DirectoryName(long index) {
  char buffer[64];
  switch (index % 8) {
    case 0: case 1: case 2: std::snprintf(buffer, sizeof buffer, "D%05ld", index); break;
    case 3: std::snprintf(buffer, sizeof buffer, "src%04ld", index % 10000); break;
    case 4: std::snprintf(buffer, sizeof buffer, "Project Folder %ld", index); break;
    case 5: std::snprintf(buffer, sizeof buffer, "build-output-%06ld", index); break;
    case 6: std::snprintf(buffer, sizeof buffer, "ARC%05ld.OLD", index % 100000); break;
    default: std::snprintf(buffer, sizeof buffer, ".cache%ld", index); break;
  }
  return buffer;
}

struct FileSpec {
  std::string name;
  bool executable = false;
};

// The k-th file of directory d. Names are unique within a directory because
// each kind carries k (the common names take k below kCommonCount only).
FileSpec FileName(long d, long k) {
  FileSpec planned;
  char buffer[128];
  if (k < kCommonCount) {
    planned.name = kCommon[(k + d) % kCommonCount];
    return planned;
  }
  const std::uint64_t h = Mix(static_cast<std::uint64_t>(d) * 1000003ULL + static_cast<std::uint64_t>(k));
  const char* ext = kExtensions[h % kExtensionCount];
  const int kind = static_cast<int>((h >> 8) % 100);
  if (kind < 4) {
    // About 3.5% of the files are backups: 8.3 names in either case, and
    // long names whose alias keeps the extension.
    static const char* const kForms[] = {"BK%05ld.BAK", "bk%05ld.bak", "Backup of file %ld.bak", "old%ld.BAK"};
    std::snprintf(buffer, sizeof buffer, kForms[(h >> 20) % 4], k);
  } else if (kind < 30) {
    std::snprintf(buffer, sizeof buffer, "f%05ld.%s", k, ext);
  } else if (kind < 45) {
    // Still 8.3 in a directory of 10,000 files or more.
    if (k < 10000) std::snprintf(buffer, sizeof buffer, "FILE%04ld.%s", k, Upper(ext).c_str());
    else std::snprintf(buffer, sizeof buffer, "FI%06ld.%s", k, Upper(ext).c_str());
  } else if (kind < 55) {
    // Long names that all start alike: the alias numbering's worst case.
    std::snprintf(buffer, sizeof buffer, "configuration_backup_%05ld.%s", k, ext);
  } else if (kind < 62) {
    std::snprintf(buffer, sizeof buffer, "Long Report Number %ld for the year.%s", k, ext);
  } else if (kind < 67) {
    std::snprintf(buffer, sizeof buffer, "My Document (%ld).%s", k, ext);
  } else if (kind < 70) {
    std::snprintf(buffer, sizeof buffer, "archive.%ld.tar.%s", k, ext);
  } else if (kind < 71) {
    // An executable without a dot: shown as .EXE, so it costs a stat even
    // when only names are read.
    std::snprintf(buffer, sizeof buffer, "tool%ld", k);
    planned.executable = true;
  } else if (kind < 72) {
    std::snprintf(buffer, sizeof buffer, ".profile%ld", k);
  } else if (kind < 73) {
    std::snprintf(buffer, sizeof buffer, "caf\xc3\xa9%ld.txt", k);
  } else if (kind < 74) {
    std::snprintf(buffer, sizeof buffer, "a+b=c;%ld.%s", k, ext);
  } else {
    std::snprintf(buffer, sizeof buffer, "n%06ld.%s", k, ext);
  }
  planned.name = buffer;
  return planned;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  const int rc = type == FTW_DP ? rmdir(path) : unlink(path);
  if (rc != 0) Die("cannot remove " + std::string(path));
  return 0;
}

void CreateFile(int dirFd, const FileSpec& planned, std::uint64_t h, long& attributed) {
  const mode_t mode = planned.executable ? 0755 : ((h >> 40) % 50 == 0 ? 0444 : 0644);
  const int fd = openat(dirFd, planned.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) Die("cannot create " + planned.name);
  // Sparse: the sizes cost no disk space.
  const off_t size = static_cast<off_t>((h >> 12) % 200000);
  if (size > 0 && ftruncate(fd, size) != 0) Die("cannot size " + planned.name);
  // Modification times spread over some thirty years.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(315532800 + (h >> 24) % 946080000), 0}};
  if (futimens(fd, times) != 0) Die("cannot date " + planned.name);
  if ((h >> 32) % 200 == 0) {
    static const char* const kValues[] = {"0x22", "0x2", "0x26", "0x4", "0x20"};
    const char* value = kValues[(h >> 48) % 5];
    if (fsetxattr(fd, "user.DOSATTRIB", value, std::strlen(value), 0) == 0) ++attributed;
  }
  if (fchmod(fd, mode) != 0) Die("cannot chmod " + planned.name);
  close(fd);
}

// Directory i (1..dirs) hangs below directory (i-1)/kFanout, 0 being the
// root. Built depth first, so only one descriptor per level is open.
struct Tree {
  long dirs = 0;
  std::vector<long> counts;  // files of each directory
  long made = 0, attributed = 0, links = 0;
};

void Build(Tree& tree, long d, int fd) {
  const long count = tree.counts[d];
  // Case pairs: in some directories the lower-case "makefile" of the common
  // names gets a twin "Makefile", taking the place of the last file.
  const bool twin = d % 50 == 7 && count > kCommonCount;
  for (long k = 0; k < count - (twin ? 1 : 0); ++k)
    CreateFile(fd, FileName(d, k), Mix(static_cast<std::uint64_t>(d) << 32 ^ static_cast<std::uint64_t>(k)),
               tree.attributed);
  if (twin) {
    const int twinFd = openat(fd, "Makefile", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (twinFd < 0) Die("cannot create Makefile");
    close(twinFd);
  }
  tree.made += count;
  // Links: one to a file, one to the parent directory (never descended).
  if (count > 0 && d % 500 == 3) {
    if (symlinkat(FileName(d, 0).name.c_str(), fd, "link_to_file") != 0) Die("cannot link");
    if (symlinkat("..", fd, "link_to_parent") != 0) Die("cannot link");
    tree.links += 2;
  }
  for (long child = d * kFanout + 1; child <= d * kFanout + kFanout && child <= tree.dirs; ++child) {
    const std::string name = DirectoryName(child);
    if (mkdirat(fd, name.c_str(), 0755) != 0) Die("cannot create directory " + name);
    const int childFd = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (childFd < 0) Die("cannot open directory " + name);
    Build(tree, child, childFd);
    close(childFd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  long files = 200000, dirs = 10000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) root = argv[++i];
    else if (arg == "--files" && i + 1 < argc) files = std::atol(argv[++i]);
    else if (arg == "--dirs" && i + 1 < argc) dirs = std::atol(argv[++i]);
    else {
      std::fprintf(stderr, "usage: make_tree --root DIR [--files N] [--dirs D]\n");
      return 2;
    }
  }
  if (root.empty() || files < 0 || dirs < 0) {
    std::fprintf(stderr, "usage: make_tree --root DIR [--files N] [--dirs D]\n");
    return 2;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();

  std::ostringstream want;
  want << "version=" << kVersion << " files=" << files << " dirs=" << dirs << "\n";
  const std::string stampPath = root + ".stamp";
  {
    std::ifstream stamp(stampPath);
    std::stringstream have;
    have << stamp.rdbuf();
    struct stat st;
    if (stamp && have.str() == want.str() && stat(root.c_str(), &st) == 0) {
      std::printf("tree %s exists (%ld files, %ld directories)\n", root.c_str(), files, dirs);
      return 0;
    }
  }
  unlink(stampPath.c_str());
  struct stat st;
  if (lstat(root.c_str(), &st) == 0 && nftw(root.c_str(), RemoveEntry, 64, FTW_DEPTH | FTW_PHYS) != 0)
    Die("cannot remove " + root);
  if (mkdir(root.c_str(), 0755) != 0) Die("cannot create " + root);

  // Files: each directory gets a weight of 1 to 3 and its share of the total,
  // the rounding carried along so the counts add up exactly.
  Tree tree;
  tree.dirs = dirs;
  const long slots = dirs + 1;
  std::vector<int> weight(static_cast<std::size_t>(slots));
  long weightSum = 0;
  for (long d = 0; d < slots; ++d) weightSum += weight[d] = 1 + static_cast<int>(Mix(static_cast<std::uint64_t>(d)) % 3);
  tree.counts.resize(static_cast<std::size_t>(slots));
  long assigned = 0;
  long double carry = 0;
  for (long d = 0; d < slots; ++d) {
    carry += static_cast<long double>(files) * weight[d] / weightSum;
    long count = static_cast<long>(carry);
    if (d == slots - 1) count = files - assigned;
    carry -= count;
    tree.counts[d] = count;
    assigned += count;
  }

  const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) Die("cannot open " + root);
  Build(tree, 0, rootFd);
  close(rootFd);

  std::ofstream stamp(stampPath);
  stamp << want.str();
  if (!stamp) Die("cannot write " + stampPath);
  std::printf("tree %s: %ld files, %ld directories, %ld links, %ld with user.DOSATTRIB\n", root.c_str(),
              tree.made, dirs, tree.links, tree.attributed);
  return 0;
}
