// Engine lists: a component that shows the entries an item generator makes,
// or the grouped sequence of a sequential generator (sequential_feed.h).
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
// recycling. A sequence it starts at its first visible data item (anew
// after a jump of more than a screen or when the sequence was cleared),
// moves its head there entry by entry, so that an item that starts a group
// shows under its header, fills its height at the tail with the entries'
// sizes (one `itemHeight` proposed each) and gives back what no longer
// fits. A new feed or sequence, a change it reports and a new first visible
// index ask for a frame (the next update shows them). The list does not own
// its feed; the feed must outlive its hosting or be replaced first. UI
// thread only.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/collections/collection.h"
#include "molvo/asset.h"

class Dispatcher;

namespace molvo {

class IListFeed;
class ISequentialItemGenerator;

class IListHost {
 public:
  virtual void AddItemComponent(Component* component) = 0;
  virtual void RemoveItemComponent(Component* component) = 0;
  virtual Component* GetItemContainer() = 0;
  // The dispatcher of the UI thread (the registered main one); null when there is none.
  virtual Dispatcher* GetDispatcher() = 0;
  // `feed` (an item feed or a sequence) is being destroyed while it still
  // feeds this host: forget it without calling it (its entries are already
  // detached).
  virtual void FeedDestroyed(ICollectionNotify* feed) = 0;

 protected:
  ~IListHost() = default;
};

class LibraryManager;

// The asset on `asset`'s parent chain (itself included) that sits right under
// the host's item container: the component of the entry that holds it. Null
// without one or without a host.
Asset* EntryComponentOf(IListHost* host, Asset* asset);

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

  // Hosts `feed` (null: none); the previous feed or sequence is uninitialized first.
  void SetFeed(IListFeed* feed);
  IListFeed* GetFeed() const { return feed_; }
  // Hosts `sequence` (null: none) in place of a feed.
  void SetSequence(ISequentialItemGenerator* sequence);
  ISequentialItemGenerator* GetSequence() const { return sequence_; }
  void SetItemHeight(std::int32_t height) { itemHeight_ = height > 0 ? height : 1; }
  std::int32_t GetItemHeight() const { return itemHeight_; }
  void SetFirstVisible(std::int32_t index) { Change(firstVisible_, index < 0 ? 0 : index); }
  std::int32_t GetFirstVisible() const { return firstVisible_; }

  void AddItemComponent(Component* component) override;
  void RemoveItemComponent(Component* component) override;
  Component* GetItemContainer() override { return this; }
  Dispatcher* GetDispatcher() override;
  void FeedDestroyed(ICollectionNotify* feed) override;

  void Update() override;
  calvane::SwigScriptObject GetScriptObject() override;

 private:
  void FollowFeed(bool connect);
  void FeedItemsInserted(std::int32_t first, std::int32_t count);
  void FeedItemsRemoved(std::int32_t first, std::int32_t count);
  void FeedItemsChanged(std::int32_t first, std::int32_t count);
  void FeedReset();
  void DropFeed();
  void DropSequence();
  void FollowSequence(bool connect);
  void SequenceChanged();
  void SequenceEntriesMoved(std::int32_t, std::int32_t) { SequenceChanged(); }
  void UpdateFeed();
  void UpdateSequence();
  void MoveSequenceHeadTo(std::int32_t target);
  void FitSequenceTail();
  std::int32_t EntryHeight(std::uint32_t position);

  IListFeed* feed_ = nullptr;
  ISequentialItemGenerator* sequence_ = nullptr;
  std::int32_t sequenceTarget_ = -1;  // the data item the sequence's head was moved to
  bool sequenceChanged_ = false;      // the sequence followed a change of its collection
  std::int32_t itemHeight_ = 40;
  std::int32_t firstVisible_ = 0;
  std::map<std::int32_t, IListItem*> shown_;  // realized by index
};

}  // namespace molvo
