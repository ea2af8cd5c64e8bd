// The DOS attribute byte of host files, kept as Wine and Samba keep it: the
// write permission bits for read-only, user.DOSATTRIB for hidden, system and
// archive.
#include "platform/attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/errors.h"
#include "platform/fs_internal.h"
#include "platform/search.h"

namespace dos {

namespace {

constexpr const char* kXattrName = "user.DOSATTRIB";
constexpr std::uint8_t kStoredBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;

std::optional<std::uint8_t> ReadStored(const std::string& hostPath, bool followLink) {
  char buffer[512];
  ssize_t n = followLink ? getxattr(hostPath.c_str(), kXattrName, buffer, sizeof buffer)
                         : lgetxattr(hostPath.c_str(), kXattrName, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// The stored bits of an entry of an open directory, its link followed:
// getxattrat (Linux 6.13) reads it relative to the directory, with no path
// to build or resolve; older kernels get the path, built in a kept buffer.
std::optional<std::uint8_t> ReadStoredIn(const DirHandle& directory, const std::string& name) {
  char buffer[512];
  static bool haveAt = true;
  if (haveAt) {
    struct XattrArgs {
      std::uint64_t value;
      std::uint32_t size;
      std::uint32_t flags;
    } args{reinterpret_cast<std::uintptr_t>(buffer), sizeof buffer, 0};
    constexpr long kSysGetxattrat = 464;  // the same number on every architecture
    long n = syscall(kSysGetxattrat, directory.fd, name.c_str(), 0, kXattrName, &args, sizeof args);
    if (n >= 0) return DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (errno == ENOSYS) {
      haveAt = false;
    } else if (errno != EPERM) {
      // EPERM is no answer of the file system (a read of a user attribute
      // never gets it) but of a filter that forbids the call: ask by path.
      return std::nullopt;
    }
  }
  thread_local std::string path;
  path.assign(directory.hostPath);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  ssize_t n = getxattr(path.c_str(), kXattrName, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return DecodeDosAttrib(std::string_view(buffer, static_cast<std::size_t>(n)));
}

int ChangeMode(int directoryFd, const std::string& name, mode_t mode) {
  if (fchmodat(directoryFd, name.c_str(), mode, 0) != 0) return DosErrorFromErrno(errno, true);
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

std::uint8_t AttributesOf(const DirHandle& directory, const std::string& hostName, const struct stat& st) {
  std::uint8_t attributes = 0;
  std::optional<std::uint8_t> stored = ReadStoredIn(directory, hostName);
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
  struct stat st;
  if (fstatat(resolved.parent.back()->fd, entry.hostName.c_str(), &st, 0) != 0) return DosErrorFromErrno(errno);
  attributes = AttributesOf(*resolved.parent.back(), entry.hostName, st);
  return kErrorNone;
}

int SetAttributes(std::string_view dosPath, std::uint8_t attributes) {
  ResolvedPath resolved;
  int error = ResolveEntryToChange(dosPath, resolved);
  if (error != kErrorNone) return error;
  const TableEntry& entry = resolved.Entry();
  const int directoryFd = resolved.parent.back()->fd;
  const std::string& name = entry.hostName;
  const std::string hostPath = JoinHost(resolved.parent.back()->hostPath, name);

  struct stat st;
  if (fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorFromErrno(errno);
  // Nothing is ever written through a link: its target keeps its bits and
  // the link has none of its own.
  if (S_ISLNK(st.st_mode)) return kErrorNone;
  const bool isDirectory = S_ISDIR(st.st_mode);

  const mode_t mode = st.st_mode & 07777;
  mode_t newMode = mode;
  if (!isDirectory) {
    bool wantReadOnly = (attributes & kAttributeReadOnly) != 0;
    bool isReadOnly = (mode & 0222) == 0;
    if (wantReadOnly && !isReadOnly) {
      newMode = mode & ~static_cast<mode_t>(0222);
    } else if (!wantReadOnly && isReadOnly) {
      // Write permission where there is read permission, as the umask allows.
      mode_t mask = umask(0);
      umask(mask);
      newMode = mode | (((mode & 0444) >> 1) & ~mask);
      if ((newMode & 0222) == 0) newMode |= S_IWUSR;
    }
  }

  std::optional<std::uint8_t> stored = ReadStored(hostPath, false);
  std::uint8_t current = stored ? (*stored & kStoredBits) : (isDirectory ? 0 : kAttributeArchive);
  std::uint8_t wanted = attributes & kStoredBits;
  // A name that begins with a dot shows hidden whatever is stored, so bits
  // written back as they show must leave the attribute as it is.
  const bool hiddenByName = name[0] == '.';
  if (hiddenByName && (wanted | kAttributeHidden) == (current | kAttributeHidden)) wanted = current;
  const bool widening = (newMode & 0222) != 0 && (mode & 0222) == 0;

  if (widening) {
    if ((error = ChangeMode(directoryFd, name, newMode)) != kErrorNone) return error;
  }
  mode_t modeNow = widening ? newMode : mode;
  if (wanted != current) {
    std::string value = EncodeDosAttrib(wanted);
    int result = lsetxattr(hostPath.c_str(), kXattrName, value.data(), value.size(), 0);
    if (result != 0 && (errno == EACCES || errno == EPERM) && (modeNow & S_IWUSR) == 0) {
      // The kernel wants write permission for user attributes: lend the owner
      // write permission for the change.
      if (fchmodat(directoryFd, name.c_str(), modeNow | S_IWUSR, 0) == 0) {
        result = lsetxattr(hostPath.c_str(), kXattrName, value.data(), value.size(), 0);
        int saved = errno;
        fchmodat(directoryFd, name.c_str(), modeNow, 0);
        errno = saved;
      }
    }
    if (result != 0) {
      int e = errno;
      if (widening) fchmodat(directoryFd, name.c_str(), mode, 0);
      // A file system without extended attributes cannot keep the bits.
      if (e == ENOTSUP) return kErrorAccessDenied;
      return DosErrorFromErrno(e, true);
    }
  }
  if (!widening && newMode != mode) {
    if ((error = ChangeMode(directoryFd, name, newMode)) != kErrorNone) return error;
  }
  return kErrorNone;
}

}  // namespace dos
