// Storage kept for the next object of a class.  Large objects made and
// dropped one after another in one process (sessions, their libraries and
// headless consoles in the test suite and the fuzz targets) reuse the
// storage of the last one instead of mapping and faulting in fresh pages
// each time.  A class takes it by deriving from RecycledStorage<itself>;
// every member must have its initial value in its declaration or the
// constructor, since the storage comes back as the last object left it.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace velor {

template <class T>
class RecycledStorage {
 public:
  static void* operator new(size_t bytes) {
    if (bytes == sizeof(T))
      if (void* p = spare_.exchange(nullptr)) return p;
    return ::operator new(bytes);
  }
  // Only an object of T itself leaves storage of the size reused (not one
  // of a class derived from it).
  static void operator delete(void* p, size_t bytes) {
    if (!p) return;
    if (bytes != sizeof(T)) return ::operator delete(p);
    if (void* old = spare_.exchange(p)) ::operator delete(old);
  }

 private:
  static inline std::atomic<void*> spare_{nullptr};
};

}  // namespace velor
