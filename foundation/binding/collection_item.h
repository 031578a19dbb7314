// "GetItem" of a collection's script class: the item at an index (nil outside
// the collection), handed over as a dependent of the collection, so the item
// keeps the collection's userdata alive and a script may drop the collection
// and keep the item. UI thread, like every binding.
#pragma once

#include <cstdint>

#include "foundation/binding/binding.h"
#include "foundation/collections/collection.h"

namespace swigrt {

template <class Item>
Dependent<Item> CollectionItem(ICollection<Item>& items, std::int32_t index) {
  return {items.GetItem(index)};
}

}  // namespace swigrt
