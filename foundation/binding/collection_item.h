// "GetItem" of a collection's script class: the item at an index (nil outside
// the collection), handed over as a share of the item itself
// (ICollection::ShareItem), so the item stays valid whatever later happens to
// the collection; the item also keeps the collection's userdata alive until
// it is collected itself.
// UI thread, like every binding.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/binding/binding.h"
#include "foundation/collections/collection.h"

namespace swigrt {

template <class Item>
SharedItem<std::shared_ptr<Item>> CollectionItem(ICollection<Item>& items, std::int32_t index) {
  return {items.ShareItem(index)};
}

}  // namespace swigrt
