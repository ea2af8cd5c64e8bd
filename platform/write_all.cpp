// The write loop every descriptor the platform writes shares.
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace dos::internal {

int WriteAll(int fd, const void* data, std::size_t size, std::size_t& written) {
  const auto* bytes = static_cast<const char*>(data);
  written = 0;
  while (written < size) {
    // A short write is no error: after 10 of 30 bytes, the next call asks for 20 from offset 10.
    ssize_t n = ::write(fd, bytes + written, size - written);
    // An interrupted write moved nothing, so the count stays and the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAll(int fd, const void* data, std::size_t size) {
  std::size_t written = 0;
  return WriteAll(fd, data, size, written);
}

}  // namespace dos::internal
