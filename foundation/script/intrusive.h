// Counted objects: an interlocked reference count right after the virtual
// table, and deletion through the virtual destructor when it reaches zero.
//
// Counts may change on any thread (collections are filled on worker threads
// and released on the UI thread). A new object starts with count 0; every
// holder adds one reference and releases it when it lets go.
#pragma once

#include <atomic>
#include <cstdint>

class IntrusiveCounted {
 public:
  IntrusiveCounted() = default;
  IntrusiveCounted(const IntrusiveCounted&) noexcept {}  // a copy is a new object: count 0
  IntrusiveCounted& operator=(const IntrusiveCounted&) noexcept { return *this; }
  virtual ~IntrusiveCounted() = default;

  std::int32_t ReferenceCount() const noexcept { return m_references.load(std::memory_order_relaxed); }

 private:
  friend void IntrusiveAddRef(IntrusiveCounted* object) noexcept;
  friend void IntrusiveReleaseNonNull(IntrusiveCounted* object) noexcept;

  std::atomic<std::int32_t> m_references{0};
};

// Adds one reference; nothing for null.
void IntrusiveAddRef(IntrusiveCounted* object) noexcept;
// Drops one reference; nothing for null; deletes the object at zero.
void IntrusiveRelease(IntrusiveCounted* object) noexcept;
// The same for holders that are never null (`object` must not be null).
void IntrusiveReleaseNonNull(IntrusiveCounted* object) noexcept;
// The same, in the form of a release function that the script bindings store
// beside a pushed object: `counted` must point at the IntrusiveCounted part
// (convert to IntrusiveCounted* first, never from a derived pointer).
void IntrusiveReleaseFunction(void* counted) noexcept;
