#pragma once
// Objects a thread keeps from one use to the next (the buffers of a
// directory read), made on the thread's first use.
//
// Plain thread_local storage of an object with a destructor is no good here:
// registering that destructor takes memory, and the C library ends the
// program outright when there is none. These are made with new, so a
// shortage is a std::bad_alloc like any other, and freed when the thread
// ends, or before by FreeThreadScratch (the main thread's stay until the
// program ends).
#include <new>

namespace dos::internal {

// Notes the object that `slot`, the thread's pointer to it, holds (once it
// is set) for the end of the thread; the slot is emptied then. Throws
// std::bad_alloc when the thread keeps too many.
void KeepForThisThread(void** slot, void (*destroy)(void*));
void FreeThreadScratch();

template <typename T>
T& ThreadScratch() {
  thread_local T* object = nullptr;
  if (object == nullptr) {
    T* made = new T();
    try {
      KeepForThisThread(reinterpret_cast<void**>(&object), [](void* kept) { delete static_cast<T*>(kept); });
    } catch (...) {
      delete made;
      throw;
    }
    object = made;
  }
  return *object;
}

}  // namespace dos::internal
