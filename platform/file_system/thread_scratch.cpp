#include "platform/file_system/thread_scratch.h"

#include <pthread.h>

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

// The thread's end frees what it kept: a key's value among the first few
// keys takes no memory to set (the thread's own block holds it), unlike the
// registration of a thread_local object's destructor.
pthread_once_t keyMade = PTHREAD_ONCE_INIT;
pthread_key_t endOfThread;
bool haveKey = false;

void FreeAtEndOfThread(void*) { FreeThreadScratch(); }

void MakeKey() { haveKey = pthread_key_create(&endOfThread, FreeAtEndOfThread) == 0; }

}  // namespace

void KeepForThisThread(void** slot, void (*destroy)(void*)) {
  if (keptCount == kKeptPerThread) throw std::bad_alloc();
  if (keptCount == 0) {
    pthread_once(&keyMade, MakeKey);
    // Without it the objects stay until the program ends.
    if (haveKey) pthread_setspecific(endOfThread, &kept);
  }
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
