/*
 * Keeps a run of list entries, group headers and data items in display order, and makes their
 * items on demand. StartAt seeds the run with one entry, and the Extend and Shrink methods move
 * the ends of a window, m_HeadIndex to m_TailIndex, both positions inside the sequence.
 * GetOrCreateItem fills an entry from a pool or with a new item. Entries that leave the window are
 * marked RecyclePending and removed from the ends, at once or in a later step. Collection signals
 * update or clear the run before they are passed on to this generator's own listeners.
 */
#include "molvo/include/ListSequentialGenerator.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>

namespace molvo {

namespace {

// Misuse is reported at these lines of the templates' header.
constexpr GeneratorCheckLines kCheckLines{
    .boundTwice = 84, .noHost = 91, .noPlatform = 92, .noLibrary = 93, .notBound = 106, .hintUnbalanced = 693};

}  // namespace

// One entry of the sequence: a group header or a data item. Item and
// Component are the keys of the lookups and change through `modify`; the
// other fields change in place.
struct SequentialGeneratorCore::SequenceEntry {
  mutable std::int32_t Index = 0;  // the data item's; a header's is its group's first item
  IListItem* Item = nullptr;
  molvo::Component* Component = nullptr;  // the part the host attaches
  mutable bool IsHeader = false;
  // Size holds an answer from GetEntrySize only while this is set.
  mutable bool SizeValid = false;
  mutable Vector3F Size;
  // Set when the window shrinks past the entry and cleared when it grows back over it. Until the
  // entry is removed it keeps its item, so scrolling back costs no new one.
  mutable bool RecyclePending = false;

  bool HasItem() const { return Item != nullptr; }
};

namespace mi = boost::multi_index;

// The random access index holds the display order, so a position is a plain offset. The hashed
// keys are not unique because entries without an item all hold null.
struct SequentialGeneratorCore::Entries {
  struct ByItem {};
  struct ByComponent {};
  using Container = mi::multi_index_container<
      SequenceEntry,
      mi::indexed_by<
          mi::random_access<>,
          mi::hashed_non_unique<mi::tag<ByItem>, mi::member<SequenceEntry, IListItem*, &SequenceEntry::Item>>,
          mi::hashed_non_unique<mi::tag<ByComponent>,
                                mi::member<SequenceEntry, molvo::Component*, &SequenceEntry::Component>>>>;

  Container sequence;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(sequence.size()); }
  const SequenceEntry& At(std::uint32_t position) const { return sequence[position]; }
  const SequenceEntry& Front() const { return sequence.front(); }
  const SequenceEntry& Back() const { return sequence.back(); }
  // The new entry has no item yet. Entries from `position` on move up by one, and the caller must
  // correct the head, tail and focus positions itself.
  void Insert(std::uint32_t position, std::int32_t index, bool isHeader) {
    SequenceEntry entry;
    entry.Index = index;
    entry.IsHeader = isHeader;
    sequence.insert(sequence.begin() + position, entry);
  }
  void SetItem(std::uint32_t position, IListItem* item) {
    // Both keys change inside `modify` so that the container rehashes the entry; written in place
    // they would leave the lookups stale.
    sequence.modify(sequence.begin() + position, [item](SequenceEntry& entry) {
      entry.Item = item;
      entry.Component = item ? item->GetComponent() : nullptr;
    });
  }
  // The entry taken out.
  SequenceEntry Erase(std::uint32_t position) {
    // Copied first, because erasing destroys the element and the caller still needs its item to
    // release it.
    SequenceEntry entry = sequence[position];
    sequence.erase(sequence.begin() + position);
    return entry;
  }
  // -1 when no entry holds the component.
  std::int32_t PositionOf(Component* component) const {
    // Entries without an item have a null component as their key, so a lookup of null would match
    // one of them.
    if (!component) return -1;
    const auto& byComponent = sequence.get<ByComponent>();
    auto found = byComponent.find(component);
    if (found == byComponent.end()) return -1;
    // Turns the hash iterator into one of the ordered index, whose distance from the start is the
    // position.
    return static_cast<std::int32_t>(sequence.project<0>(found) - sequence.begin());
  }
};

SequentialGeneratorCore::SequentialGeneratorCore(bool reportsAssertions)
    : HostedGenerator(reportsAssertions, kHeaderPath, kCheckLines), m_RealizedItems(std::make_unique<Entries>()) {}

// A generator deleted while it still feeds its host (its script object was
// collected first) detaches and deletes its entries without firing events
// and lets the host forget it, so the host never calls a deleted feed.
SequentialGeneratorCore::~SequentialGeneratorCore() {
  Check(m_RealizedItems->sequence.empty(), "m_RealizedItems.empty()", 72);
  Check(m_Items.Empty(), "m_RecycledItems.empty()", 73);
  Check(m_Headers.Empty(), "m_RecycledHeaders.empty()", 74);
  // The posted step calls back into this object, so it must be cancelled before the members go.
  m_Link.CancelStep();
  IListHost* host = GetHost();
  for (const SequenceEntry& entry : m_RealizedItems->sequence) {
    if (host && entry.Component) host->RemoveItemComponent(entry.Component);
    delete entry.Item;
  }
  if (host) host->FeedDestroyed(this);
}

void SequentialGeneratorCore::FollowCollection(ICollectionNotify* collection) {
  // Disconnects from the old collection before connecting to the new one. A null collection only
  // disconnects, and the sequence is left as it is either way.
  if (m_Notifier) {
    m_Notifier->ItemsInserted.DisconnectMember(this, &SequentialGeneratorCore::CollectionItemsInserted);
    m_Notifier->ItemsRemoved.DisconnectMember(this, &SequentialGeneratorCore::CollectionItemsRemoved);
    m_Notifier->ItemsChanged.DisconnectMember(this, &SequentialGeneratorCore::CollectionItemsChanged);
    m_Notifier->ItemMoved.DisconnectMember(this, &SequentialGeneratorCore::CollectionItemMoved);
    m_Notifier->CollectionReset.DisconnectMember(this, &SequentialGeneratorCore::CollectionWasReset);
  }
  m_Notifier = collection;
  if (m_Notifier) {
    m_Notifier->ItemsInserted.ConnectMember(this, &SequentialGeneratorCore::CollectionItemsInserted);
    m_Notifier->ItemsRemoved.ConnectMember(this, &SequentialGeneratorCore::CollectionItemsRemoved);
    m_Notifier->ItemsChanged.ConnectMember(this, &SequentialGeneratorCore::CollectionItemsChanged);
    m_Notifier->ItemMoved.ConnectMember(this, &SequentialGeneratorCore::CollectionItemMoved);
    m_Notifier->CollectionReset.ConnectMember(this, &SequentialGeneratorCore::CollectionWasReset);
  }
}

// Without a collection the count is 0, so StartAt refuses any index.
std::int32_t SequentialGeneratorCore::GetCount() const { return m_Notifier ? m_Notifier->GetCount() : 0; }

// --- settings ---

void SequentialGeneratorCore::SetReuseRecycledItems(bool reuse) {
  m_Items.SetReuse(reuse);
  // Items already pooled would not be wanted again, so they are destroyed at once; the flag false
  // selects the item pool, true the header pool.
  if (!reuse) DestroyPool(false);
}

void SequentialGeneratorCore::SetReuseRecycledHeaders(bool reuse) {
  m_Headers.SetReuse(reuse);
  if (!reuse) DestroyPool(true);
}

void SequentialGeneratorCore::DestroyPool(bool headers) {
  for (IListItem* item : PoolOf(headers).TakeAll()) headers ? DestroyHeader(item) : DestroyItem(item);
}

// --- initialisation ---

// A second host takes over: the first one's entries are detached first.
void SequentialGeneratorCore::Initialize(IListHost* host, Movie* platform, LibraryManager* library) {
  // CheckUnbound returns false when a host is already bound.
  if (!m_Link.CheckUnbound()) Uninitialize();
  m_Link.Bind(host, platform, library);
}

void SequentialGeneratorCore::Uninitialize() {
  m_Link.CheckBound();
  // Unbind comes last because Clear still needs the host to detach the components of the entries.
  m_Link.CancelStep();
  Clear();
  m_Link.Unbind();
}

// --- the sequence ---

bool SequentialGeneratorCore::CanMakeHeaders() {
  // Stays false when no handler answers, so headers need a handler that both handles the event and
  // allows them.
  bool handled = false;
  const bool allowed = ExtendCanCreateHeaders.Invoke(HandledOut(handled));
  return handled && allowed;
}

// Index 0 starts a group without asking IsNewGroupAt, as it has no item in front to compare with.
bool SequentialGeneratorCore::GroupStartsAt(std::int32_t index) {
  return CanCreateHeaders() && (index == 0 || IsNewGroupAt(index));
}

std::uint32_t SequentialGeneratorCore::GetEntryCount() const { return m_RealizedItems->Size(); }

bool SequentialGeneratorCore::HasPosition(std::uint32_t position) const { return position < m_RealizedItems->Size(); }

// Returns 0 for an empty sequence as well as for one entry, so callers that must tell them apart
// check for emptiness.
std::uint32_t SequentialGeneratorCore::LastPosition() const {
  return m_RealizedItems->sequence.empty() ? 0 : m_RealizedItems->Size() - 1;
}

std::int32_t SequentialGeneratorCore::GetDataIndex(std::uint32_t position) const {
  return HasPosition(position) ? m_RealizedItems->At(position).Index : -1;
}

bool SequentialGeneratorCore::IsHeader(std::uint32_t position) const {
  return HasPosition(position) && m_RealizedItems->At(position).IsHeader;
}

std::int32_t SequentialGeneratorCore::StartAt(std::int32_t index) {
  // The casts let one comparison catch both ends: -1 becomes 4294967295 and fails like any index
  // that is too large.
  if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(GetCount())) {
    Check(false, "Index >= 0 && Index < GetCount()", 165);
    return -1;
  }
  // The old run is dropped whole, so the new entry is at position 0 and the window covers just
  // that entry.
  Clear();
  const bool header = GroupStartsAt(index);
  m_RealizedItems->Insert(0, index, header);
  m_HeadIndex = 0;
  m_TailIndex = 0;
  return 0;
}

bool SequentialGeneratorCore::HasEntriesBefore() {
  if (m_RealizedItems->sequence.empty()) return false;
  const SequenceEntry& head = m_RealizedItems->At(m_HeadIndex);
  // At index 0 only a header can still come in front, and only when the head is a data item and
  // headers are on.
  if (head.Index != 0) return true;
  return !head.IsHeader && CanCreateHeaders();
}

bool SequentialGeneratorCore::HasEntriesAfter() {
  if (m_RealizedItems->sequence.empty()) return false;
  const SequenceEntry& tail = m_RealizedItems->At(m_TailIndex);
  // A header for the last data item still has that item to come behind it.
  return tail.Index != GetCount() - 1 || tail.IsHeader;
}

// Grows the window by one entry at the front, and returns false at the start of the list. The
// sequence must have been seeded by StartAt.
bool SequentialGeneratorCore::ExtendHead() {
  Entries& entries = *m_RealizedItems;
  if (entries.sequence.empty()) {
    Check(false, "m_RealizedItems.size() != 0", 224);
    return false;
  }
  if (m_HeadIndex > 0) {
    // Takes back an entry that was waiting to be recycled, with its item and size. With the head
    // at 2, entry 1 rejoins the window and nothing is inserted.
    entries.At(--m_HeadIndex).RecyclePending = false;
    return true;
  }
  const SequenceEntry& first = entries.Front();
  const std::int32_t index = first.Index;
  const bool firstIsHeader = first.IsHeader;
  if (index == 0 && (firstIsHeader || !CanCreateHeaders())) return false;
  // A header shares the index of its group's first item. In front of item 5 comes header 5 if 5
  // starts a group, otherwise item 4; in front of header 5 comes item 4.
  if (!firstIsHeader && GroupStartsAt(index)) {
    entries.Insert(0, index, true);
  } else {
    entries.Insert(0, index - 1, false);
  }
  // The insertion moved the old entries up by one. The head stays at 0 to take in the new entry,
  // while a tail at 3 becomes 4; the focus moves in the same way.
  ++m_TailIndex;
  if (m_FocusIndex >= 0) ++m_FocusIndex;
  return true;
}

// Mirror of ExtendHead at the back. Nothing in front of the new entry moves, so only the tail
// changes.
bool SequentialGeneratorCore::ExtendTail() {
  Entries& entries = *m_RealizedItems;
  if (entries.sequence.empty()) {
    Check(false, "m_RealizedItems.size() != 0", 287);
    return false;
  }
  if (m_TailIndex < LastPosition()) {
    // Reuses an entry still waiting behind the window before a new one is made.
    entries.At(++m_TailIndex).RecyclePending = false;
    return true;
  }
  const std::int32_t index = entries.Back().Index;
  const bool lastIsHeader = entries.Back().IsHeader;
  if (index >= GetCount()) {
    Check(false, "CurrentTail.Index < GetCount()", 299);
    return false;
  }
  const bool headers = CanCreateHeaders();
  // Ends at the last data item. A header left at the back after headers were switched off also
  // stops the growth.
  if ((index == GetCount() - 1 && !lastIsHeader) || (lastIsHeader && !headers)) return false;
  if (headers && lastIsHeader) {
    entries.Insert(entries.Size(), index, false);
  } else {
    // After item 4, if 5 starts a group, this call adds header 5 and the next call adds item 5.
    const bool startsGroup = headers && IsNewGroupAt(index + 1);
    entries.Insert(entries.Size(), index + 1, startsGroup);
  }
  ++m_TailIndex;
  return true;
}

bool SequentialGeneratorCore::ShrinkHead() {
  // At least one entry stays in the window, since both extending methods need an entry to grow
  // from.
  if (m_RealizedItems->Size() < 2 || m_HeadIndex >= m_TailIndex) return false;
  // The entry is only marked and the window moves past it. Its removal is left to ScheduleRecycle,
  // which may do it before this call returns.
  m_RealizedItems->At(m_HeadIndex++).RecyclePending = true;
  m_Link.NoteHandBack();
  ScheduleRecycle();
  return true;
}

bool SequentialGeneratorCore::ShrinkTail() {
  if (m_RealizedItems->Size() < 2 || m_TailIndex <= m_HeadIndex) return false;
  m_RealizedItems->At(m_TailIndex--).RecyclePending = true;
  m_Link.NoteHandBack();
  ScheduleRecycle();
  return true;
}

// --- realizing and releasing ---

IListItem* SequentialGeneratorCore::GetOrCreateItem(std::uint32_t position) {
  if (!HasPosition(position)) return nullptr;
  const SequenceEntry& entry = m_RealizedItems->At(position);
  if (entry.HasItem()) return entry.Item;
  // Copied because creating the item may change the sequence and leave `entry` dangling.
  const bool header = entry.IsHeader;
  void* data = GetDataItem(entry.Index);
  IListItem* item = TakeOrCreate(data, header);
  // A creation hook that changed the sequence leaves nothing to fill.
  if (!HasPosition(position) || m_RealizedItems->At(position).HasItem()) {
    header ? DestroyHeader(item) : DestroyItem(item);
    // The item just made is given up in favour of whatever the position holds now, or null when
    // the position is gone.
    return HasPosition(position) ? m_RealizedItems->At(position).Item : nullptr;
  }
  // The entry holds its item before anyone hears of it: a handler of the
  // created event may change the sequence.
  m_RealizedItems->SetItem(position, item);
  // The focus may have been set on this position before it had an item, so the new item receives
  // it here.
  if (item && static_cast<std::int32_t>(position) == m_FocusIndex) {
    m_FocusedItem = item;
    item->SetFocus(true);
  }
  if (GetHost()) GetHost()->AddItemComponent(item ? item->GetComponent() : nullptr);
  // Fired for pooled items as well as new ones, so handlers get the data a reused item must now
  // show.
  FireCreated(data, item, header);
  return item;
}

IListItem* SequentialGeneratorCore::TakeOrCreate(void* data, bool header) {
  if (IListItem* item = PoolOf(header).Take()) return item;
  return CreateItemFor(data, header);
}

void SequentialGeneratorCore::ReleaseEntryItem(const SequenceEntry& entry) {
  if (entry.HasItem()) ReleaseItem(entry.Item, entry.IsHeader);
}

// The destroyed event comes first, while the item is still focused and attached to the host. Focus
// is cleared before pooling so that a reused item does not come back focused.
void SequentialGeneratorCore::ReleaseItem(IListItem* item, bool header) {
  if (!item) return;
  header ? OnHeaderDestroyed(item) : OnItemDestroyed(item);
  if (item == m_FocusedItem) DropFocusedItem();
  if (GetHost()) GetHost()->RemoveItemComponent(item->GetComponent());
  if (ItemPool& pool = PoolOf(header); pool.Reuses()) {
    pool.Put(item);
  } else {
    header ? DestroyHeader(item) : DestroyItem(item);
  }
}

// Takes the entry out first: the destroyed events may change the sequence.
void SequentialGeneratorCore::EraseEntry(std::uint32_t position) { ReleaseEntryItem(m_RealizedItems->Erase(position)); }

void SequentialGeneratorCore::DropFocusedItem() {
  // Leaves m_FocusIndex alone. A position can keep the focus without an item, and GetOrCreateItem
  // focuses the item once it is made.
  if (!m_FocusedItem) return;
  m_FocusedItem->SetFocus(false);
  m_FocusedItem = nullptr;
}

bool SequentialGeneratorCore::RemoveHeadEntry() {
  // Only an entry in front of the window may go, so a head at 0 refuses.
  if (m_RealizedItems->Size() < 2 || m_HeadIndex == 0 || m_TailIndex == 0) return false;
  // All positions drop by one before the erase, because the destroyed event may already read or
  // change the sequence. A focus at 3 becomes 2, and a focus at 0 is lost with its entry.
  --m_HeadIndex;
  --m_TailIndex;
  if (m_FocusIndex >= 0 && --m_FocusIndex < 0) {
    m_FocusIndex = -1;
    DropFocusedItem();
  }
  EraseEntry(0);
  return true;
}

bool SequentialGeneratorCore::RemoveTailEntry() {
  // A tail on the last position means that nothing waits behind the window. Otherwise head and
  // tail stay valid, as both lie in front of the erased entry.
  if (m_RealizedItems->Size() < 2 || m_TailIndex == LastPosition()) return false;
  const std::uint32_t last = LastPosition();
  if (m_FocusIndex >= static_cast<std::int32_t>(last)) {
    m_FocusIndex = -1;
    DropFocusedItem();
  }
  EraseEntry(last);
  return true;
}

void SequentialGeneratorCore::SetFocusIndex(std::int32_t position) {
  // -1 clears the focus; other values outside the sequence, and the present position, change
  // nothing.
  if (position < -1 || position >= static_cast<std::int32_t>(m_RealizedItems->Size()) || position == m_FocusIndex) {
    return;
  }
  DropFocusedItem();
  // Set before the item is requested, so GetOrCreateItem may focus a new item itself. The test
  // below then avoids a second SetFocus and ignores a focus that a handler moved meanwhile.
  m_FocusIndex = position;
  if (position == -1) return;
  if (IListItem* item = GetOrCreateItem(static_cast<std::uint32_t>(position));
      item && position == m_FocusIndex && item != m_FocusedItem) {
    m_FocusedItem = item;
    item->SetFocus(true);
  }
}

void SequentialGeneratorCore::Clear() {
  Entries::Container entries;
  // Swapped out first, so handlers of the destroyed events see an empty sequence and cannot
  // disturb the loop over the old entries.
  entries.swap(m_RealizedItems->sequence);
  m_FocusIndex = -1;
  m_FocusedItem = nullptr;  // destroyed with its entry, its focus is not cleared
  m_HeadIndex = 0;
  m_TailIndex = 0;
  for (const SequenceEntry& entry : entries) {
    if (!entry.HasItem()) continue;
    entry.IsHeader ? OnHeaderDestroyed(entry.Item) : OnItemDestroyed(entry.Item);
    if (GetHost()) GetHost()->RemoveItemComponent(entry.Component);
    // Destroyed rather than pooled, even with reuse on; the pools themselves are emptied below.
    entry.IsHeader ? DestroyHeader(entry.Item) : DestroyItem(entry.Item);
  }
  DestroyPool(false);
  DestroyPool(true);
}

// --- assets, sizes ---

std::int32_t SequentialGeneratorCore::GetPositionForAsset(Asset* asset) {
  // An asset that yields no component gives null here, and PositionOf answers -1.
  return m_RealizedItems->PositionOf(dynamic_cast<Component*>(GetEntryComponent(asset)));
}

IListItem* SequentialGeneratorCore::GetItemForAsset(Asset* asset) {
  const std::int32_t position = GetPositionForAsset(asset);
  return position < 0 ? nullptr : m_RealizedItems->At(static_cast<std::uint32_t>(position)).Item;
}

bool SequentialGeneratorCore::SetFocusedAsset(Asset* asset) {
  if (!asset) {
    SetFocusIndex(-1);
  } else if (GetEntryComponent(asset)) {
    // An asset that belongs to no entry does not reach this and leaves the focus unchanged.
    SetFocusIndex(GetPositionForAsset(asset));
  }
  return true;
}

Vector3F SequentialGeneratorCore::GetEntrySize(std::uint32_t position, Vector3F a, Vector3F b, Vector3F proposed) {
  if (!HasPosition(position)) return proposed;
  // A stored size is returned whatever constraints are passed now, until InvalidateEntrySize drops
  // it.
  if (m_RealizedItems->At(position).SizeValid) return m_RealizedItems->At(position).Size;
  const bool header = m_RealizedItems->At(position).IsHeader;
  Vector3F size = proposed;
  bool handled = false;
  (header ? ExtendInternalGetHeaderSize : ExtendInternalGetItemSize)
      .Invoke(a, b, proposed, static_cast<std::int32_t>(position), SizeOut(size), HandledOut(handled));
  // A size written by a handler that did not mark the event handled is discarded. The proposed
  // size is then stored like a real answer.
  if (!handled) size = proposed;
  // A handler may have changed the sequence: keep the size only when the
  // position still holds an entry.
  if (HasPosition(position)) {
    m_RealizedItems->At(position).Size = size;
    m_RealizedItems->At(position).SizeValid = true;
  }
  return size;
}

void SequentialGeneratorCore::InvalidateEntrySize(std::uint32_t position) {
  if (!HasPosition(position)) return;
  m_RealizedItems->At(position).Size = Vector3F{};
  m_RealizedItems->At(position).SizeValid = false;
}

// --- recycling ---

void SequentialGeneratorCore::ScheduleRecycle() {
  // Immediate mode removes the entries within the call, so positions may have shifted when
  // ShrinkHead returns.
  if (GetImmediateRecycle()) {
    RecycleAllPending();
    return;
  }
  // The step recycles only once the list has been quiet for the delay.
  if (!m_Link.HintOpen()) m_Link.PostStepWhenQuiet([this] { RecycleStep(); });
}

// Removes one pending entry from the front, else from the back.
bool SequentialGeneratorCore::RemovePendingEnd() {
  const Entries& entries = *m_RealizedItems;
  if (entries.Size() < 2) return false;
  // RemoveHeadEntry can refuse, and then the back gets its turn. False means that neither end has
  // an entry to remove, which ends the loop in RecycleStep.
  if (entries.Front().RecyclePending && RemoveHeadEntry()) return true;
  return entries.Size() >= 2 && entries.Back().RecyclePending && RemoveTailEntry();
}

void SequentialGeneratorCore::RecycleStep() {
  const std::uint32_t start = GeneratorHost::Now();
  if (m_Link.QuietAt(start)) {
    const std::uint32_t half = GetRecycleThreshold() / 2;
    // Removes freely within the time slice, then goes on only while too many entries wait. With a
    // threshold of 10, half is 5: a head at 6 continues, as does size 20 with the tail at 13, but
    // a head at 5 with the tail at 15 stops. At least one removal is tried before the time is
    // looked at.
    while (RemovePendingEnd()) {
      if (GeneratorHost::WithinSlice(start)) continue;
      if (m_HeadIndex > half) continue;
      if (m_RealizedItems->sequence.empty()) break;
      if (m_RealizedItems->Size() - m_TailIndex > half) continue;
      break;
    }
  }
  const Entries& entries = *m_RealizedItems;
  // Covers both a step that came too early and one that ran out of time: what is left waits for
  // another step.
  if (entries.Size() >= 2 && (entries.Front().RecyclePending || entries.Back().RecyclePending)) ScheduleRecycle();
}

void SequentialGeneratorCore::RecycleAllPending() {
  // Nothing will be left for a posted step to do.
  m_Link.CancelStep();
  const Entries& entries = *m_RealizedItems;
  while (entries.Size() >= 2 && entries.Front().RecyclePending && RemoveHeadEntry()) {
  }
  while (entries.Size() >= 2 && entries.Back().RecyclePending && RemoveTailEntry()) {
  }
  Check(!entries.sequence.empty(), "m_RealizedItems.size() > 0", 875);
  // With both ends cleared, the window must cover the whole sequence.
  Check(m_HeadIndex == 0, "m_HeadIndex == 0", 876);
  Check(m_TailIndex == LastPosition(), "m_TailIndex == m_RealizedItems.size() - 1", 877);
}

// --- following the collection ---

void SequentialGeneratorCore::CollectionItemsInserted(std::int32_t first, std::int32_t count) {
  Entries& entries = *m_RealizedItems;
  if (!entries.sequence.empty()) {
    // Entries only need new indexes here: two items inserted at 0 turn a front index of 5 into 7.
    if (entries.Front().Index >= first) {
      // Before the sequence: it moves down, and its first header goes when
      // the new items end in the same group.
      for (const SequenceEntry& entry : entries.sequence) entry.Index += count;
      const SequenceEntry& front = entries.Front();
      // Asks only when the new items directly touch the front header, since no other insertion
      // changes what precedes it.
      if (CanCreateHeaders() && first + count == front.Index && front.IsHeader && !IsNewGroupAt(front.Index)) {
        if (m_HeadIndex > 0) --m_HeadIndex;
        if (m_TailIndex > 0) --m_TailIndex;
        EraseEntry(0);
      }
    } else if (first <= entries.Back().Index) {
      InsertInsideSequence(first, count);
    }
  }
  // Passed on last, so listeners find the sequence already matching the new indexes.
  ItemsInserted.Invoke(first, count);
}

// New items at `first`, after the first entry and not after the last.
void SequentialGeneratorCore::InsertInsideSequence(std::int32_t first, std::int32_t count) {
  Entries& entries = *m_RealizedItems;
  std::uint32_t before = 0;  // entries that stay in front of the new ones
  while (entries.At(before).Index < first) ++before;
  // Makes room in the numbering. With two items inserted at 4, old item 4 becomes 6, and the loop
  // below adds 4 and 5 in front of it.
  for (std::uint32_t position = before; position < entries.Size(); ++position) entries.At(position).Index += count;

  const bool headers = CanCreateHeaders();
  std::uint32_t at = before;
  for (std::int32_t index = first; index < first + count; ++index) {
    if (headers && IsNewGroupAt(index)) entries.Insert(at++, index, true);
    entries.Insert(at++, index, false);
  }
  // The entry behind the new ones: its group may now start or continue.
  bool joinsGroup = false;
  if (headers) {
    const std::int32_t next = first + count;
    const bool startsGroup = IsNewGroupAt(next);
    // The header behind the new items goes when its first item now continues their group.
    joinsGroup = !startsGroup && entries.At(at).IsHeader;
    if (startsGroup && !entries.At(at).IsHeader) entries.Insert(at++, next, true);
  }
  // The joined header is counted out in advance, because it is erased only at the end. Two new
  // items without headers add 2, so a tail at 5 becomes 7; with a joined header they add 1 and it
  // becomes 6.
  const std::uint32_t added = at - before - (joinsGroup ? 1 : 0);
  if (m_HeadIndex >= before) m_HeadIndex += added;
  if (m_TailIndex >= before) m_TailIndex += added;
  // New entries outside the window wait to be recycled like those around them.
  for (std::uint32_t position = before; position < at; ++position) {
    entries.At(position).RecyclePending = position < m_HeadIndex || position > m_TailIndex;
  }
  // The window already allows for this removal, so neither index moves here.
  if (joinsGroup) EraseEntry(at);
}

void SequentialGeneratorCore::CollectionItemsRemoved(std::int32_t first, std::int32_t count) {
  Entries& entries = *m_RealizedItems;
  if (!entries.sequence.empty()) {
    // Clears the waiting entries first, so that the window spans the whole sequence and the
    // erasing below need not track it.
    RecycleAllPending();
    Check(m_HeadIndex == 0, "m_HeadIndex == 0", 1328);
    Check(m_TailIndex == LastPosition(), "m_TailIndex == m_RealizedItems.size() - 1", 1329);
    const std::int32_t end = first + count;
    std::int32_t after = -1;  // the first entry behind the removed items
    for (std::uint32_t position = 0; position < entries.Size();) {
      const SequenceEntry& entry = entries.At(position);
      if (entry.Index >= first && entry.Index < end) {
        // The next entry slides into this position, so it is not advanced. Headers share their
        // item's index and go with it, even if the rest of the group stays.
        EraseEntry(position);
        continue;
      }
      if (entry.Index >= end) {
        // Removing two items at 3 turns index 6 into 4.
        entry.Index -= count;
        Check(entry.Index < GetCount(), "It->Index < GetCount()", 1363);
        if (after < 0) after = static_cast<std::int32_t>(position);
      }
      ++position;
    }
    // The entry behind the gap has a new neighbour, so its group may now start or continue there.
    // At position 0 there is no neighbour in the sequence, and ExtendHead adds a missing header
    // when it gets there.
    if (after > 0 && CanCreateHeaders()) {
      const auto position = static_cast<std::uint32_t>(after);
      const bool startsGroup = IsNewGroupAt(entries.At(position).Index);
      if (startsGroup && !entries.At(position).IsHeader) {
        entries.Insert(position, entries.At(position).Index, true);
      } else if (!startsGroup && entries.At(position).IsHeader) {
        EraseEntry(position);
      }
    }
    std::uint32_t leading = 0;
    while (leading < entries.Size() && entries.At(leading).RecyclePending) ++leading;
    std::uint32_t trailing = 0;
    while (trailing < entries.Size() && entries.At(entries.Size() - 1 - trailing).RecyclePending) ++trailing;
    // The window is counted anew from the pending marks instead of being adjusted for each erased
    // entry.
    m_HeadIndex = leading;
    // Guards the unsigned subtraction: with three entries all pending, last is 2 and trailing 3,
    // which gives 0 instead of wrapping round.
    m_TailIndex = LastPosition() >= trailing ? LastPosition() - trailing : 0;
  }
  ItemsRemoved.Invoke(first, count);
}

void SequentialGeneratorCore::CollectionItemsChanged(std::int32_t first, std::int32_t count) {
  // Drops the whole run instead of patching it, so StartAt must seed a new one before the window
  // can grow again.
  Clear();
  ItemsChanged.Invoke(first, count);
}

void SequentialGeneratorCore::CollectionItemMoved(std::int32_t from, std::int32_t to, std::int32_t extra) {
  Clear();
  ItemMoved.Invoke(from, to, extra);
}

void SequentialGeneratorCore::CollectionWasReset() {
  Clear();
  CollectionReset.Invoke();
}

}  // namespace molvo
