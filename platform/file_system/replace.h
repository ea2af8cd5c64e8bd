#pragma once
// Replacing a file by a copy of another. The copy is written to a new file
// beside the target and renamed over it only once it is complete, so a copy
// that fails, meets a full disk or is cut off by a signal leaves the target
// exactly as it was, and no part-written file behind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

enum class ReplaceResult {
  kReplaced,
  // Not a regular file (a symbolic link is never written through), or a file
  // the user could not have written in place, or one whose owner and group
  // the new file could not keep.
  kRefused,
  // A file the user could have written in place, in a directory the user may
  // not write: no new file can be made beside it.
  kDirectoryNotWritable,
  // The source changed while it was copied (another file under its name, or
  // another size, modification time or change time): the copy may mix old
  // and new.
  kSourceChanged,
  // The source could not be read, no new file could be made, a write or the
  // closing failed, or the rename was refused.
  kCopyFailed,
  // Less than the minimum was free before a block, or a write met a full
  // disk, a quota or the file-size limit.
  kDiskFull,
  // The target is the source itself, reached by another path or another
  // hard link: nothing to do.
  kSource,
  // No descriptor was left for a step of the copy (error 4): a failure of
  // the system, not of this copy, which ends the run.
  kTooManyOpenFiles,
};

struct ReplaceOptions {
  // A read-only target is replaced too, when the user owns it (root: any).
  bool overrideReadOnly = false;
  // The attribute byte the replaced file gets (read-only, hidden, system,
  // archive); without one it keeps the target's own, user.DOSATTRIB as it was.
  std::optional<std::uint8_t> attributes;
  // Free bytes the target's file system must have before each block.
  std::int64_t minimumFreeSpace = 0;
  // The target's host name as the listing that found it showed: a DOS name
  // that has come to stand for another file since (an alias numbered anew
  // when a name was added) is a copy that failed, not that file replaced.
  std::optional<std::string> hostName;
};

// Replaces the file at targetDosPath by a copy of sourceDosPath. The source
// is only read. The new file keeps the target's owner, group, permission
// bits, access control list and extended attributes and gets the time of
// writing; the target's other hard links keep the old content. The new file
// needs room beside the old one until the swap.
ReplaceResult ReplaceWithCopy(std::string_view sourceDosPath, std::string_view targetDosPath,
                              const ReplaceOptions& options);

// The host names the platform's replacements (VREP's copies, SETUP's file)
// give their new files until they take their targets' places; the DOS view
// never lists them.
bool IsReplaceTemporaryName(const char* hostName);

}  // namespace dos
