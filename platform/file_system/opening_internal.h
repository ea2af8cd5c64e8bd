#pragma once
// Opening directories and entries relative to their parent's descriptor,
// never through a link the listing did not show, within the descriptor budget.

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace dos {

struct DirHandle;
struct NameTable;
struct ResolvedPath;
struct TableEntry;

// Opens the entry of a resolution relative to its parent's descriptor with
// O_NOFOLLOW (O_CLOEXEC added; O_NONBLOCK during the open unless `flags` has
// it) and checks with fstat that it is what the listing showed: a directory
// where one was listed, else a regular file. A link, a FIFO, socket or device,
// or a kind that changed since the listing, is refused (5), never opened.
// `flags` may hold O_PATH (for a change made through DescriptorPath).
int OpenEntryNoFollow(const ResolvedPath& resolved, int flags, int& fd, struct stat& st);
// The same for entry `entry` of a listing of the open directory `parentFd`.
int OpenListedEntryNoFollow(int parentFd, const TableEntry& entry, int flags, int& fd, struct stat& st);

// "/proc/self/fd/N": names exactly the file that descriptor holds, for the
// calls that take a path only (chmod, setxattr on an O_PATH descriptor).
std::string DescriptorPath(int fd);

// Opens the directory of a listed entry below `parent` as a handle of a path
// (a link only when the listing showed one): 5 for a link where a directory
// was listed or no search permission, 4 when descriptors ran out, else 3.
int OpenChildHandle(const std::shared_ptr<DirHandle>& parent, const TableEntry& entry,
                    std::shared_ptr<DirHandle>& child);
// The same for the walk's entry into directory `entry` of the listing
// `listing` of `parent`: what was read ahead of it, where that is there and
// the parent has not changed since the listing (so that the name still
// leads to what the workers opened).
int OpenWalkedChildHandle(const std::shared_ptr<DirHandle>& parent, const NameTable& listing,
                          const TableEntry& entry, std::shared_ptr<DirHandle>& child);

// A directory's birth time in nanoseconds since the epoch, or this where the
// file system records none.
inline constexpr std::int64_t kBirthUnknown = std::numeric_limits<std::int64_t>::min();

// Opens directory `name` of directory `parentFd`: through a link only when
// `followLink` (the listing showed a link to a directory), else O_NOFOLLOW;
// `st` is its stat and `born` its birth time, both from one statx of the
// descriptor (a drive far away answers it as one request, like fstat).
// Errors: 5 (a link where a directory was listed, no permission), 4
// (descriptors used up), 3.
int OpenDirectoryAt(int parentFd, const char* name, bool followLink, int& fd, struct stat& st,
                    std::int64_t& born);
// The same open on any thread, the descriptor budget left alone: 0 or the
// errno value (ELOOP for a link that is not to be followed). A directory that
// may be entered but not read comes as an O_PATH descriptor. `born` may be
// null (the birth is then not asked for).
int OpenDirectoryErrno(int parentFd, const char* name, bool followLink, int& fd, struct stat& st,
                       std::int64_t* born = nullptr);

// The number of directory descriptors the current paths may hold open, from
// the descriptor limit; called when the drives are set up.
void SetDescriptorBudget();

}  // namespace dos
