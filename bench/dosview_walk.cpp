// A tree walk through the DOS view, the way the suite's walker does it: a
// directory search of "*.*" per directory, kept open while each subdirectory
// it finds is entered (ChangeIntoFoundDirectory) and walked, then ".." made
// current again. Links to directories are listed, never entered.
//
//   dosview_walk names TREE        names and directory bits only
//   dosview_walk attributes TREE   also size, date and attributes per entry
//
// TREE becomes drive C (VDRIVES=C=TREE) and the working directory, so the
// walk starts at C:\. Prints the counts in the form the floors print them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_system/drives.h"
#include "platform/errors.h"
#include "platform/file_system/search.h"

namespace {

struct Counts {
  long entries = 0;
  long directories = 0;  // real directories, not links to them
  long errors = 0;
  long long bytes = 0;
  long attributed = 0;  // entries with hidden or system set
};

class Walk {
 public:
  explicit Walk(bool attributes) : attributes_(attributes) {}
  Counts counts;

  void Directory(const std::string& path) {
    // As the suite's walker: the subdirectories read ahead (VTHREADS=1: not),
    // with the details of every entry when they are listed.
    dos::ReadAheadSubdirectories([](const std::string&) { return true; }, true, attributes_ ? "*.*" : "");
    dos::DirectorySearch search;
    int rc = search.FindFirst("*.*", dos::kAttributeAll);
    for (; rc == dos::kErrorNone; rc = search.FindNext()) {
      const std::string& name = search.Name();
      if (name == "." || name == "..") continue;
      ++counts.entries;
      if (attributes_) {
        counts.bytes += search.Size();
        const dos::DateTime when = search.ModificationTime();
        // Kept, so that the call is not left out.
        dateSink_ = when.year + when.second;
        if (search.Attributes() & (dos::kAttributeHidden | dos::kAttributeSystem)) ++counts.attributed;
      }
      if (!search.IsDirectory() || search.IsLinkToDirectory()) continue;
      ++counts.directories;
      std::string sub = path;
      if (sub.back() != '\\') sub += '\\';
      sub += name;
      if (dos::ChangeIntoFoundDirectory(search) != dos::kErrorNone) {
        ++counts.errors;
        continue;
      }
      Directory(sub);
      if (dos::TryChangeDirectory("..") != dos::kErrorNone) {
        std::fprintf(stderr, "dosview_walk: cannot return to %s\n", path.c_str());
        std::exit(1);
      }
    }
    if (rc != dos::kErrorNoMoreFiles) ++counts.errors;
  }

 private:
  bool attributes_;
  volatile int dateSink_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "names") != 0 && std::strcmp(argv[1], "attributes") != 0)) {
    std::fprintf(stderr, "usage: dosview_walk names|attributes TREE\n");
    return 2;
  }
  const bool attributes = std::strcmp(argv[1], "attributes") == 0;
  const std::string drives = std::string("C=") + argv[2];
  if (setenv("VDRIVES", drives.c_str(), 1) != 0 || chdir(argv[2]) != 0) {
    std::fprintf(stderr, "dosview_walk: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (!dos::InitializeDrives()) {
    std::fprintf(stderr, "dosview_walk: no drive holds %s\n", argv[2]);
    return 1;
  }
  const std::string start = dos::CurrentDirectory();
  if (start != "C:\\") {
    std::fprintf(stderr, "dosview_walk: the walk starts in %s, not C:\\\n", start.c_str());
    return 1;
  }
  Walk walk(attributes);
  walk.Directory(start);
  std::printf("entries=%ld directories=%ld", walk.counts.entries, walk.counts.directories);
  if (attributes) std::printf(" bytes=%lld hidden_or_system=%ld", walk.counts.bytes, walk.counts.attributed);
  std::printf(" errors=%ld\n", walk.counts.errors);
  return walk.counts.errors == 0 ? 0 : 1;
}
