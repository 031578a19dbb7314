#include "molvo/list.h"

#include "foundation/dispatch/dispatcher.h"
#include "molvo/script_face.h"

namespace molvo {

List::~List() { SetFeed(nullptr); }

void List::SetFeed(IListFeed* feed) {
  if (feed_ == feed) return;
  if (feed_) {
    for (auto& [index, item] : shown_) feed_->QueueRecycle(index);
    shown_.clear();
    feed_->Uninitialize();
  }
  feed_ = feed;
  if (feed_) feed_->Initialize(this);
}

void List::AddItemComponent(Component* component) {
  if (component && component->GetParent() != this) AttachChild(component, true);
}

void List::RemoveItemComponent(Component* component) { DetachChild(component); }

Dispatcher* List::GetDispatcher() { return Dispatcher::Find(); }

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
    IListItem* item = feed_->Realize(index);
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
