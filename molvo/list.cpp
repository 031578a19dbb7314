#include "molvo/list.h"

#include "foundation/dispatch/dispatcher.h"
#include "molvo/movie.h"
#include "molvo/script_face.h"

namespace molvo {

List::~List() { SetFeed(nullptr); }

void List::SetFeed(IListFeed* feed) {
  if (feed_ == feed) return;
  if (feed_) {
    FollowFeed(false);
    for (auto& [index, item] : shown_) feed_->QueueRecycle(index);
    shown_.clear();
    feed_->Uninitialize();
  }
  feed_ = feed;
  if (feed_) {
    Movie* movie = GetMovie();
    feed_->Initialize(this, movie, movie ? movie->GetLibraryManager() : nullptr);
    FollowFeed(true);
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
  for (auto& [index, item] : shown_) moved.emplace(index >= first ? index + count : index, item);
  shown_.swap(moved);
}

// The feed recycled the removed entries itself; those behind them move up.
void List::FeedItemsRemoved(std::int32_t first, std::int32_t count) {
  std::map<std::int32_t, IListItem*> kept;
  for (auto& [index, item] : shown_) {
    if (index < first) kept.emplace(index, item);
    if (index >= first + count) kept.emplace(index - count, item);
  }
  shown_.swap(kept);
}

// The feed recycled the changed entries; the next update realizes them anew.
void List::FeedItemsChanged(std::int32_t first, std::int32_t count) {
  shown_.erase(shown_.lower_bound(first), shown_.lower_bound(first + count));
}

void List::AddItemComponent(Component* component) {
  if (component && component->GetParent() != this) AttachChild(component, true);
}

void List::RemoveItemComponent(Component* component) { DetachChild(component); }

Dispatcher* List::GetDispatcher() { return Dispatcher::Find(); }

void List::FeedDestroyed(IListFeed* feed) {
  if (feed != feed_) return;
  feed_ = nullptr;
  shown_.clear();
}

void List::Update() {
  if (!feed_) return;
  const std::int32_t count = feed_->GetCount();
  const std::int32_t fitting = (GetHeight() + itemHeight_ - 1) / itemHeight_;
  const std::int32_t first = firstVisible_;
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
      if (component->GetWidth() == 0) component->SetSize(GetWidth(), itemHeight_);
    }
  }
}

calvane::SwigScriptObject List::GetScriptObject() { return {EngineType(EngineClass::List), this, false}; }

}  // namespace molvo
