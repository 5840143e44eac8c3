// The allocator of large pixel stores. A store of several megabytes is mapped straight from the
// kernel, aligned to 2 MiB and advised for transparent huge pages, so that touching a scan of
// hundreds of megabytes for the first time costs a few hundred page faults instead of tens of
// thousands. Smaller stores come from calloc.
//
// Every store comes zeroed (the kernel hands out zeroed pages), so value-initialising its
// elements writes nothing: a raster that is then wholly overwritten is written once, not twice.
// A container on it must therefore only value-initialise elements of a fresh store (size it when
// made, or resize an empty one), never grow again into elements it shrank away.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

template <class T>
struct TPixelAllocator {
  static_assert(std::is_trivial_v<T>,
                "pixel stores hold plain values, zero when value-initialised");
  using value_type = T;

  TPixelAllocator() = default;
  template <class U>
  explicit TPixelAllocator(const TPixelAllocator<U>&) {}

  static bool IsLarge(size_t Count) { return Count * sizeof(T) >= 2 * kHugePageBytes; }
  static size_t MappedBytes(size_t Count) {
    return (Count * sizeof(T) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  }

  T* allocate(size_t Count) {
    if (!IsLarge(Count)) {
      void* Store = std::calloc(Count == 0 ? 1 : Count, sizeof(T));
      if (Store == nullptr) throw std::bad_alloc();
      return static_cast<T*>(Store);
    }
    // Mapped one huge page longer than needed; the ends beyond the aligned span are unmapped.
    const size_t Bytes = MappedBytes(Count);
    void* Mapped = ::mmap(nullptr, Bytes + kHugePageBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t Start = reinterpret_cast<uintptr_t>(Mapped);
    const uintptr_t Aligned = (Start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (Aligned > Start) ::munmap(Mapped, Aligned - Start);
    ::munmap(reinterpret_cast<void*>(Aligned + Bytes), Start + kHugePageBytes - Aligned);
    void* Store = reinterpret_cast<void*>(Aligned);
    ::madvise(Store, Bytes, MADV_HUGEPAGE);  // advice only: without huge pages nothing changes
    return static_cast<T*>(Store);
  }

  void deallocate(T* Store, size_t Count) {
    if (!IsLarge(Count))
      std::free(Store);
    else
      ::munmap(Store, MappedBytes(Count));
  }

  // Value-initialisation leaves the zero the store already holds; every other construction is
  // the ordinary one.
  template <class U>
  void construct(U*) noexcept {}

  friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};
