// Collections: lists that services hand to scripts and to list components.
//
//  - ICollectionNotify: something that can be counted and watched; its five
//    events tell subscribers (the list generators) what changed. The owner of
//    a collection fires them; the collection itself never does.
//  - ICollection<T>: indexed access plus a shared, interlocked reference
//    count (IntrusiveCounted). `ShareItem` hands out an item in a way that
//    outlives any later change of the collection (a share of the item, or of
//    what keeps it unchanged): what scripts receive. A collection starts with
//    count 0; each holder adds a reference (IntrusiveAddRef) and gives it back
//    with Release; the release that reaches zero deletes the collection
//    through its virtual destructor.
//  - Lumvik::SimpleCollection<T>: the plain collection over copies of items.
//
// Counts may change on any thread (collections are filled by worker threads
// and released on the UI thread); items and events belong to the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/script/event.h"
#include "foundation/script/intrusive.h"

class ICollectionNotify {
 public:
  virtual ~ICollectionNotify() = default;
  virtual std::int32_t GetCount() const = 0;

  // (first, count): count items were inserted at index first.
  calvane::event<void(std::int32_t, std::int32_t)> ItemsInserted;
  // (first, count): count items starting at first were removed.
  calvane::event<void(std::int32_t, std::int32_t)> ItemsRemoved;
  // (first, count): count items starting at first changed.
  calvane::event<void(std::int32_t, std::int32_t)> ItemsChanged;
  // (from, to, extra): an item moved between two list indexes; the third
  // value is passed on as the owner gave it.
  calvane::event<void(std::int32_t, std::int32_t, std::int32_t)> ItemMoved;
  // The whole collection changed.
  calvane::event<void()> CollectionReset;
};

template <class T>
class ICollection : public ICollectionNotify, public IntrusiveCounted {
 public:
  // The item at `index`, valid until the collection changes; null when the
  // index is not below GetCount (scripts then see nil).
  virtual T* GetItem(std::int32_t index) = 0;
  // The item at `index` held so that it stays valid whatever later happens
  // to the collection or its owner; null when the index is not below GetCount.
  virtual std::shared_ptr<T> ShareItem(std::int32_t index) = 0;

  // Gives back one reference; nothing for null.
  static void Release(ICollection* collection) noexcept { IntrusiveRelease(collection); }

  // Counted pointers (boost::intrusive_ptr) hold collections by these.
  friend void intrusive_ptr_add_ref(ICollection* collection) noexcept { IntrusiveAddRef(collection); }
  friend void intrusive_ptr_release(ICollection* collection) noexcept { IntrusiveRelease(collection); }
};

namespace Lumvik {

template <class T>
class SimpleCollection : public ICollection<T> {
 public:
  SimpleCollection() = default;
  SimpleCollection(const SimpleCollection&) = delete;
  SimpleCollection& operator=(const SimpleCollection&) = delete;
  // Items go from the last to the first.
  ~SimpleCollection() override {
    while (!m_items.empty()) m_items.pop_back();
  }

  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_items.size()); }

  T* GetItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
  }
  std::shared_ptr<T> ShareItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
  }

  // Appends a copy of `item`; fires no event.
  void AddItem(T item) { m_items.push_back(std::make_shared<T>(std::move(item))); }

 private:
  std::vector<std::shared_ptr<T>> m_items;
};

}  // namespace Lumvik
