/*
 * Atomic adding and dropping of references, with deletion at zero.
 */
#include "foundation/script/intrusive.h"

void IntrusiveAddRef(IntrusiveCounted* object) noexcept {
  if (object) object->m_references.fetch_add(1, std::memory_order_relaxed);
}

void IntrusiveRelease(IntrusiveCounted* object) noexcept {
  if (object) IntrusiveReleaseNonNull(object);
}

void IntrusiveReleaseNonNull(IntrusiveCounted* object) noexcept {
  // fetch_sub returns the old count, so 1 means the last holder; acq_rel lets the destructor see
  // other threads' earlier writes.
  if (object->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

void IntrusiveReleaseFunction(void* counted) noexcept { IntrusiveRelease(static_cast<IntrusiveCounted*>(counted)); }
