// A standard allocator over the process allocator (fast_malloc/fast_free).
//
// The containers of events and delegates take their memory from the same
// allocator as the Lua states, so leak tests see them in fast_live_blocks().
// Stateless; usable on any thread.
#pragma once

#include <cstddef>
#include <new>

#include "platform/lua/allocator.h"

namespace calvane::detail {

template <class T>
struct FastAllocator {
  using value_type = T;

  FastAllocator() noexcept = default;
  template <class U>
  FastAllocator(const FastAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = fast_malloc(count * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { fast_free(block); }

  template <class U>
  bool operator==(const FastAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace calvane::detail
