// The list side of a generator test: a container component, a dispatcher of
// its own (run by hand) and counts of what the generator did to the host;
// FireDueTimers runs the thread timers that are due, as the UI loop would.
#pragma once

#include "foundation/collections/collection.h"
#include "foundation/dispatch/dispatcher.h"
#include "molvo/asset.h"
#include "molvo/list.h"
#include "platform/windows/queue.h"

namespace molvo_test {

struct FakeHost : molvo::IListHost {
  molvo::Component container{u"items"};
  Dispatcher dispatcher;
  int attached = 0;
  int nullComponents = 0;  // null components handed over (entries without item)
  int feedsDestroyed = 0;

  void AddItemComponent(molvo::Component* component) override {
    if (!component) {
      ++nullComponents;
      return;
    }
    container.AttachChild(component, true);
    ++attached;
  }
  void RemoveItemComponent(molvo::Component* component) override {
    container.DetachChild(component);
    --attached;
  }
  molvo::Component* GetItemContainer() override { return &container; }
  Dispatcher* GetDispatcher() override { return &dispatcher; }
  void FeedDestroyed(ICollectionNotify*) override { ++feedsDestroyed; }
};

// Fires this thread's due timers (a recycle step waiting for quiet is then posted).
inline void FireDueTimers() {
  win::MSG message;
  while (win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&message);
}

}  // namespace molvo_test
