#pragma once
// The one way the platform writes a whole buffer to a descriptor.
#include <cstddef>

namespace dos::internal {

// Writes all `size` bytes, again where a signal interrupted a write. Gives 0
// when all went, otherwise the errno of the failed write; a write that moves
// nothing is the disk being full and gives ENOSPC. `written` is what went
// before that. Safe in a signal handler: it calls only write.
int WriteAll(int fd, const void* data, std::size_t size, std::size_t& written);
int WriteAll(int fd, const void* data, std::size_t size);

}  // namespace dos::internal
