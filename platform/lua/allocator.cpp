/*
 * Wraps malloc and counts live blocks; LuaAllocate maps Lua's single allocation callback onto the
 * same functions.
 */
#include "platform/lua/allocator.h"

#include <malloc.h>
#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> liveBlocks{0};
}

void* fast_malloc(std::size_t size) {
  // malloc(0) may return null, which callers would take for a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* fast_realloc(void* block, std::size_t size) {
  if (!block) return fast_malloc(size);
  if (size == 0) {
    fast_free(block);
    return nullptr;
  }
  // The count stays: one block remains live whether it was resized, moved or left alone on
  // failure.
  return std::realloc(block, size);
}

void fast_free(void* block) {
  if (!block) return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void fast_compact() { malloc_trim(0); }

long fast_live_blocks() { return liveBlocks.load(std::memory_order_relaxed); }

void* LuaAllocate(void*, void* block, std::size_t, std::size_t newSize) {
  if (newSize == 0) {
    fast_free(block);
    return nullptr;
  }
  return fast_realloc(block, newSize);
}
