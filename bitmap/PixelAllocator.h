// The allocator of large pixel stores. A store of several megabytes is aligned to 2 MiB and
// advised for transparent huge pages, so that touching a scan of hundreds of megabytes for the
// first time costs a few hundred page faults instead of tens of thousands. Smaller stores use
// the ordinary allocator.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

template <class T>
struct TPixelAllocator {
  using value_type = T;

  TPixelAllocator() = default;
  template <class U>
  explicit TPixelAllocator(const TPixelAllocator<U>&) {}

  static bool IsLarge(size_t Count) { return Count * sizeof(T) >= 2 * kHugePageBytes; }

  T* allocate(size_t Count) {
    if (!IsLarge(Count)) return std::allocator<T>().allocate(Count);
    const size_t Bytes = (Count * sizeof(T) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* Store = std::aligned_alloc(kHugePageBytes, Bytes);
    if (Store == nullptr) throw std::bad_alloc();
    ::madvise(Store, Bytes, MADV_HUGEPAGE);  // advice only: without huge pages nothing changes
    return static_cast<T*>(Store);
  }

  void deallocate(T* Store, size_t Count) {
    if (!IsLarge(Count))
      std::allocator<T>().deallocate(Store, Count);
    else
      std::free(Store);
  }

  friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};
