/*
 * Turns positions in a list into live items attached to a host, and takes them back when they are
 * no longer wanted. Realize creates an entry or finds the existing one; QueueRecycle puts its
 * index in a queue that RecycleStep drains later, unless recycling is immediate. Data items then
 * go to the pool or are destroyed, while header and footer items follow their own path. List
 * indices count the header, so view notifications are shifted by HeaderOffset before entries,
 * queue and focus are renumbered. A view must be connected for data entries to exist, and
 * Initialize must supply a host before Realize can succeed.
 */
#include "molvo/include/ListGenerator.h"

#include <stdexcept>

#include <boost/container/flat_set.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

namespace molvo {

namespace {

// Misuse is reported at these lines of the templates' header.
constexpr const char* kHeaderPath = "molvo/include/ListGenerator.h";
constexpr GeneratorCheckLines kCheckLines{
    .boundTwice = 916, .noHost = 923, .noPlatform = 924, .noLibrary = 925, .notBound = 938, .hintUnbalanced = 1452};

// One attached entry. Item, component and index must each be unique among the realized entries, as
// the container below enforces; the component is stored so that it can be detached later without
// asking the item again.
struct RealizedEntry {
  std::int32_t Index;
  IListItem* Item;
  molvo::Component* Component;  // the part the host attaches
};

namespace mi = boost::multi_index;
// Tags that name the container's views: the hashed ones serve single lookups, InIndexOrder serves
// ranges and renumbering, and InInsertionOrder gives RecycleAll its order.
struct ByIndex {};
struct ByItem {};
struct ByComponent {};
struct InIndexOrder {};
struct InInsertionOrder {};

using RealizedEntries = mi::multi_index_container<
    RealizedEntry,
    mi::indexed_by<
        mi::hashed_unique<mi::tag<ByIndex>, mi::member<RealizedEntry, std::int32_t, &RealizedEntry::Index>>,
        mi::hashed_unique<mi::tag<ByItem>, mi::member<RealizedEntry, IListItem*, &RealizedEntry::Item>>,
        mi::hashed_unique<mi::tag<ByComponent>, mi::member<RealizedEntry, Component*, &RealizedEntry::Component>>,
        mi::ordered_unique<mi::tag<InIndexOrder>, mi::member<RealizedEntry, std::int32_t, &RealizedEntry::Index>>,
        mi::sequenced<mi::tag<InInsertionOrder>>>>;

}  // namespace

// Realized entries and the indices waiting to be recycled. A queued entry stays realized and
// attached until its turn comes, and a queued index without an entry is harmless because
// RecycleItem ignores it.
struct ItemGeneratorCore::Entries {
  RealizedEntries realized;
  // Queued list indices, lowest first (compared unsigned).
  boost::container::flat_set<std::uint32_t> queue;
};

ItemGeneratorCore::ItemGeneratorCore(bool reportsAssertions)
    : HostedGenerator(reportsAssertions, kHeaderPath, kCheckLines), m_Entries(std::make_unique<Entries>()) {}

// A generator deleted while it still feeds its host (its script object was
// collected first) detaches and deletes its entries without firing events
// and lets the host forget it, so the host never calls a deleted feed.
ItemGeneratorCore::~ItemGeneratorCore() {
  // These checks only report; the teardown below runs whatever they find.
  Check(m_Entries->realized.empty(), "m_RealizedItems.empty()", 905);
  Check(m_Pool.Empty(), "m_RecycledItems.empty()", 906);
  // The posted step captures `this`, so it must be gone before the members are.
  m_Link.CancelStep();
  delete m_OwnHeader.item;
  delete m_OwnFooter.item;
  IListHost* host = GetHost();
  if (!host) return;
  for (const RealizedEntry& entry : m_Entries->realized) {
    host->RemoveItemComponent(entry.Component);
    delete entry.Item;
  }
  host->FeedDestroyed(this);
}

// Subscribes to the five notifications and remembers the view for GetCount. Each connection here
// needs its counterpart in DisconnectView, or the view would go on calling this generator.
void ItemGeneratorCore::ConnectView(ICollectionNotify& view) {
  m_View = &view;
  view.ItemsInserted.ConnectMember(this, &ItemGeneratorCore::ViewItemsInserted);
  view.ItemsRemoved.ConnectMember(this, &ItemGeneratorCore::ViewItemsRemoved);
  view.ItemsChanged.ConnectMember(this, &ItemGeneratorCore::ViewItemsChanged);
  view.ItemMoved.ConnectMember(this, &ItemGeneratorCore::ViewItemMoved);
  view.CollectionReset.ConnectMember(this, &ItemGeneratorCore::ViewReset);
}

void ItemGeneratorCore::DisconnectView() {
  if (!m_View) return;
  m_View->ItemsInserted.DisconnectMember(this, &ItemGeneratorCore::ViewItemsInserted);
  m_View->ItemsRemoved.DisconnectMember(this, &ItemGeneratorCore::ViewItemsRemoved);
  m_View->ItemsChanged.DisconnectMember(this, &ItemGeneratorCore::ViewItemsChanged);
  m_View->ItemMoved.DisconnectMember(this, &ItemGeneratorCore::ViewItemMoved);
  m_View->CollectionReset.DisconnectMember(this, &ItemGeneratorCore::ViewReset);
  m_View = nullptr;
}

// With a header, five data items and a footer the count is 7: index 0 is the header, 1 to 5 are
// data and 6 is the footer. Without a view only the header and footer count.
std::int32_t ItemGeneratorCore::GetCount() const {
  return (m_View ? m_View->GetCount() : 0) + (HasHeader() ? 1 : 0) + (HasFooter() ? 1 : 0);
}

// --- initialisation ---

void ItemGeneratorCore::Initialize(IListHost* host, Movie* platform, LibraryManager* library) {
  // A second Initialize first recycles everything under the old host, so no entry stays attached
  // to a list that has been replaced.
  if (!m_Link.CheckUnbound()) Uninitialize();
  m_Link.Bind(host, platform, library);
}

void ItemGeneratorCore::Uninitialize() {
  m_Link.CheckBound();
  // Must come before Unbind: detaching the components needs the host.
  RecycleAll();
  m_Link.Unbind();
}

// --- realizing ---

ItemGeneratorCore::EntryKind ItemGeneratorCore::KindOf(std::int32_t index) const {
  // The answer depends on the current count, so the same index can change kind when the collection
  // grows or shrinks.
  if (index == 0 && HasHeader()) return EntryKind::Header;
  if (index == GetCount() - 1 && HasFooter()) return EntryKind::Footer;
  return EntryKind::Data;
}

// Returns the entry at `index`, making it if needed; `created` tells the two cases apart and stays
// false on failure.
IListItem* ItemGeneratorCore::Realize(std::int32_t index, bool* created) {
  if (created) *created = false;
  // The cast folds both bounds into one test: -1 becomes 4294967295, which is not below any count.
  const bool inList = static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(GetCount());
  Check(inList, "Index >= 0 && Index < GetCount()", 989);
  Check(GetHost() != nullptr, "pHost != NULL", kCheckLines.noHost);
  if (!inList || !GetHost()) return nullptr;
  // Asking for an entry again withdraws its pending recycle, so an item that scrolls back into
  // view is kept as it is.
  m_Entries->queue.erase(static_cast<std::uint32_t>(index));
  auto& byIndex = m_Entries->realized.get<ByIndex>();
  if (auto found = byIndex.find(index); found != byIndex.end()) return found->Item;

  IListItem* item = MakeEntry(index, KindOf(index));
  if (!item) return nullptr;
  if (created) *created = true;
  // The focus index may have been set while this entry was not realized; the item gets its focus
  // now.
  if (index == m_FocusIndex) GiveFocusTo(item);
  return item;
}

// Creates or reuses an item, registers it, attaches it and then announces it. Only data entries
// draw on the pool.
IListItem* ItemGeneratorCore::MakeEntry(std::int32_t index, EntryKind kind) {
  IListItem* item = nullptr;
  void* data = nullptr;
  if (kind == EntryKind::Header) {
    item = CreateHeaderItem();
  } else if (kind == EntryKind::Footer) {
    item = CreateFooterItem();
  } else {
    // View positions leave out the header: with one, list index 3 reads view item 2.
    data = GetViewItem(index - HeaderOffset());
    item = m_Pool.Take();
    if (!item) item = CreateItemForData(data);
  }
  Check(item != nullptr, "Item != NULL", 2112);
  if (!item) return nullptr;
  Component* component = item->GetComponent();
  // Registered before the host and the event handlers are called, so lookups made from those calls
  // already find the entry.
  m_Entries->realized.insert(RealizedEntry{index, item, component});
  GetHost()->AddItemComponent(component);
  if (kind == EntryKind::Header) {
    HeaderCreated.Invoke(item);
  } else if (kind == EntryKind::Footer) {
    FooterCreated.Invoke(item);
  } else {
    // Fires for pooled items too, which is how a reused item is paired with its new data.
    FireItemCreated(data, item);
  }
  return item;
}

// The old item loses focus before the new one gains it. Only the item pointer changes here;
// m_FocusIndex and FocusChanged belong to SetFocusIndex.
void ItemGeneratorCore::GiveFocusTo(IListItem* item) {
  if (m_FocusedItem == item) return;
  if (m_FocusedItem) m_FocusedItem->SetFocus(false);
  m_FocusedItem = item;
  item->SetFocus(true);
}

// Leaves m_FocusIndex alone, so the entry regains focus when that index is realized again.
void ItemGeneratorCore::DropFocusOf(IListItem* item) {
  if (item != m_FocusedItem) return;
  item->SetFocus(false);
  m_FocusedItem = nullptr;
}

void ItemGeneratorCore::RealizeRange(std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t index = first; index < first + count; ++index) Realize(static_cast<std::int32_t>(index), nullptr);
}

// Pure lookup that creates nothing. An index outside the list is reported, then simply not found,
// and gives null like any unrealized one.
IListItem* ItemGeneratorCore::GetRealizedItem(std::int32_t index) {
  Check(static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(GetCount()), "Index >= 0 && Index < GetCount()",
        1099);
  const auto& byIndex = m_Entries->realized.get<ByIndex>();
  auto found = byIndex.find(index);
  return found == byIndex.end() ? nullptr : found->Item;
}

// --- recycling ---

void ItemGeneratorCore::QueueRecycle(std::int32_t index) {
  if (GetImmediateRecycle()) {
    RecycleItem(index);
    return;
  }
  // The set absorbs repeated hand-backs of one index, but each of them restarts the quiet delay.
  m_Entries->queue.insert(static_cast<std::uint32_t>(index));
  m_Link.NoteHandBack();
  ScheduleRecycle();
}

void ItemGeneratorCore::ScheduleRecycle() {
  if (GetImmediateRecycle()) {
    m_Link.CancelStep();
    // Taken out of the member before the loop, because recycling fires events whose handlers may
    // queue or realize entries and so change the set being walked.
    auto queued = std::move(m_Entries->queue);
    m_Entries->queue.clear();
    for (std::uint32_t index : queued) RecycleItem(static_cast<std::int32_t>(index));
    return;
  }
  // Strictly more: with a threshold of 10, ten waiting entries are left for a quiet moment and the
  // eleventh posts a step at once.
  const bool overThreshold = m_Entries->queue.size() > GetRecycleThreshold();
  // An open hint holds back small queues only. Nothing is lost, since closing the last hint calls
  // ScheduleRecycle again.
  if (m_Link.HintOpen() && !overThreshold) return;
  // Few waiting entries wait for the list to be quiet; more are recycled now.
  if (overThreshold) {
    m_Link.PostStep([this] { RecycleStep(); });
  } else {
    m_Link.PostStepWhenQuiet([this] { RecycleStep(); });
  }
}

// Recycles lowest index first. If the list became busy again and the queue is within the
// threshold, it recycles nothing and only reschedules.
void ItemGeneratorCore::RecycleStep() {
  auto& queue = m_Entries->queue;
  const std::uint32_t start = GeneratorHost::Now();
  const std::uint32_t threshold = GetRecycleThreshold();
  if (m_Link.QuietAt(start) || queue.size() > threshold) {
    while (!queue.empty()) {
      const std::uint32_t index = *queue.begin();
      queue.erase(queue.begin());
      RecycleItem(static_cast<std::int32_t>(index));
      // The time slice counts only once the queue is down to the threshold. With 25 waiting and a
      // threshold of 10, at least 15 go in this step however long they take; the last ten continue
      // only while the slice lasts.
      if (queue.empty() || (!GeneratorHost::WithinSlice(start) && queue.size() <= threshold)) break;
    }
  }
  if (!queue.empty()) ScheduleRecycle();
}

void ItemGeneratorCore::RecycleItem(std::int32_t index) {
  auto& byIndex = m_Entries->realized.get<ByIndex>();
  auto found = byIndex.find(index);
  if (found == byIndex.end()) return;
  // Copied because the erase destroys the stored entry. Erasing first also means that handlers of
  // the destroyed event no longer find it as realized.
  const RealizedEntry entry = *found;
  byIndex.erase(found);
  RecycleEntry(entry.Item, entry.Component, KindOf(index));
}

// For an entry already taken out of the realized ones.
void ItemGeneratorCore::RecycleEntry(IListItem* item, Component* component, EntryKind kind) {
  // The event comes first, while the item is still alive and attached; the item may be deleted by
  // the end of this method.
  FireDestroyed(item, kind);
  DropFocusOf(item);
  if (GetHost()) GetHost()->RemoveItemComponent(component);
  if (kind == EntryKind::Data) {
    ReleaseItem(item);
  } else {
    // Header and footer items are never pooled: a released one is
    // destroyed, with reuse on as well (nothing else refers to it).
    if (item == m_FocusedItem) m_FocusedItem = nullptr;
    DestroyEntryItem(item, kind);
  }
}

void ItemGeneratorCore::FireDestroyed(IListItem* item, EntryKind kind) {
  if (kind == EntryKind::Header) {
    HeaderDestroyed.Invoke(item);
  } else if (kind == EntryKind::Footer) {
    FooterDestroyed.Invoke(item);
  } else {
    OnItemDestroyed(item);
  }
}

void ItemGeneratorCore::DestroyEntryItem(IListItem* item, EntryKind kind) {
  if (kind == EntryKind::Header) {
    DestroyHeaderItem(item);
  } else if (kind == EntryKind::Footer) {
    DestroyFooterItem(item);
  } else {
    DestroyItem(item);
  }
}

// The last stop for a data item: destroyed when reuse is off, otherwise kept for MakeEntry to
// take.
void ItemGeneratorCore::ReleaseItem(IListItem* item) {
  if (item == m_FocusedItem) m_FocusedItem = nullptr;
  if (!m_Pool.Reuses()) {
    DestroyItem(item);
    return;
  }
  Check(item != nullptr, "Item != NULL", 2122);
  m_Pool.Put(item);
}

void ItemGeneratorCore::RecycleAll() {
  // Cleared first so that SetFocusIndex sends no SetFocus(false) to an item about to be destroyed;
  // FocusChanged still fires if an index was set.
  m_FocusedItem = nullptr;
  SetFocusIndex(-1);
  const auto& inserted = m_Entries->realized.get<InInsertionOrder>();
  // Works on a copy with the container already emptied, so handlers called from the loop cannot
  // disturb the walk.
  std::vector<RealizedEntry> entries(inserted.begin(), inserted.end());
  m_Entries->realized.clear();
  for (const RealizedEntry& entry : entries) {
    const EntryKind kind = KindOf(entry.Index);
    FireDestroyed(entry.Item, kind);
    if (GetHost()) GetHost()->RemoveItemComponent(entry.Component);
    // Items are destroyed here rather than released, so nothing goes into the pool even with reuse
    // on.
    DestroyEntryItem(entry.Item, kind);
  }
  DestroyPool();
  DestroyIdleOwnItems();
  // Comes last, so anything handlers queued or posted during the teardown is dropped as well.
  m_Entries->queue.clear();
  m_Link.CancelStep();
}

void ItemGeneratorCore::DestroyPool() {
  // Goes through DestroyItem, unlike the pool's own destructor, which deletes its items directly.
  for (IListItem* item : m_Pool.TakeAll()) DestroyItem(item);
}

// Creates the item on first use and hands out the same one afterwards, marked as in use so that
// DestroyIdleOwnItems passes it over.
IListItem* ItemGeneratorCore::TakeOwnItem(OwnItem& own, EntryKind kind) {
  if (!own.item) own.item = kind == EntryKind::Header ? CreateHeaderItem() : CreateFooterItem();
  own.inUse = true;
  return own.item;
}

// Ignores an item other than the one held. With reuse on, the item stays in its slot, idle, for
// the next TakeOwnItem.
void ItemGeneratorCore::ReleaseOwnItem(OwnItem& own, IListItem* item, EntryKind kind) {
  if (!item || item != own.item) return;
  own.inUse = false;
  if (item == m_FocusedItem) m_FocusedItem = nullptr;
  if (m_Pool.Reuses()) return;
  own.item = nullptr;
  DestroyEntryItem(item, kind);
}

void ItemGeneratorCore::DestroyIdleOwnItems() {
  for (auto [own, kind] : {std::pair{&m_OwnHeader, EntryKind::Header}, std::pair{&m_OwnFooter, EntryKind::Footer}}) {
    if (own->inUse || !own->item) continue;
    // The slot is emptied before the item is destroyed, so it does not hold a dangling pointer
    // during the call.
    DestroyEntryItem(std::exchange(own->item, nullptr), kind);
  }
}

// Includes `n`: with 2 to 8 realized and n = 4, it hands back 2, 3 and 4. The indices are
// collected first because immediate recycling erases entries from the container being read.
void ItemGeneratorCore::RecycleUpTo(std::uint32_t n) {
  std::vector<std::int32_t> indices;
  for (const RealizedEntry& entry : m_Entries->realized.get<InIndexOrder>()) {
    if (static_cast<std::uint32_t>(entry.Index) <= n) indices.push_back(entry.Index);
  }
  for (std::int32_t index : indices) QueueRecycle(index);
}

// Includes `n` and runs from the highest index down: with 2 to 8 realized and n = 6, it hands back
// 8, 7 and 6.
void ItemGeneratorCore::RecycleFrom(std::uint32_t n) {
  std::vector<std::int32_t> indices;
  const auto& ordered = m_Entries->realized.get<InIndexOrder>();
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (static_cast<std::uint32_t>(it->Index) >= n) indices.push_back(it->Index);
  }
  for (std::int32_t index : indices) QueueRecycle(index);
}

void ItemGeneratorCore::SetReuseRecycledItems(bool reuse) {
  m_Pool.SetReuse(reuse);
  // Turning reuse off also destroys what was being kept, but leaves header and footer items that
  // are in use.
  if (!reuse) {
    DestroyPool();
    DestroyIdleOwnItems();
  }
}

// --- focus and assets ---

void ItemGeneratorCore::SetFocusIndex(std::int32_t index) {
  // -1 means no focus. Other indices outside the list are ignored without a report, and setting
  // the current index again fires no event.
  if (index < -1 || index >= GetCount() || index == m_FocusIndex) return;
  const std::int32_t oldIndex = m_FocusIndex;
  IListItem* oldItem = m_FocusedItem;
  m_FocusIndex = index;
  // Null when the entry is not realized; the index is kept and Realize gives the item its focus
  // later.
  m_FocusedItem = index >= 0 ? GetRealizedItem(index) : nullptr;
  if (oldItem) oldItem->SetFocus(false);
  if (m_FocusedItem) m_FocusedItem->SetFocus(true);
  FocusChanged.Invoke(oldIndex, index);
}

IListItem* ItemGeneratorCore::GetItemForAsset(Asset* asset) {
  auto* component = dynamic_cast<Component*>(GetEntryComponent(asset));
  if (!component) return nullptr;
  const auto& byComponent = m_Entries->realized.get<ByComponent>();
  auto found = byComponent.find(component);
  return found == byComponent.end() ? nullptr : found->Item;
}

std::int32_t ItemGeneratorCore::GetIndexForAsset(Asset* asset) {
  const auto& byItem = m_Entries->realized.get<ByItem>();
  // An asset outside the realized entries gives a null item, which matches no entry and leads to
  // the throw.
  auto found = byItem.find(GetItemForAsset(asset));
  if (found == byItem.end()) {
    throw std::runtime_error("ItemGeneratorBase::GetIndexForAsset: the asset lies in no realized entry");
  }
  return found->Index;
}

// Null clears the focus, and an asset outside the host's entries leaves it unchanged. An asset
// whose entry is no longer realized makes GetIndexForAsset throw.
bool ItemGeneratorCore::SetFocusedAsset(Asset* asset) {
  if (!asset) {
    SetFocusIndex(-1);
  } else if (GetEntryComponent(asset)) {
    SetFocusIndex(GetIndexForAsset(asset));
  }
  return true;
}

void ItemGeneratorCore::ForEachRealizedItem(IRealizedItemVisitor& visitor) {
  // A snapshot, so the visitor may realize or hand back entries without invalidating the walk;
  // entries it adds are not visited in this pass.
  std::vector<std::pair<std::int32_t, IListItem*>> visits;
  for (const RealizedEntry& entry : m_Entries->realized.get<InIndexOrder>())
    visits.emplace_back(entry.Index, entry.Item);
  for (auto [index, item] : visits) visitor.Visit(index, item);
}

void ItemGeneratorCore::ForEachRealizedItemReverse(IRealizedItemVisitor& visitor) {
  std::vector<std::pair<std::int32_t, IListItem*>> visits;
  const auto& ordered = m_Entries->realized.get<InIndexOrder>();
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) visits.emplace_back(it->Index, it->Item);
  for (auto [index, item] : visits) visitor.Visit(index, item);
}

// --- following the collection ---

void ItemGeneratorCore::ViewItemsInserted(std::int32_t first, std::int32_t count) {
  // With a header, two items inserted at view position 3 start at list index 4, so entries 4, 5
  // and 6 become 8, 7 and 6 from the top down.
  const std::int32_t list = first + HeaderOffset();
  auto& ordered = m_Entries->realized.get<InIndexOrder>();
  // Downwards, so that the indices stay unique while they move.
  for (auto it = ordered.end(); it != ordered.begin();) {
    --it;
    if (it->Index < list) break;
    ordered.modify(it, [count](RealizedEntry& entry) { entry.Index += count; });
  }
  // Built afresh because set elements cannot be changed in place; queued indices must follow their
  // entries or the wrong ones would be recycled.
  boost::container::flat_set<std::uint32_t> queue;
  for (std::uint32_t index : m_Entries->queue) {
    queue.insert(static_cast<std::int32_t>(index) >= list ? index + static_cast<std::uint32_t>(count) : index);
  }
  m_Entries->queue.swap(queue);
  ItemsInserted.Invoke(list, count);
  // The focus stays with its entry rather than its position. Entries were renumbered first, so
  // SetFocusIndex finds the same item at the new index.
  if (m_FocusIndex >= list) SetFocusIndex(m_FocusIndex + count);
}

// Recycles the half-open range [first, end) without queueing. Callers derive it from view
// positions, so each entry is data, and the kind is passed outright because KindOf would judge by
// a count that may have changed.
void ItemGeneratorCore::RecycleRangeNow(std::int32_t first, std::int32_t end) {
  auto& ordered = m_Entries->realized.get<InIndexOrder>();
  auto from = ordered.lower_bound(first);
  auto to = ordered.lower_bound(end);
  std::vector<RealizedEntry> gone(from, to);
  ordered.erase(from, to);
  for (const RealizedEntry& entry : gone) RecycleEntry(entry.Item, entry.Component, EntryKind::Data);
}

void ItemGeneratorCore::ViewItemsRemoved(std::int32_t first, std::int32_t count) {
  const std::int32_t list = first + HeaderOffset();
  const std::int32_t end = list + count;
  // Must precede the renumbering, since entries moving down take over these indices.
  RecycleRangeNow(list, end);
  auto& ordered = m_Entries->realized.get<InIndexOrder>();
  // Upwards: the removed range is free, so the indices stay unique.
  for (auto it = ordered.lower_bound(end); it != ordered.end(); ++it) {
    // With a header, removing two items at view position 1 clears list indices 2 and 3, and entry
    // 4 becomes 2.
    ordered.modify(it, [count](RealizedEntry& entry) { entry.Index -= count; });
  }
  boost::container::flat_set<std::uint32_t> queue;
  for (std::uint32_t index : m_Entries->queue) {
    const auto signedIndex = static_cast<std::int32_t>(index);
    // Indices inside the removed range match neither test and drop out, as their entries are
    // already recycled.
    if (signedIndex < list) queue.insert(index);
    if (signedIndex >= end) queue.insert(index - static_cast<std::uint32_t>(count));
  }
  m_Entries->queue.swap(queue);
  ItemsRemoved.Invoke(list, count);
  if (m_FocusIndex < list) return;
  if (m_FocusIndex < end) {
    SetFocusIndex(list < GetCount() ? list : -1);
  } else {
    // The focused entry lay beyond the removed range, so its index drops by `count` along with it.
    SetFocusIndex(m_FocusIndex - count);
  }
}

// A changed entry is not updated in place: it is recycled here and built from the new data when
// the host next realizes it.
void ItemGeneratorCore::ViewItemsChanged(std::int32_t first, std::int32_t count) {
  const std::int32_t list = first + HeaderOffset();
  RecycleRangeNow(list, list + count);
  auto& queue = m_Entries->queue;
  // The range was just recycled, so a leftover queued index would later recycle the entry that
  // replaces it.
  queue.erase(queue.lower_bound(static_cast<std::uint32_t>(list)),
              queue.lower_bound(static_cast<std::uint32_t>(list + count)));
  ItemsChanged.Invoke(list, count);
}

// Moves are not followed: entries and the queue stay where they are.
void ItemGeneratorCore::ViewItemMoved(std::int32_t from, std::int32_t to, std::int32_t extra) {
  // Each move is reported as an assertion failure, after which the event is still passed on in
  // list indices.
  Check(false, "false", 1899);
  ItemMoved.Invoke(from + HeaderOffset(), to + HeaderOffset(), extra);
}

void ItemGeneratorCore::ViewReset() {
  // Everything is released before listeners hear of the reset, so whatever they realize in
  // response starts from an empty list.
  RecycleAll();
  CollectionReset.Invoke();
}

}  // namespace molvo
