// The DOS attribute byte of host files, kept as Wine and Samba keep it: the
// write permission bits for read-only, user.DOSATTRIB for hidden, system and
// archive.
#include "platform/file_system/attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/errors.h"
#include "platform/file_system/attributes_internal.h"
#include "platform/file_system/changes_internal.h"
#include "platform/file_system/handles_internal.h"
#include "platform/file_system/opening_internal.h"
#include "platform/file_system/resolve_internal.h"
#include "platform/file_system/search.h"
#include "platform/file_system/tables_internal.h"
#include "platform/file_system/thread_scratch.h"
#include "platform/processes/process.h"

namespace dos {

namespace {

constexpr std::uint8_t kStoredBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;

}  // namespace

mode_t ModeWithReadOnly(mode_t mode, bool readOnly) {
  const bool isReadOnly = (mode & 0222) == 0;
  if (readOnly && !isReadOnly) return mode & ~static_cast<mode_t>(0222);
  if (!readOnly && isReadOnly) {
    mode_t mask = umask(0);
    umask(mask);
    mode_t widened = mode | (((mode & 0444) >> 1) & ~mask);
    if ((widened & 0222) == 0) widened |= S_IWUSR;
    return widened;
  }
  return mode;
}

namespace {

long GetAttributeWithFlags(int directoryFd, const char* name, int flags, const char* attribute, char* buffer,
                           std::size_t size) {
  static std::atomic<bool> haveAt{true};
  if (!haveAt) return kAskByPath;
  struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
  } args{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
  constexpr long kSysGetxattrat = 464;  // the same number on every architecture
  long n = syscall(kSysGetxattrat, directoryFd, name, flags, attribute, &args, sizeof args);
  if (n >= 0) return n;
  if (errno == ENOSYS) {
    haveAt = false;
    return kAskByPath;
  }
  // EPERM is no answer of the file system (a read of a user attribute never
  // gets it) but of a filter that forbids the call.
  if (errno == EPERM) return kAskByPath;
  return -1;
}

// The attribute byte of a file or directory by its stat and stored bits.
std::uint8_t AttributesFrom(const std::optional<std::uint8_t>& stored, const struct stat& st,
                            const std::string& hostName) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes = kAttributeDirectory;
    if (stored) attributes |= *stored & kStoredBits;
  } else {
    if ((st.st_mode & 0222) == 0) attributes |= kAttributeReadOnly;
    // A file that never had its bits set shows archive, as Wine reports it.
    attributes |= stored ? (*stored & kStoredBits) : kAttributeArchive;
  }
  if (!hostName.empty() && hostName[0] == '.') attributes |= kAttributeHidden;
  return attributes;
}

}  // namespace

long GetAttributeAt(int directoryFd, const std::string& name, bool followLink, const char* attribute, char* buffer,
                    std::size_t size) {
  return GetAttributeWithFlags(directoryFd, name.c_str(), followLink ? 0 : AT_SYMLINK_NOFOLLOW, attribute, buffer,
                               size);
}

bool AttributesOfHeld(int held, const std::string& hostName, const struct stat& st, std::uint8_t& attributes) {
  // A link is never followed here: what it shows is asked for by name.
  if (S_ISLNK(st.st_mode)) return false;
  // The descriptor path leads to what the descriptor holds (an O_PATH one
  // answers no call on itself), with nothing looked up by name.
  char buffer[512];
  std::string& path = internal::ThreadScratch<std::string>();
  path.assign(DescriptorPath(held));
  const ssize_t n = getxattr(path.c_str(), kXattrName, buffer, sizeof buffer);
  // No attribute, or none kept by the file system, is an answer; anything
  // else (no /proc) is asked again by name.
  if (n < 0 && errno != ENODATA && errno != ENOTSUP) return false;
  std::optional<std::uint8_t> stored;
  if (n >= 0) stored = DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(n)));
  attributes = AttributesFrom(stored, st, hostName);
  return true;
}

namespace {

// The stored bits of an entry of an open directory, a link followed only
// when `followLink`: getxattrat (Linux 6.13) reads it relative to the
// directory; older kernels get the entry's name below the directory's
// descriptor path, which the kernel resolves from the directory itself (no
// host path resolved again, no length limit).
std::optional<std::uint8_t> ReadStoredIn(int directoryFd, const std::string& name, bool followLink) {
  char buffer[512];
  if (directoryFd < 0) return std::nullopt;
  long n = GetAttributeAt(directoryFd, name, followLink, kXattrName, buffer, sizeof buffer);
  if (n >= 0) return DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(n)));
  if (n != kAskByPath) return std::nullopt;
  std::string& path = internal::ThreadScratch<std::string>();
  path.assign(DescriptorPath(directoryFd));
  path += '/';
  path += name;
  ssize_t byPath = followLink ? getxattr(path.c_str(), kXattrName, buffer, sizeof buffer)
                              : lgetxattr(path.c_str(), kXattrName, buffer, sizeof buffer);
  if (byPath < 0) return std::nullopt;
  return DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(byPath)));
}

// The entry being changed, held by a descriptor for the whole change and
// closed at its end: one opened for reading where that is allowed (root,
// or an owner who may read), else an O_PATH one, reached through its
// descriptor path (which needs /proc).
struct HeldEntry {
  int fd = -1;
  bool pathOnly = false;
  std::string path;  // the descriptor path of an O_PATH descriptor
  ~HeldEntry() {
    if (fd >= 0) close(fd);
  }
  int Open(int directoryFd, const TableEntry& entry, struct stat& st) {
    int error = OpenListedEntryNoFollow(directoryFd, entry, O_RDONLY, fd, st);
    if (error == kErrorAccessDenied && !entry.isLink) {
      // No read permission (a refused kind would be refused again).
      pathOnly = true;
      error = OpenListedEntryNoFollow(directoryFd, entry, O_PATH, fd, st);
      path = DescriptorPath(fd);
    }
    return error;
  }
  int ChangeMode(mode_t mode) const { return pathOnly ? chmod(path.c_str(), mode) : fchmod(fd, mode); }
  ssize_t Read(void* buffer, std::size_t size) const {
    return pathOnly ? getxattr(path.c_str(), kXattrName, buffer, size) : fgetxattr(fd, kXattrName, buffer, size);
  }
  int Write(const std::string& value) const {
    return pathOnly ? setxattr(path.c_str(), kXattrName, value.data(), value.size(), 0)
                    : fsetxattr(fd, kXattrName, value.data(), value.size(), 0);
  }
};

// The stored bits of the held entry.
std::optional<std::uint8_t> ReadStored(const HeldEntry& held) {
  char buffer[512];
  ssize_t n = held.Read(buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(n)));
}

int ChangeMode(const HeldEntry& held, mode_t mode) {
  if (held.ChangeMode(mode) != 0) return DosErrorFromErrno(errno, true);
  return kErrorNone;
}

}  // namespace

std::string EncodeDosAttrib(std::uint8_t attributes) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attributes & kStoredBits));
  return text;
}

std::optional<std::uint8_t> DecodeDosAttrib(std::string_view value) {
  if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    if (!value.empty() && value.back() == '\0') value.remove_suffix(1);
    std::string_view digits = value.substr(2);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : digits) {
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      bits = bits * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::uint8_t>(bits & 0xFF);
  }
  // Samba's binary form: an empty string, a pad byte, the version, and the
  // attribute bits at offset 12.
  if (value.size() >= 16 && value[0] == '\0') {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(value[i])); };
    std::uint32_t version = byte(2) | byte(3) << 8;
    if (version != 4 && version != 5) return std::nullopt;
    std::uint32_t bits = byte(12) | byte(13) << 8 | byte(14) << 16 | byte(15) << 24;
    return static_cast<std::uint8_t>(bits & 0xFF);
  }
  return std::nullopt;
}

std::uint8_t AttributesOf(const DirHandle& directory, const std::string& hostName, const struct stat& st,
                          bool followLink) {
  return AttributesAt(directory.Fd(), hostName, st, followLink);
}

namespace {

// The attributes of the held entry now.
std::uint8_t HeldAttributes(const HeldEntry& held, const std::string& hostName) {
  struct stat st;
  if (fstat(held.fd, &st) != 0) return 0;
  return AttributesFrom(ReadStored(held), st, hostName);
}

// The change of an entry held open, decided on what it has now: its mode
// (`st`, the fstat of the descriptor) and its stored bits, read here. Every
// step, a write permission lent for the stored bits included, is made with
// the ending signals held: a signal finds the attributes and the mode both
// as they were or both as they are to be.
int ChangeHeldEntry(const HeldEntry& held, const struct stat& st, const std::string& hostName,
                    const AttributeChange& change, std::uint8_t& before, std::uint8_t& after) {
  const EndingSignalsHeld signalsHeld;
  const bool isDirectory = S_ISDIR(st.st_mode);
  const std::optional<std::uint8_t> stored = ReadStored(held);
  before = AttributesFrom(stored, st, hostName);
  const std::uint8_t attributes = change.AppliedTo(before);

  const mode_t mode = st.st_mode & 07777;
  mode_t newMode = mode;
  if (!isDirectory) newMode = ModeWithReadOnly(mode, (attributes & kAttributeReadOnly) != 0);

  std::uint8_t current = stored ? (*stored & kStoredBits) : (isDirectory ? 0 : kAttributeArchive);
  std::uint8_t wanted = attributes & kStoredBits;
  // A name that begins with a dot shows hidden whatever is stored, so bits
  // written back as they show must leave the attribute as it is.
  const bool hiddenByName = hostName[0] == '.';
  if (hiddenByName && (wanted | kAttributeHidden) == (current | kAttributeHidden)) wanted = current;
  const bool widening = (newMode & 0222) != 0 && (mode & 0222) == 0;

  int error = kErrorNone;
  auto changed = [&] {
    after = HeldAttributes(held, hostName);
    return error;
  };
  if (widening) {
    if ((error = ChangeMode(held, newMode)) != kErrorNone) return changed();
  }
  mode_t modeNow = widening ? newMode : mode;
  if (wanted != current) {
    std::string value = EncodeDosAttrib(wanted);
    int result = held.Write(value);
    if (result != 0 && (errno == EACCES || errno == EPERM) && (modeNow & S_IWUSR) == 0) {
      // The kernel wants write permission for user attributes: lend the owner
      // write permission for the change.
      if (held.ChangeMode(modeNow | S_IWUSR) == 0) {
        result = held.Write(value);
        int saved = errno;
        held.ChangeMode(modeNow);
        errno = saved;
      }
    }
    if (result != 0) {
      int e = errno;
      if (widening) held.ChangeMode(mode);
      // A file system without extended attributes cannot keep the bits.
      error = e == ENOTSUP ? kErrorAccessDenied : DosErrorFromErrno(e, true);
      return changed();
    }
  }
  if (!widening && newMode != mode) error = ChangeMode(held, newMode);
  return changed();
}

}  // namespace

std::uint8_t AttributesAt(int directoryFd, const std::string& hostName, const struct stat& st, bool followLink) {
  return AttributesFrom(ReadStoredIn(directoryFd, hostName, followLink), st, hostName);
}

int GetAttributes(std::string_view dosPath, std::uint8_t& attributes) {
  ResolvedPath resolved;
  int error = ResolveEntry(dosPath, resolved);
  if (error != kErrorNone) return error;
  if (resolved.name.empty()) {
    attributes = kAttributeDirectory;
    return kErrorNone;
  }
  if (resolved.index < 0) return kErrorFileNotFound;
  const TableEntry& entry = resolved.Entry();
  const int directoryFd = resolved.parent.back()->Fd();
  if (directoryFd < 0) return DosErrorFromErrno(errno, false, true);
  // A link only where the listing showed one.
  struct stat st;
  if (fstatat(directoryFd, entry.hostName.c_str(), &st, entry.isLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return DosErrorFromErrno(errno);
  attributes = AttributesOf(*resolved.parent.back(), entry.hostName, st, entry.isLink);
  return kErrorNone;
}

int ChangeListedEntryAttributes(int directoryFd, const TableEntry& entry, const AttributeChange& change,
                                std::uint8_t& before, std::uint8_t& after) {
  if (directoryFd < 0) return DosErrorFromErrno(EBADF, false, true);
  if (entry.isLink) {
    // Nothing is ever written through a link: its target keeps its bits and
    // the link has none of its own.
    struct stat st;
    if (fstatat(directoryFd, entry.hostName.c_str(), &st, 0) != 0) return DosErrorFromErrno(errno);
    before = after = AttributesAt(directoryFd, entry.hostName, st);
    return kErrorNone;
  }
  const EntriesChanging changing;
  // The entry itself, checked to be what the listing showed; every change
  // goes to the file that descriptor holds, whatever happens to its name.
  HeldEntry held;
  struct stat st;
  if (int error = held.Open(directoryFd, entry, st); error != kErrorNone) return error;
  return ChangeHeldEntry(held, st, entry.hostName, change, before, after);
}

int SetAttributes(std::string_view dosPath, std::uint8_t attributes) {
  ResolvedPath resolved;
  int error = ResolveEntryToChange(dosPath, resolved);
  if (error != kErrorNone) return error;
  // The link itself is passed over.
  if (resolved.Entry().isLink) return kErrorNone;
  const int directoryFd = resolved.parent.back()->Fd();
  if (directoryFd < 0) return DosErrorFromErrno(errno, false, true);
  constexpr std::uint8_t kSetBits = kAttributeReadOnly | kStoredBits;
  const AttributeChange change{static_cast<std::uint8_t>(~kSetBits), static_cast<std::uint8_t>(attributes & kSetBits)};
  std::uint8_t before = 0, after = 0;
  return ChangeListedEntryAttributes(directoryFd, resolved.Entry(), change, before, after);
}

}  // namespace dos
