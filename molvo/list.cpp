/*
 * Keeps a list's rows in step with a generator it borrows, either a feed or a sequence, since
 * hosting a new one drops the other. Change reports only adjust the map of shown indices or raise
 * a flag, then ask for a render; realizing and laying out entries waits for the next update. The
 * feed path assumes equal row heights, while the sequence path moves the generator's window of
 * entries and measures each one. A generator is initialized before its signals are connected and
 * disconnected before it is uninitialized.
 */
#include "molvo/list.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/dispatch/dispatcher.h"
#include "molvo/movie.h"
#include "molvo/script_face.h"
#include "molvo/sequential_feed.h"

namespace molvo {

namespace {

constexpr std::int32_t ToRaw(std::int32_t whole) { return whole * kFixedOne; }

}  // namespace

Asset* EntryComponentOf(IListHost* host, Asset* asset) {
  if (!host) return nullptr;
  const Asset* container = host->GetItemContainer();
  for (Asset* walk = asset; walk; walk = walk->GetParent()) {
    if (walk->GetParent() == container) return walk;
  }
  return nullptr;
}

List::~List() {
  DropFeed();
  DropSequence();
}

void List::SetFeed(IListFeed* feed) {
  if (feed_ == feed) return;
  DropFeed();
  DropSequence();
  feed_ = feed;
  if (feed_) {
    Movie* movie = GetMovie();
    feed_->Initialize(this, movie, movie ? movie->GetLibraryManager() : nullptr);
    FollowFeed(true);
  }
  RequestRender();
}

void List::SetSequence(ISequentialItemGenerator* sequence) {
  if (sequence_ == sequence) return;
  DropFeed();
  DropSequence();
  sequence_ = sequence;
  if (sequence_) {
    Movie* movie = GetMovie();
    sequence_->Initialize(this, movie, movie ? movie->GetLibraryManager() : nullptr);
    FollowSequence(true);
    sequenceTarget_ = -1;
  }
  RequestRender();
}

void List::DropFeed() {
  if (!feed_) return;
  // Disconnected first, so that nothing the feed reports while it recycles and shuts down changes
  // the map during the loop.
  FollowFeed(false);
  for (auto& [index, item] : shown_) feed_->QueueRecycle(index);
  shown_.clear();
  // The member is null before Uninitialize runs, so a call back into the list from there finds no
  // feed.
  std::exchange(feed_, nullptr)->Uninitialize();
}

void List::DropSequence() {
  if (!sequence_) return;
  FollowSequence(false);
  std::exchange(sequence_, nullptr)->Uninitialize();
}

// Whatever changed, the next update moves the head to the first visible item again.
void List::SequenceChanged() {
  // With an unchanged target UpdateSequence would skip the head move; the flag forces it.
  sequenceChanged_ = true;
  RequestRender();
}

void List::FollowSequence(bool connect) {
  if (connect) {
    sequence_->ItemsInserted.ConnectMember(this, &List::SequenceEntriesMoved);
    sequence_->ItemsRemoved.ConnectMember(this, &List::SequenceEntriesMoved);
    sequence_->ItemsChanged.ConnectMember(this, &List::SequenceEntriesMoved);
    sequence_->CollectionReset.ConnectMember(this, &List::SequenceChanged);
  } else {
    sequence_->ItemsInserted.DisconnectMember(this, &List::SequenceEntriesMoved);
    sequence_->ItemsRemoved.DisconnectMember(this, &List::SequenceEntriesMoved);
    sequence_->ItemsChanged.DisconnectMember(this, &List::SequenceEntriesMoved);
    sequence_->CollectionReset.DisconnectMember(this, &List::SequenceChanged);
  }
}

void List::FollowFeed(bool connect) {
  if (connect) {
    feed_->ItemsInserted.ConnectMember(this, &List::FeedItemsInserted);
    feed_->ItemsRemoved.ConnectMember(this, &List::FeedItemsRemoved);
    feed_->ItemsChanged.ConnectMember(this, &List::FeedItemsChanged);
    feed_->CollectionReset.ConnectMember(this, &List::FeedReset);
  } else {
    feed_->ItemsInserted.DisconnectMember(this, &List::FeedItemsInserted);
    feed_->ItemsRemoved.DisconnectMember(this, &List::FeedItemsRemoved);
    feed_->ItemsChanged.DisconnectMember(this, &List::FeedItemsChanged);
    feed_->CollectionReset.DisconnectMember(this, &List::FeedReset);
  }
}

// The feed moved its entries from `first` on by `count`: so do the list's.
void List::FeedItemsInserted(std::int32_t first, std::int32_t count) {
  std::map<std::int32_t, IListItem*> moved;
  // Shifted keys go into a fresh map because they could collide in place: with 2 entries inserted
  // at 3, index 3 becomes 5, which may still be taken.
  for (auto& [index, item] : shown_) moved.emplace(index >= first ? index + count : index, item);
  shown_.swap(moved);
  RequestRender();
}

// The feed recycled the removed entries itself; those behind them move up.
void List::FeedItemsRemoved(std::int32_t first, std::int32_t count) {
  std::map<std::int32_t, IListItem*> kept;
  for (auto& [index, item] : shown_) {
    // Removing 3 entries at 2 keeps index 1, drops 2 to 4 and turns 5 into 2.
    if (index < first) kept.emplace(index, item);
    if (index >= first + count) kept.emplace(index - count, item);
  }
  shown_.swap(kept);
  RequestRender();
}

// The feed recycled the changed entries; the next update realizes them anew.
void List::FeedItemsChanged(std::int32_t first, std::int32_t count) {
  shown_.erase(shown_.lower_bound(first), shown_.lower_bound(first + count));
  RequestRender();
}

void List::FeedReset() {
  shown_.clear();
  RequestRender();
}

// The host is handed a null component for an entry that got no item.
void List::AddItemComponent(Component* component) {
  if (component && component->GetParent() != this) AttachChild(component, true);
}

void List::RemoveItemComponent(Component* component) { DetachChild(component); }

Dispatcher* List::GetDispatcher() { return Dispatcher::Find(); }

void List::FeedDestroyed(ICollectionNotify* feed) {
  if (feed_ && feed == feed_) {
    feed_ = nullptr;
    shown_.clear();
  }
  if (sequence_ && feed == sequence_) sequence_ = nullptr;
}

void List::Update() {
  if (feed_) UpdateFeed();
  if (sequence_) UpdateSequence();
}

void List::UpdateFeed() {
  const std::int32_t count = feed_->GetCount();
  // Rounded up so that a partly visible row counts: height 100 with rows of 40 gives (100 + 39) /
  // 40 = 3. SetItemHeight keeps the divisor above 0.
  const std::int32_t fitting = (GetHeight() + itemHeight_ - 1) / itemHeight_;
  const std::int32_t first = firstVisible_;
  // When the first index is at or past the count, the range is empty: everything shown is recycled
  // and nothing is realized.
  const std::int32_t end = std::min(count, first + fitting);
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->first < first || it->first >= end) {
      feed_->QueueRecycle(it->first);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  for (std::int32_t index = first; index < end; ++index) {
    IListItem* item = feed_->Realize(index, nullptr);
    if (!item) continue;
    shown_[index] = item;
    if (Component* component = item->GetComponent()) {
      component->SetPosition(0, (index - first) * itemHeight_);
      // A width of 0 counts as not sized yet; a component with a width of its own keeps its size.
      if (component->GetWidth() == 0) component->SetSize(GetWidth(), itemHeight_);
    }
  }
}

void List::UpdateSequence() {
  const std::int32_t count = sequence_->GetCount();
  // Leaves before the target could become -1, and keeps the change flag as it is for the first
  // update that finds entries.
  if (count == 0) return;
  const std::int32_t target = std::min(firstVisible_, count - 1);
  const std::int32_t screen = GetHeight() / itemHeight_ + 1;
  // Near jumps walk the window entry by entry, far ones start it anew. With height 100 and rows of
  // 40, screen is 3: from head item 10, target 13 is walked to and 14 restarts. The count is
  // tested first because an empty window has no head to ask.
  if (sequence_->GetEntryCount() == 0 ||
      std::abs(sequence_->GetDataIndex(sequence_->GetHeadIndex()) - target) > screen) {
    if (sequence_->StartAt(target) < 0) return;
    // A fresh window still needs MoveSequenceHeadTo to look for a header above its first item,
    // even when the target is the same.
    sequenceChanged_ = true;
  }
  if (sequenceChanged_ || target != sequenceTarget_) MoveSequenceHeadTo(target);
  sequenceTarget_ = target;
  sequenceChanged_ = false;
  FitSequenceTail();

  // Entries outside the window stay attached until they are recycled: hidden.
  for (Asset* child : GetChildren()) {
    if (auto* component = dynamic_cast<Component*>(child)) component->SetVisible(false);
  }
  std::int32_t y = 0;
  for (std::uint32_t position = sequence_->GetHeadIndex(); position <= sequence_->GetTailIndex(); ++position) {
    const std::int32_t height = EntryHeight(position);
    IListItem* item = sequence_->GetEntryItem(position);
    Component* component = item ? item->GetComponent() : nullptr;
    if (component) {
      component->SetPosition(0, y);
      if (component->GetWidth() == 0) component->SetSize(GetWidth(), height);
      component->SetVisible(true);
    }
    // An entry without a component still takes up its height, so those below stay in place.
    y += height;
  }
}

// Drops head entries until the head reaches the target, or adds them until it is no longer past
// it; a step the generator refuses ends either loop. The head's data index is read again after
// each step because the step changes it.
void List::MoveSequenceHeadTo(std::int32_t target) {
  const auto headIndex = [this] { return sequence_->GetDataIndex(sequence_->GetHeadIndex()); };
  while (headIndex() < target) {
    // A window of one entry grows at the tail before it gives up its head.
    if (!sequence_->ShrinkHead() && !(sequence_->ExtendTail() && sequence_->ShrinkHead())) break;
  }
  while (headIndex() > target && sequence_->ExtendHead()) {
  }
  // An item that starts its group shows under its header.
  if (!sequence_->IsHeader(sequence_->GetHeadIndex()) && sequence_->ExtendHead()) {
    // The entry above was taken in on trial and is given back unless it is a header for the target
    // itself.
    if (!sequence_->IsHeader(sequence_->GetHeadIndex()) || headIndex() != target) sequence_->ShrinkHead();
  }
}

void List::FitSequenceTail() {
  std::int32_t filled = 0;
  for (std::uint32_t position = sequence_->GetHeadIndex(); position <= sequence_->GetTailIndex(); ++position) {
    filled += EntryHeight(position);
  }
  while (filled < GetHeight() && sequence_->ExtendTail()) filled += EntryHeight(sequence_->GetTailIndex());
  // The tail goes only while the rest still covers the height: at height 100, five entries of 40
  // fill 200, shrink to 160 and 120, and stop because 80 would leave a gap. The head entry stays
  // in any case.
  while (sequence_->GetTailIndex() > sequence_->GetHeadIndex() &&
         filled - EntryHeight(sequence_->GetTailIndex()) >= GetHeight()) {
    filled -= EntryHeight(sequence_->GetTailIndex());
    sequence_->ShrinkTail();
  }
}

// The entry's height: one item height proposed, the list's size passed on.
std::int32_t List::EntryHeight(std::uint32_t position) {
  const Vector3F list{ToRaw(GetWidth()), ToRaw(GetHeight()), 0};
  const Vector3F proposed{ToRaw(GetWidth()), ToRaw(itemHeight_), 0};
  const Vector3F size = sequence_->GetEntrySize(position, list, Vector3F{}, proposed);
  // At least 1, so that each entry the tail gains brings the filled height closer to the list's,
  // even one measured as 0.
  return std::max(1, size.y / kFixedOne);
}

calvane::SwigScriptObject List::GetScriptObject() { return ScriptFace(EngineClass::List); }

}  // namespace molvo
