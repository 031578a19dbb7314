// The list side of a generator test: a container component, a dispatcher of
// its own (run by hand) and counts of what the generator did to the host.
#pragma once

#include "foundation/collections/collection.h"
#include "foundation/dispatch/dispatcher.h"
#include "molvo/asset.h"
#include "molvo/list.h"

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

}  // namespace molvo_test
