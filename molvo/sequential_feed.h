// Sequential generators as an engine list sees them: a sequence of entries,
// each a group header or a data item, that the list starts at one data item
// and then grows and shrinks one entry at a time at either end as it scrolls.
//
// Positions name entries in sequence order (0 is the first); the window is
// the part from `GetHeadIndex` to `GetTailIndex` that the list shows. Entries
// are realized when the list first asks for their item (`GetEntryItem`) or
// size (`GetEntrySize`). Like an item feed, the generator is a collection
// notifier: after it followed a change of its collection it fires the same
// event, and the list lays its window out anew. A position outside the
// sequence gives nothing (null, -1 or false). UI thread only.
#pragma once

#include <cstdint>

#include "foundation/collections/collection.h"
#include "foundation/script/script_object.h"
#include "molvo/list.h"
#include "molvo_base/types.h"

namespace molvo {

class ISequentialItemGenerator : public ICollectionNotify {
 public:
  // The data items of the collection; headers are not counted.
  virtual std::int32_t GetCount() const = 0;
  virtual bool GetImmediateRecycle() const = 0;
  virtual void SetImmediateRecycle(bool immediate) = 0;
  virtual void BeginHintDelayVirtualization() = 0;
  virtual void EndHintDelayVirtualization() = 0;
  virtual std::uint32_t GetRecycleThreshold() const = 0;
  virtual void SetRecycleThreshold(std::uint32_t threshold) = 0;
  virtual std::uint32_t GetRecycleDelay() const = 0;
  virtual void SetRecycleDelay(std::uint32_t milliseconds) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void Initialize(IListHost* host, Movie* platform, LibraryManager* library) = 0;
  virtual void Uninitialize() = 0;

  // A new sequence of one entry at data item `index` (its header when a
  // group starts there); the position of that entry, -1 outside the data.
  virtual std::int32_t StartAt(std::int32_t index) = 0;
  virtual bool HasEntriesBefore() = 0;
  virtual bool HasEntriesAfter() = 0;
  virtual bool ExtendHead() = 0;
  virtual bool ExtendTail() = 0;
  virtual bool ShrinkHead() = 0;
  virtual bool ShrinkTail() = 0;
  virtual void Clear() = 0;
  virtual std::uint32_t GetHeadIndex() const = 0;
  virtual std::uint32_t GetTailIndex() const = 0;
  virtual std::uint32_t GetEntryCount() const = 0;
  virtual std::int32_t GetDataIndex(std::uint32_t position) const = 0;
  virtual IListItem* GetEntryItem(std::uint32_t position) = 0;
  virtual bool IsHeader(std::uint32_t position) const = 0;
  virtual std::int32_t GetPositionForAsset(Asset* asset) = 0;
  virtual IListItem* GetItemForAsset(Asset* asset) = 0;
  // The entry's size, computed once from `proposed` (a and b are the
  // list's, passed on to the size hooks) and kept until invalidated.
  virtual Vector3F GetEntrySize(std::uint32_t position, Vector3F a, Vector3F b, Vector3F proposed) = 0;
  virtual void SetFocusIndex(std::int32_t position) = 0;
  virtual bool SetFocusedAsset(Asset* asset) = 0;
  virtual std::int32_t GetFocusIndex() const = 0;
  virtual bool GetReuseRecycledItems() const = 0;
  virtual void SetReuseRecycledItems(bool reuse) = 0;
  virtual bool GetReuseRecycledHeaders() const = 0;
  virtual void SetReuseRecycledHeaders(bool reuse) = 0;
  virtual calvane::SwigScriptObject GetScriptObject() = 0;
};

}  // namespace molvo
