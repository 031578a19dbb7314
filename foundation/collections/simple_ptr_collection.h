// Lumvik::SimplePtrCollection<T>: a script-visible collection that owns its
// items through pointers, in the order they were added.
//
// Items keep their addresses for the life of the collection (list
// generators hold them); a script holds a share of the item itself. Counted
// like every collection (collection.h): the last release destroys it with its
// items. Items belong to the UI thread.
#pragma once

#include <memory>
#include <vector>

#include "foundation/collections/collection.h"

namespace Lumvik {

template <class T>
class SimplePtrCollection : public ICollection<T> {
 public:
  SimplePtrCollection() = default;
  SimplePtrCollection(const SimplePtrCollection&) = delete;
  SimplePtrCollection& operator=(const SimplePtrCollection&) = delete;

  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_items.size()); }
  T* GetItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
  }
  std::shared_ptr<T> ShareItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
  }
  // Appends `item` and keeps it; fires no event.
  T* AddItem(std::unique_ptr<T> item) {
    m_items.push_back(std::move(item));
    return m_items.back().get();
  }

 private:
  std::vector<std::shared_ptr<T>> m_items;  // shared with the scripts that hold an item
};

}  // namespace Lumvik
