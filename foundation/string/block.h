// The shared block behind every BString, and the protocol that keeps it.
//
// A block is {capacity, length, text, count}, in that order: the engine takes
// and returns strings by value, so both sides share this layout and release
// blocks the same way.
//  - capacity: 16-bit units the buffer holds, room for the NUL included. A
//    negative capacity marks the block write-protected; kConstantText marks a
//    block whose text it does not own (that text is never freed).
//  - length: units of text; text[length] is always 0.
//  - count: the handles sharing the block. It is atomic so that copies of one
//    string may live on different threads; each handle itself belongs to one
//    thread at a time.
// Blocks and buffers come from fast_malloc / fast_realloc / fast_free.
#pragma once

#include <atomic>
#include <cstdint>

namespace Bstrlib {

struct BStringBlock {
  std::int32_t capacity;
  std::int32_t length;
  char16_t* text;
  std::atomic<std::int32_t> count;
};

// A view of text owned elsewhere: {capacity, length, text}. A substring of a
// block is described with capacity -1.
struct tagbstring {
  std::int32_t capacity;
  std::int32_t length;
  char16_t* text;
};

inline constexpr std::int32_t kConstantText = -2;
// Capacity of the block an empty handle receives when its text is read.
inline constexpr std::int32_t kEmptyBlockCapacity = 8;

namespace block {

// A fresh block with count 1, length 0 and an empty text of `capacity` units.
// Throws std::bad_alloc.
BStringBlock* Allocate(std::int32_t capacity);
// Adds one reference for a new handle.
inline void Share(BStringBlock* block) noexcept {
  // A count of 1 means the caller holds the only handle, so no other thread
  // can touch the count now and a plain store will do; otherwise the
  // increment must be atomic.
  if (block->count.load(std::memory_order_acquire) == 1) {
    block->count.store(2, std::memory_order_relaxed);
  } else {
    block->count.fetch_add(1, std::memory_order_relaxed);
  }
}
// Drops one reference; the last one frees the buffer (unless constant text)
// and the block.
void Release(BStringBlock* block) noexcept;
// The capacity a request for `units` snaps to: 8 below 8, otherwise the least
// power of two above it (`units` itself when that overflows).
std::int32_t SnapCapacity(std::int32_t units);
// Makes room for `units` units by the growth rule; false when the block is
// malformed, the request is below 1 or memory runs out.
bool MakeRoom(BStringBlock* block, std::int32_t units) noexcept;
bool IsMalformed(const BStringBlock* block) noexcept;

}  // namespace block
}  // namespace Bstrlib
