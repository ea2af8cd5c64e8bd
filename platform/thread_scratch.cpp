#include "platform/thread_scratch.h"

#include <cstddef>

namespace dos::internal {

namespace {

struct Kept {
  void** slot;
  void (*destroy)(void*);
};

// Trivial storage, so that nothing needs registering for the thread's end.
constexpr std::size_t kKeptPerThread = 8;
thread_local Kept kept[kKeptPerThread];
thread_local std::size_t keptCount = 0;

}  // namespace

void KeepForThisThread(void** slot, void (*destroy)(void*)) {
  if (keptCount == kKeptPerThread) throw std::bad_alloc();
  kept[keptCount++] = Kept{slot, destroy};
}

void FreeThreadScratch() {
  while (keptCount > 0) {
    Kept& last = kept[--keptCount];
    void* object = *last.slot;
    *last.slot = nullptr;
    last.destroy(object);
  }
}

}  // namespace dos::internal
