// Lumvik::SharedVectorCollection<T>: a script-visible collection over a
// vector that its owner keeps sharing.
//
// The owner holds the same vector through its own shared pointer and may
// change the items in place; every collection handed out shows those changes
// (item i is the item inside the vector, not a copy) and keeps the vector
// alive after the owner is gone. The owner never adds or removes items once a
// collection exists. Counted like every collection (collection.h). Items
// belong to the UI thread.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "foundation/collections/collection.h"

namespace Lumvik {

template <class T>
class SharedVectorCollection : public ICollection<T> {
 public:
  explicit SharedVectorCollection(std::shared_ptr<std::vector<T>> items) : m_Items(std::move(items)) {}
  SharedVectorCollection(const SharedVectorCollection&) = delete;
  SharedVectorCollection& operator=(const SharedVectorCollection&) = delete;

  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_Items->size()); }
  T* GetItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &(*m_Items)[static_cast<std::size_t>(index)];
  }
  // A share of the vector pointing at the item: the vector never shrinks.
  std::shared_ptr<T> ShareItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return std::shared_ptr<T>(m_Items, &(*m_Items)[static_cast<std::size_t>(index)]);
  }

 private:
  std::shared_ptr<std::vector<T>> m_Items;
};

}  // namespace Lumvik
