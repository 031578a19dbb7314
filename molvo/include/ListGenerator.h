// Item generators: what feeds an engine list its entries from a collection.
//
// An engine list (molvo/list.h) asks its generator for the entry at a list
// index when the index scrolls into view (`Realize`) and hands indices back
// when they leave it (`QueueRecycle`, `RecycleUpTo`, `RecycleFrom`). The
// generator keeps the realized entries, builds each from the data item of its
// collection, and recycles late and in small portions: queued indices wait
// until the list has been quiet for `GetRecycleDelay` ms or until more than
// `GetRecycleThreshold` are waiting, and are then recycled lowest first in
// slices of 20 ms by a step posted on the host's Dispatcher. It follows its
// collection's changes, shifting, recycling and dropping entries, and tells
// its list in list indices (list index 0 is the header when there is one,
// the last index the footer).
//
//  - IGenerator, IItemGenerator: the faces the engine's list uses.
//  - ItemGeneratorCore: the list indexing (realized entries by list index,
//    the recycle queue, focus, following the collection), the same for every
//    item type; the host binding, the settings, the posted step and the pool
//    are its GeneratorHost's (molvo/generator_host.h). Code in
//    molvo/generators/list_generator.cpp.
//  - ItemGeneratorBase<T>: the core bound to an ICollection<T>, with the
//    typed `ItemCreated` event and data access.
//  - GeneratorTraits<T>: per item type, whether misuse is reported through
//    the engine's assertion reporter (Debug::AssertFailure).
//
// Rules: misuse is reported and the operation carries on; nothing reads out
// of bounds (an index outside the list realizes or gives nothing). A
// generator must be uninitialized before it is deleted; deleting it with its
// recycle step posted cancels the post. The script side owns generators;
// what scripts receive for one (GetScriptObject) watches it through its life
// token (calvane::Watchable), so a copy a handler keeps after the generator
// was collected reads as gone. UI thread only; only the Dispatcher is shared with other threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "foundation/collections/collection.h"
#include "foundation/script/event.h"
#include "foundation/script/script_object.h"
#include "molvo/asset.h"
#include "molvo/counted.h"
#include "molvo/generator_host.h"
#include "molvo/list.h"

namespace molvo {

// Per item type: whether the generator reports misuse. Item types whose
// generators stay quiet specialise it with `kReportsAssertions = false`.
template <class T>
struct GeneratorTraits {
  static constexpr bool kReportsAssertions = true;
};

class IRealizedItemVisitor {
 public:
  virtual void Visit(std::int32_t index, IListItem* item) = 0;

 protected:
  ~IRealizedItemVisitor() = default;
};

// Realizing, recycling and its settings.
class IGenerator : public IListFeed {
 public:
  virtual bool GetImmediateRecycle() const = 0;
  // True cancels a posted step and recycles every queued index at once;
  // later hand-backs are recycled at once too.
  virtual void SetImmediateRecycle(bool immediate) = 0;
  // While a hint is open, queued indices are not even posted for
  // recycling unless more than the threshold wait.
  virtual void BeginHintDelayVirtualization() = 0;
  virtual void EndHintDelayVirtualization() = 0;
  virtual std::uint32_t GetRecycleThreshold() const = 0;
  virtual void SetRecycleThreshold(std::uint32_t threshold) = 0;
  virtual std::uint32_t GetRecycleDelay() const = 0;
  virtual void SetRecycleDelay(std::uint32_t milliseconds) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void RealizeRange(std::uint32_t first, std::uint32_t count) = 0;
  // Null when the index is not realized (or outside the list).
  virtual IListItem* GetRealizedItem(std::int32_t index) = 0;
  // Recycles and destroys every entry and pooled item, drops the queue and
  // cancels a posted step.
  virtual void RecycleAll() = 0;
  // Queues every realized index <= n, lowest first.
  virtual void RecycleUpTo(std::uint32_t n) = 0;
  // Queues every realized index >= n, highest first.
  virtual void RecycleFrom(std::uint32_t n) = 0;
};

// Focus, assets and the events scripts connect to.
class IItemGenerator : public IGenerator {
 public:
  // (old index, new index); -1 is no focus.
  calvane::event<void(std::int32_t, std::int32_t)> FocusChanged;

  // Ignored for index < -1, index >= GetCount or the current index.
  virtual void SetFocusIndex(std::int32_t index) = 0;
  // Focuses the entry that holds `asset` (null clears the focus); throws
  // std::runtime_error when the asset lies in an entry that is not realized.
  virtual bool SetFocusedAsset(Asset* asset) = 0;
  virtual std::int32_t GetFocusIndex() const = 0;
  // Throws std::runtime_error when the asset lies in no realized entry.
  virtual std::int32_t GetIndexForAsset(Asset* asset) = 0;
  virtual IListItem* GetItemForAsset(Asset* asset) = 0;
  virtual bool GetReuseRecycledItems() const = 0;
  // Switching reuse off destroys the pooled items.
  virtual void SetReuseRecycledItems(bool reuse) = 0;
  virtual void ForEachRealizedItem(IRealizedItemVisitor& visitor) = 0;
  virtual void ForEachRealizedItemReverse(IRealizedItemVisitor& visitor) = 0;
  virtual calvane::SwigScriptObject GetScriptObject() = 0;
  virtual calvane::detail::ILuaEvent* GetItemCreatedEvent() = 0;
  virtual calvane::detail::ILuaEvent* GetItemDestroyedEvent() = 0;
  virtual calvane::detail::ILuaEvent* GetHeaderCreatedEvent() = 0;
  virtual calvane::detail::ILuaEvent* GetHeaderDestroyedEvent() = 0;
  virtual calvane::detail::ILuaEvent* GetFooterCreatedEvent() = 0;
  virtual calvane::detail::ILuaEvent* GetFooterDestroyedEvent() = 0;
};

class ItemGeneratorCore : public HostedGenerator<IItemGenerator>, public calvane::Watchable {
 public:
  calvane::event<void(IListItem*)> ItemDestroyed;
  calvane::event<void(IListItem*)> HeaderCreated;
  calvane::event<void(IListItem*)> HeaderDestroyed;
  calvane::event<void(IListItem*)> FooterCreated;
  calvane::event<void(IListItem*)> FooterDestroyed;

  ~ItemGeneratorCore() override;
  ItemGeneratorCore(const ItemGeneratorCore&) = delete;
  ItemGeneratorCore& operator=(const ItemGeneratorCore&) = delete;

  // --- IListFeed ---
  std::int32_t GetCount() const override;
  void Initialize(IListHost* host, Movie* platform, LibraryManager* library) override;
  void Uninitialize() override;
  IListItem* Realize(std::int32_t index, bool* created) override;
  void QueueRecycle(std::int32_t index) override;

  // --- IGenerator (the settings are HostedGenerator's) ---
  void RealizeRange(std::uint32_t first, std::uint32_t count) override;
  IListItem* GetRealizedItem(std::int32_t index) override;
  void RecycleAll() override;
  void RecycleUpTo(std::uint32_t n) override;
  void RecycleFrom(std::uint32_t n) override;

  // --- IItemGenerator ---
  void SetFocusIndex(std::int32_t index) override;
  bool SetFocusedAsset(Asset* asset) override;
  std::int32_t GetFocusIndex() const override { return m_FocusIndex; }
  std::int32_t GetIndexForAsset(Asset* asset) override;
  IListItem* GetItemForAsset(Asset* asset) override;
  bool GetReuseRecycledItems() const override { return m_Pool.Reuses(); }
  void SetReuseRecycledItems(bool reuse) override;
  void ForEachRealizedItem(IRealizedItemVisitor& visitor) override;
  void ForEachRealizedItemReverse(IRealizedItemVisitor& visitor) override;
  calvane::detail::ILuaEvent* GetItemDestroyedEvent() override { return &ItemDestroyed; }
  calvane::detail::ILuaEvent* GetHeaderCreatedEvent() override { return &HeaderCreated; }
  calvane::detail::ILuaEvent* GetHeaderDestroyedEvent() override { return &HeaderDestroyed; }
  calvane::detail::ILuaEvent* GetFooterCreatedEvent() override { return &FooterCreated; }
  calvane::detail::ILuaEvent* GetFooterDestroyedEvent() override { return &FooterDestroyed; }

  virtual bool HasHeader() const { return false; }
  virtual bool HasFooter() const { return false; }

  // A header (footer) item of the generator's own, for callers outside the
  // realize path: made on first use and in use until released. A released
  // item is destroyed, or kept for the next call while recycled items are
  // reused. Releasing any other item changes nothing.
  IListItem* GetHeaderItem() { return TakeOwnItem(m_OwnHeader, EntryKind::Header); }
  IListItem* GetFooterItem() { return TakeOwnItem(m_OwnFooter, EntryKind::Footer); }
  void ReleaseHeaderItem(IListItem* item) { ReleaseOwnItem(m_OwnHeader, item, EntryKind::Header); }
  void ReleaseFooterItem(IListItem* item) { ReleaseOwnItem(m_OwnFooter, item, EntryKind::Footer); }
  bool IsHeaderItemInUse() const { return m_OwnHeader.inUse; }
  bool IsFooterItemInUse() const { return m_OwnFooter.inUse; }

 protected:
  explicit ItemGeneratorCore(bool reportsAssertions);

  // Follows the events of `view` (the typed generator's collection view)
  // until DisconnectView; the view's count is the data count.
  void ConnectView(ICollectionNotify& view);
  void DisconnectView();

  virtual IListItem* CreateHeaderItem() { return nullptr; }
  virtual IListItem* CreateFooterItem() { return nullptr; }
  virtual void DestroyItem(IListItem* item) { delete item; }
  virtual void DestroyHeaderItem(IListItem* item) { DestroyItem(item); }
  virtual void DestroyFooterItem(IListItem* item) { DestroyItem(item); }
  virtual void OnItemDestroyed(IListItem* item) { ItemDestroyed.Invoke(item); }

  // --- the typed generator's part: data items by view index ---
  virtual void* GetViewItem(std::int32_t viewIndex) = 0;
  virtual IListItem* CreateItemForData(void* data) = 0;
  virtual void FireItemCreated(void* data, IListItem* item) = 0;

 private:
  struct Entries;
  enum class EntryKind { Header, Footer, Data };
  struct OwnItem {
    IListItem* item = nullptr;
    bool inUse = false;
  };

  EntryKind KindOf(std::int32_t index) const;
  std::int32_t HeaderOffset() const { return HasHeader() ? 1 : 0; }
  IListItem* MakeEntry(std::int32_t index, EntryKind kind);
  void GiveFocusTo(IListItem* item);
  void DropFocusOf(IListItem* item);
  void ScheduleRecycle() override;
  void RecycleStep();
  void RecycleItem(std::int32_t index);
  void RecycleEntry(IListItem* item, Component* component, EntryKind kind);
  // Takes the data entries with first <= index < end out, then recycles them.
  void RecycleRangeNow(std::int32_t first, std::int32_t end);
  void FireDestroyed(IListItem* item, EntryKind kind);
  void DestroyEntryItem(IListItem* item, EntryKind kind);
  void ReleaseItem(IListItem* item);
  void DestroyPool();
  IListItem* TakeOwnItem(OwnItem& own, EntryKind kind);
  void ReleaseOwnItem(OwnItem& own, IListItem* item, EntryKind kind);
  // Destroys the own header and footer items that are not in use.
  void DestroyIdleOwnItems();

  // The view's events, in view indices.
  void ViewItemsInserted(std::int32_t first, std::int32_t count);
  void ViewItemsRemoved(std::int32_t first, std::int32_t count);
  void ViewItemsChanged(std::int32_t first, std::int32_t count);
  void ViewItemMoved(std::int32_t from, std::int32_t to, std::int32_t extra);
  void ViewReset();

  ICollectionNotify* m_View = nullptr;
  std::unique_ptr<Entries> m_Entries;  // realized entries and the recycle queue
  ItemPool m_Pool;
  std::int32_t m_FocusIndex = -1;
  IListItem* m_FocusedItem = nullptr;
  OwnItem m_OwnHeader;
  OwnItem m_OwnFooter;
};

// A collection as the generator sees it. Holds one reference to the
// collection while it is bound.
//
// Without a filter or group function (the usual case) view index i is
// collection index i and the collection's events are passed on unchanged.
// With a filter function the view shows, in collection order, the items it
// accepts; with a group function it shows the (accepted) items ordered by
// their group number, collection order kept within a group. In either mode
// the view is rebuilt and announced anew (CollectionReset, then
// ItemsInserted (0, count)) when items are inserted or removed; a filtered
// view also follows changes and moves (passing on changes that keep it as
// it is), a grouped one does not. The functions must not change the
// collection.
template <class T>
class CollectionView final : public ICollectionNotify {
 public:
  using FilterFunction = std::function<bool(T*)>;
  using GroupFunction = std::function<std::int32_t(T*)>;

  CollectionView() = default;
  ~CollectionView() override { Follow(nullptr); }
  CollectionView(const CollectionView&) = delete;
  CollectionView& operator=(const CollectionView&) = delete;

  // Binds `collection` (null: none), then announces the whole content
  // (CollectionReset, then ItemsInserted (0, count) when not empty).
  void SetCollection(ICollection<T>* collection) {
    if (collection == m_Collection) return;
    Follow(collection);
    Refresh();
  }
  ICollection<T>* GetCollection() const { return m_Collection; }
  // An empty function ends that mode; either call rebuilds and announces the view.
  void SetFilterFunction(FilterFunction filter) {
    m_Filter = std::move(filter);
    Refresh();
  }
  void SetGroupFunction(GroupFunction group) {
    m_Group = std::move(group);
    Refresh();
  }
  std::int32_t GetCount() const override {
    if (Mapped()) return static_cast<std::int32_t>(m_Index.size());
    return m_Collection ? m_Collection->GetCount() : 0;
  }
  // The collection's own element; null outside the view.
  T* GetItem(std::int32_t index) const {
    const std::int32_t at = CollectionIndex(index);
    return at >= 0 ? m_Collection->GetItem(at) : nullptr;
  }
  // The collection's share of that element (ICollection::ShareItem).
  std::shared_ptr<T> ShareItem(std::int32_t index) const {
    const std::int32_t at = CollectionIndex(index);
    return at >= 0 ? m_Collection->ShareItem(at) : nullptr;
  }
  void Refresh() {
    m_Index = BuildIndex();
    CollectionReset.Invoke();
    if (const std::int32_t count = GetCount(); count > 0) ItemsInserted.Invoke(0, count);
  }

 private:
  bool Mapped() const { return m_Filter || m_Group; }
  // The collection index behind a view index; -1 outside the view or the collection.
  std::int32_t CollectionIndex(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) return -1;
    const std::int32_t at = Mapped() ? m_Index[static_cast<std::size_t>(index)] : index;
    return at < m_Collection->GetCount() ? at : -1;
  }
  // The collection indices in view order; empty when passing through.
  std::vector<std::int32_t> BuildIndex() const {
    std::vector<std::int32_t> index;
    if (!Mapped() || !m_Collection) return index;
    std::vector<std::int32_t> groups;
    for (std::int32_t i = 0, count = m_Collection->GetCount(); i < count; ++i) {
      T* item = m_Collection->GetItem(i);
      if (m_Filter && !m_Filter(item)) continue;
      index.push_back(i);
      if (m_Group) groups.push_back(m_Group(item));
    }
    if (m_Group) {
      std::vector<std::size_t> order(index.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return groups[a] < groups[b]; });
      std::vector<std::int32_t> grouped;
      grouped.reserve(index.size());
      for (std::size_t at : order) grouped.push_back(index[at]);
      index = std::move(grouped);
    }
    return index;
  }
  void Follow(ICollection<T>* collection) {
    if (m_Collection) Connect(false);
    IntrusiveAddRef(collection);
    ICollection<T>::Release(std::exchange(m_Collection, collection));
    if (m_Collection) Connect(true);
  }
  void Connect(bool connect) {
    if (connect) {
      m_Collection->ItemsInserted.ConnectMember(this, &CollectionView::RelayInserted);
      m_Collection->ItemsRemoved.ConnectMember(this, &CollectionView::RelayRemoved);
      m_Collection->ItemsChanged.ConnectMember(this, &CollectionView::RelayChanged);
      m_Collection->ItemMoved.ConnectMember(this, &CollectionView::RelayMoved);
      m_Collection->CollectionReset.ConnectMember(this, &CollectionView::Refresh);
    } else {
      m_Collection->ItemsInserted.DisconnectMember(this, &CollectionView::RelayInserted);
      m_Collection->ItemsRemoved.DisconnectMember(this, &CollectionView::RelayRemoved);
      m_Collection->ItemsChanged.DisconnectMember(this, &CollectionView::RelayChanged);
      m_Collection->ItemMoved.DisconnectMember(this, &CollectionView::RelayMoved);
      m_Collection->CollectionReset.DisconnectMember(this, &CollectionView::Refresh);
    }
  }
  void RelayInserted(std::int32_t first, std::int32_t count) {
    if (Mapped()) return Refresh();
    ItemsInserted.Invoke(first, count);
  }
  void RelayRemoved(std::int32_t first, std::int32_t count) {
    if (Mapped()) return Refresh();
    ItemsRemoved.Invoke(first, count);
  }
  void RelayChanged(std::int32_t first, std::int32_t count) {
    if (m_Group) return;
    if (m_Filter) return FilteredChanged(first, count);
    ItemsChanged.Invoke(first, count);
  }
  void RelayMoved(std::int32_t from, std::int32_t to, std::int32_t extra) {
    if (m_Group) return;
    if (m_Filter) return Refresh();
    ItemMoved.Invoke(from, to, extra);
  }
  // Changed items that still pass (and those that still fail) keep the view:
  // the view's share of them is announced as changed; otherwise it is rebuilt.
  void FilteredChanged(std::int32_t first, std::int32_t count) {
    std::vector<std::int32_t> rebuilt = BuildIndex();
    if (rebuilt != m_Index) {
      Refresh();
      return;
    }
    const auto begin = std::lower_bound(m_Index.begin(), m_Index.end(), first);
    const auto end = std::lower_bound(m_Index.begin(), m_Index.end(), first + count);
    if (begin != end) {
      ItemsChanged.Invoke(static_cast<std::int32_t>(begin - m_Index.begin()), static_cast<std::int32_t>(end - begin));
    }
  }

  ICollection<T>* m_Collection = nullptr;
  FilterFunction m_Filter;
  GroupFunction m_Group;
  std::vector<std::int32_t> m_Index;  // collection indices in view order while filtering or grouping
};

template <class T>
class ItemGeneratorBase : public ItemGeneratorCore {
 public:
  // (data item, entry): a new or reused entry to fill with its data item.
  calvane::event<void(T*, IListItem*)> ItemCreated;

  explicit ItemGeneratorBase(ICollection<T>* collection) : ItemGeneratorCore(GeneratorTraits<T>::kReportsAssertions) {
    ConnectView(m_Collection);
    m_Collection.SetCollection(collection);
  }
  ~ItemGeneratorBase() override { DisconnectView(); }

  void SetCollection(ICollection<T>* collection) { m_Collection.SetCollection(collection); }
  // Steer the view's filter and group modes (CollectionView above).
  void SetFilterFunction(typename CollectionView<T>::FilterFunction filter) {
    m_Collection.SetFilterFunction(std::move(filter));
  }
  void SetGroupFunction(typename CollectionView<T>::GroupFunction group) {
    m_Collection.SetGroupFunction(std::move(group));
  }
  // The bound collection with a reference of its own; empty when none.
  Ref<ICollection<T>> GetCollection() const { return m_Collection.GetCollection(); }
  CollectionView<T>& GetCollectionView() { return m_Collection; }

  // The data item at a list index; null for the header, the footer or an
  // index outside the collection.
  T* GetData(std::int32_t index) { return m_Collection.GetItem(ViewIndex(index)); }
  // The same as the collection shares it (ICollection::ShareItem): what
  // scripts receive, valid whatever later happens to the collection or to
  // the generator's binding.
  std::shared_ptr<T> ShareData(std::int32_t index) { return m_Collection.ShareItem(ViewIndex(index)); }
  // Both throw std::runtime_error when the asset lies in no realized entry.
  T* GetDataForItem(Asset* asset) { return GetData(GetIndexForAsset(asset)); }
  std::shared_ptr<T> ShareDataForItem(Asset* asset) { return ShareData(GetIndexForAsset(asset)); }

  calvane::detail::ILuaEvent* GetItemCreatedEvent() override { return &ItemCreated; }

 protected:
  virtual IListItem* CreateItem(T* /*data*/) { return nullptr; }
  virtual void OnItemCreated(T* data, IListItem* item) { ItemCreated.Invoke(data, item); }

  void* GetViewItem(std::int32_t viewIndex) override { return m_Collection.GetItem(viewIndex); }
  IListItem* CreateItemForData(void* data) override { return CreateItem(static_cast<T*>(data)); }
  void FireItemCreated(void* data, IListItem* item) override { OnItemCreated(static_cast<T*>(data), item); }

 private:
  // The view index of a list index; -1 for the header.
  std::int32_t ViewIndex(std::int32_t index) const {
    if (!HasHeader()) return index;
    Check(index > 0, "Index > 0", 1119);
    return index > 0 ? index - 1 : -1;
  }

  CollectionView<T> m_Collection;
};

}  // namespace molvo
