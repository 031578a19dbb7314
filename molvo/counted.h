// A holder of one counted reference to an engine object (movies,
// characters): copying adds a reference, destruction drops one, and the
// object goes when its count reaches zero. Counts are interlocked; a holder
// itself is used by one thread at a time.
#pragma once

#include <utility>

#include "foundation/script/intrusive.h"

namespace molvo {

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(T* object) noexcept : object_(object) { IntrusiveAddRef(object_); }  // NOLINT: implicit on purpose
  Ref(const Ref& other) noexcept : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { IntrusiveRelease(object_); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace molvo
