// "GetItem" of a collection's script class: the item at an index (nil outside
// the collection), handed over as a share of the item itself
// (ICollection::ShareItem), so the item stays valid whatever later happens to
// the collection, and a script may drop the collection and keep the item.
// UI thread, like every binding.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/binding/binding.h"
#include "foundation/collections/collection.h"

namespace swigrt {

template <class Item>
Shared<std::shared_ptr<Item>> CollectionItem(ICollection<Item>& items, std::int32_t index) {
  return {items.ShareItem(index)};
}

}  // namespace swigrt
