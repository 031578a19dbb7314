/*
 * Creates, grows and frees reference-counted text blocks. MakeRoom swaps the buffer while the
 * block's own address stays put, so handles sharing it see the new text pointer. Allocate reports
 * exhausted memory by throwing, MakeRoom by returning false with the block's fields unchanged.
 */
#include "foundation/string/block.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "platform/lua/allocator.h"

namespace Bstrlib::block {
namespace {

char16_t* AllocateUnits(std::int64_t units) {
  return static_cast<char16_t*>(fast_malloc(static_cast<std::size_t>(units) * sizeof(char16_t)));
}

char16_t* ReallocateUnits(char16_t* text, std::int64_t units) {
  return static_cast<char16_t*>(fast_realloc(text, static_cast<std::size_t>(units) * sizeof(char16_t)));
}

}  // namespace

BStringBlock* Allocate(std::int32_t capacity) {
  auto* block = static_cast<BStringBlock*>(fast_malloc(sizeof(BStringBlock)));
  if (!block) throw std::bad_alloc();
  block->text = AllocateUnits(capacity);
  if (!block->text) {
    fast_free(block);
    throw std::bad_alloc();
  }
  block->text[0] = 0;
  block->capacity = capacity;
  block->length = 0;
  // fast_malloc returns raw memory, so the atomic is constructed in place.
  new (&block->count) std::atomic<std::int32_t>(1);
  return block;
}

// When two handles leave at once, both may load 2; their decrements return 2 and 1, and only the
// latter frees.
void Release(BStringBlock* block) noexcept {
  if (!block) return;
  // A sole owner frees at once; otherwise the reference that brings the
  // count to zero frees.
  if (block->count.load(std::memory_order_acquire) > 1 && block->count.fetch_sub(1, std::memory_order_acq_rel) != 1) {
    return;
  }
  if (block->capacity != kConstantText) fast_free(block->text);
  fast_free(block);
}

std::int32_t SnapCapacity(std::int32_t units) {
  if (units < 8) return 8;
  // The least power of two strictly above `units`.
  const std::uint64_t snapped = std::uint64_t{1} << std::bit_width(static_cast<std::uint32_t>(units));
  // From 2^30 units the next power, 2^31, exceeds int32; below that 8 gives 16 and 1000 gives
  // 1024.
  return snapped > std::numeric_limits<std::int32_t>::max() ? units : static_cast<std::int32_t>(snapped);
}

bool IsMalformed(const BStringBlock* block) noexcept { return !block->text || block->length < 0; }

bool MakeRoom(BStringBlock* block, std::int32_t units) noexcept {
  // A negative capacity is below every valid length, so write-protected and constant blocks are
  // refused here.
  if (block->length < 0 || block->capacity < block->length || units < 1) return false;
  // Equality still grows: 8 units against a capacity of 8 snap to 16.
  if (units < block->capacity) return true;
  const std::int32_t snapped = SnapCapacity(units);
  if (snapped <= block->capacity) return true;

  if (!block->text || block->capacity <= 0) {
    char16_t* fresh = AllocateUnits(snapped);
    if (!fresh) return false;
    block->text = fresh;
    block->capacity = snapped;
    block->text[block->length] = 0;
    return true;
  }

  std::int32_t granted = snapped;
  char16_t* buffer = nullptr;
  // A buffer at most seven eighths full is copied (only the text, not the
  // spare room); a fuller one is reallocated.
  if (static_cast<std::int64_t>(block->capacity) * 7 >= static_cast<std::int64_t>(block->length) * 8) {
    // Capacity 16 with length 14 is copied (112 >= 112); length 15 is not (112 < 120).
    buffer = AllocateUnits(snapped);
    if (buffer) {
      std::memcpy(buffer, block->text, static_cast<std::size_t>(block->length) * sizeof(char16_t));
      fast_free(block->text);
    }
  }
  // Also reached when the copy's allocation failed, with the old buffer still in place.
  if (!buffer) {
    buffer = ReallocateUnits(block->text, snapped);
    if (!buffer) {
      buffer = ReallocateUnits(block->text, units);
      granted = units;
    }
    if (!buffer) return false;
  }
  block->text = buffer;
  block->capacity = granted;
  // The copy above leaves out the terminator, so it is written again here.
  block->text[block->length] = 0;
  return true;
}

}  // namespace Bstrlib::block
