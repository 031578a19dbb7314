// Engine lists: a component that shows the entries an item generator makes.
//
// The list is the generator's host (`IListHost`): the generator attaches and
// removes the components of the entries it realizes, finds them under the
// item container, and posts its deferred work on the host's dispatcher. The
// list itself reaches its generator through `IListFeed`, the few operations a
// host needs (the item generators of molvo/include provide them). The feed
// is a collection notifier: after a change it tells the list, in list
// indices, which entries moved or went, and the list follows.
//
// At each update the list asks the feed for its count, realizes the entries
// from its first visible index that fit its height (one `itemHeight` each),
// lays them out top-down, and queues every other index it had realized for
// recycling. The list does not own its feed; the feed must outlive its
// hosting or be replaced first. UI thread only.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/collections/collection.h"
#include "molvo/asset.h"

class Dispatcher;

namespace molvo {

class IListFeed;

class IListHost {
 public:
  virtual void AddItemComponent(Component* component) = 0;
  virtual void RemoveItemComponent(Component* component) = 0;
  virtual Component* GetItemContainer() = 0;
  // The dispatcher of the UI thread (the registered main one); null when there is none.
  virtual Dispatcher* GetDispatcher() = 0;
  // `feed` is being destroyed while it still feeds this host: forget it
  // without calling it (its entries are already detached).
  virtual void FeedDestroyed(IListFeed* feed) = 0;

 protected:
  ~IListHost() = default;
};

class LibraryManager;

class IListFeed : public ICollectionNotify {
 public:
  // `platform` is the movie the list runs in and `library` its library
  // manager; the feed keeps them for the engine and may not use them.
  virtual void Initialize(IListHost* host, Movie* platform, LibraryManager* library) = 0;
  virtual void Uninitialize() = 0;
  // The entry at `index`, realized when needed; null when there is none.
  // *created (when given) tells whether it was made by this call.
  virtual IListItem* Realize(std::int32_t index, bool* created) = 0;
  virtual void QueueRecycle(std::int32_t index) = 0;
};

class List : public Component, public IListHost {
 public:
  using Component::Component;
  ~List() override;

  // Hosts `feed` (null: none); the previous feed is uninitialized first.
  void SetFeed(IListFeed* feed);
  IListFeed* GetFeed() const { return feed_; }
  void SetItemHeight(std::int32_t height) { itemHeight_ = height > 0 ? height : 1; }
  std::int32_t GetItemHeight() const { return itemHeight_; }
  void SetFirstVisible(std::int32_t index) { firstVisible_ = index < 0 ? 0 : index; }
  std::int32_t GetFirstVisible() const { return firstVisible_; }

  void AddItemComponent(Component* component) override;
  void RemoveItemComponent(Component* component) override;
  Component* GetItemContainer() override { return this; }
  Dispatcher* GetDispatcher() override;
  void FeedDestroyed(IListFeed* feed) override;

  void Update() override;
  calvane::SwigScriptObject GetScriptObject() override;

 private:
  void FollowFeed(bool connect);
  void FeedItemsInserted(std::int32_t first, std::int32_t count);
  void FeedItemsRemoved(std::int32_t first, std::int32_t count);
  void FeedItemsChanged(std::int32_t first, std::int32_t count);
  void FeedReset() { shown_.clear(); }

  IListFeed* feed_ = nullptr;
  std::int32_t itemHeight_ = 40;
  std::int32_t firstVisible_ = 0;
  std::map<std::int32_t, IListItem*> shown_;  // realized by index
};

}  // namespace molvo
