#pragma once
// The one way the platform replaces a file (VREP's copy, SETUP's
// configuration file): the new content goes to a new file beside the target,
// which takes the target's place only once it is complete and has been given
// what the target had (owner, group, mode, access control list, extended
// attributes), as a file emptied and written again would keep them. Until
// then the target stays as it was.
//
// The new file has no name while it is written, where the file system has
// unnamed files (O_TMPFILE); elsewhere it has a reserved name, which the DOS
// view never lists and which every way out of the program removes. A name is
// given for the moment of the swap only, with the ending signals held back.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace dos::internal {

// Whether a target could have been written in place, which is what a swap
// must not get around (it needs only write access to the directory): a
// read-only one only with `overrideReadOnly`, and then the user's own (whose
// owner could make it writable); another one when the user may write it. The
// new file keeps the target's owner, and only root can give a file away, so
// a user who is not root may replace only their own files.
bool MayReplace(int targetFd, const struct stat& target, bool overrideReadOnly);

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // discards what was not put in place
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // A new file in the open directory `directoryFd` (which stays open until
  // the file is put in place or discarded), made with `mode` less the umask.
  // 0 or the errno value: EACCES when the directory may not be written.
  int Create(int directoryFd, mode_t mode);
  int Fd() const { return fd_; }
  bool Active() const { return fd_ >= 0 || named_; }

  // The target's owner and group on the new file, at once, so that a
  // replacement that could not keep them is refused before anything is
  // written: EPERM when the user may not give them (a group the user is not
  // in).
  int TakeOwner(const struct stat& target);
  // The target's extended attributes (its user.DOSATTRIB value as stored,
  // the access control list, security labels, everything else it holds) and
  // then its permission bits on the new file. `attributes`: a DOS attribute
  // byte the file gets instead of the target's own (its read-only bit as the
  // write bits). `targetFd` holds the target (O_PATH will do); `hostPath` is
  // its host path, for a host without /proc. 0 or the errno value of what
  // could not be kept.
  int KeepMetadata(int targetFd, const std::string& hostPath, const struct stat& target,
                   std::optional<std::uint8_t> attributes);

  // Puts the complete file in the place of entry `targetName`. With
  // `expected`, the name must still hold that very entry (device and inode,
  // looked at without following a link), which goes; without it the name
  // must be free. The new file is closed first. 0, EBUSY when the name holds
  // something else by then, EEXIST when a name that was to be free is taken,
  // or the errno value of the step that failed; on failure the target is as
  // it was.
  int PutInPlace(const std::string& targetName, const struct stat* expected);
  void Discard();

 private:
  int LinkUnderReservedName();

  int directoryFd_ = -1;
  int fd_ = -1;
  bool named_ = false;
  char name_[64] = {};
};

// Removes from the open directory what earlier runs left under the reserved
// name when a SIGKILL came in the moment of a swap (or, on a file system
// without unnamed files, during a copy), and only what is provably such a
// leftover of this user: a regular file with no other name, owned by the
// effective user, whose reserved name carries the number of a process that
// no longer runs. Anything else under a reserved name is left alone (it is
// never listed either): in a directory others may write, it may be theirs.
void RemoveOwnLeftovers(int directoryFd);

// The named new file of a replacement in progress, which every way out of
// the program removes: a signal, an error exit, a normal end. One at a time.
void HoldPendingNewFile(int directoryFd, const char* name);
void ReleasePendingNewFile();
// Removes it; only system calls that a signal handler may make. The
// program's ways out call it.
void RemovePendingReplacement();

}  // namespace dos::internal
