// Sequential generators: grouped lists whose entries are group headers and
// data items, driven one entry at a time by an engine list
// (molvo/sequential_feed.h).
//
// The list starts the sequence at a data item and extends or shrinks it at
// either end; the generator decides entry by entry whether a header comes
// next (the group hook is asked only about the data items next to the
// window), realizes items and headers when the list first asks for them, and
// keeps entries that left the window pending: scrolling back within
// `GetRecycleDelay` ms reuses them as they are. After that much quiet a step
// posted on the host's Dispatcher recycles pending entries from both ends in
// slices of 20 ms, going on past a slice only while more than half the
// threshold lie outside the window. Released items go to a pool (last in,
// first out) when reuse is on, else they are destroyed. Insertions and
// removals are followed in place, joining or splitting groups; every other
// change of the collection clears the sequence.
//
//  - SequentialGeneratorCore: the sequence indexing (entries by position,
//    the window, groups, focus, following the collection), the same for
//    every item type; the host binding, the settings, the posted step and
//    the two pools are its GeneratorHost's (molvo/generator_host.h). Code in
//    molvo/generators/list_sequential_generator.cpp.
//  - SequentialItemGeneratorBase<T>: the core over an ICollection<T>, with the
//    typed events and the six script hooks (events whose handlers answer
//    through their result or their out_param arguments): `GroupFunction`,
//    `ExtendCanCreateHeaders`, `ExtendInternalCreateHeader`,
//    `ExtendInternalCreateNode`, `ExtendInternalGetHeaderSize`,
//    `ExtendInternalGetItemSize`. A hook without handler leaves its default:
//    no headers, no item, the proposed size; a failed script handler answers
//    like none (its error is logged by the script state).
//  - SequentialLibraryGenerator<T>: items and headers from two characters of
//    a movie library.
//  - LUASequentialGenerator<T>: hooks make the entries, with
//    `CreateComponentFromLibrary`.
//
// Rules: misuse is reported through Debug::AssertFailure (unless the item
// type is quiet, GeneratorTraits) and the operation carries on without
// reading out of bounds. The generator owns its entries' items and the
// pooled ones and holds one reference to its collection; a host must
// uninitialize it before it is deleted. What scripts receive for a generator
// (GetScriptObject) watches it through its life token (calvane::Watchable),
// so a copy a handler keeps after the generator was collected reads as gone.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/binding/binding.h"
#include "foundation/collections/collection.h"
#include "foundation/script/event.h"
#include "foundation/script/out_param.h"
#include "molvo/include/CharacterReference.h"
#include "molvo/include/LibraryGenerator.h"
#include "molvo/include/ListGenerator.h"
#include "molvo/sequential_feed.h"

template <>
struct calvane::ScriptType<molvo::Vector3F> : calvane::ScriptTypeSlot<molvo::Vector3F> {};
template <>
struct calvane::ScriptType<out_param<molvo::IListItem*>> : calvane::ScriptTypeSlot<out_param<molvo::IListItem*>> {};
template <>
struct calvane::ScriptType<out_param<molvo::Vector3F>> : calvane::ScriptTypeSlot<out_param<molvo::Vector3F>> {};

namespace molvo {

class SequentialGeneratorCore : public HostedGenerator<ISequentialItemGenerator>, public calvane::Watchable {
 public:
  using ItemOut = out_param<IListItem*>;
  using HandledOut = out_param<bool>;
  using SizeOut = out_param<Vector3F>;

  calvane::event<void(IListItem*)> ItemDestroyed;
  calvane::event<void(IListItem*)> HeaderDestroyed;
  // (handled) → whether headers may be made; counts only when handled is set.
  calvane::event<bool(HandledOut)> ExtendCanCreateHeaders;
  // (a, b, proposed size, position, size, handled)
  calvane::event<void(Vector3F, Vector3F, Vector3F, std::int32_t, SizeOut, HandledOut)> ExtendInternalGetHeaderSize;
  calvane::event<void(Vector3F, Vector3F, Vector3F, std::int32_t, SizeOut, HandledOut)> ExtendInternalGetItemSize;

  ~SequentialGeneratorCore() override;
  SequentialGeneratorCore(const SequentialGeneratorCore&) = delete;
  SequentialGeneratorCore& operator=(const SequentialGeneratorCore&) = delete;

  // --- ISequentialItemGenerator (the settings are HostedGenerator's) ---
  std::int32_t GetCount() const override;
  void Initialize(IListHost* host, Movie* platform, LibraryManager* library) override;
  void Uninitialize() override;
  std::int32_t StartAt(std::int32_t index) override;
  bool HasEntriesBefore() override;
  bool HasEntriesAfter() override;
  bool ExtendHead() override;
  bool ExtendTail() override;
  bool ShrinkHead() override;
  bool ShrinkTail() override;
  void Clear() override;
  std::uint32_t GetHeadIndex() const override { return m_HeadIndex; }
  std::uint32_t GetTailIndex() const override { return m_TailIndex; }
  std::uint32_t GetEntryCount() const override;
  std::int32_t GetDataIndex(std::uint32_t position) const override;
  IListItem* GetEntryItem(std::uint32_t position) override { return GetOrCreateItem(position); }
  bool IsHeader(std::uint32_t position) const override;
  std::int32_t GetPositionForAsset(Asset* asset) override;
  IListItem* GetItemForAsset(Asset* asset) override;
  Vector3F GetEntrySize(std::uint32_t position, Vector3F a, Vector3F b, Vector3F proposed) override;
  void SetFocusIndex(std::int32_t position) override;
  bool SetFocusedAsset(Asset* asset) override;
  std::int32_t GetFocusIndex() const override { return m_FocusIndex; }
  bool GetReuseRecycledItems() const override { return m_Items.Reuses(); }
  void SetReuseRecycledItems(bool reuse) override;
  bool GetReuseRecycledHeaders() const override { return m_Headers.Reuses(); }
  void SetReuseRecycledHeaders(bool reuse) override;

  // The entry's size is computed anew when next asked for.
  void InvalidateEntrySize(std::uint32_t position);
  // Headers are made only with a group function and when the generator may make them.
  bool CanCreateHeaders() { return HasGroupFunction() && CanMakeHeaders(); }
  virtual bool HasGroupFunction() const = 0;

 protected:
  explicit SequentialGeneratorCore(bool reportsAssertions);

  // Follows the events of `collection` (null: none) instead of the old one's.
  void FollowCollection(ICollectionNotify* collection);
  static constexpr const char* kHeaderPath = "molvo/include/ListSequentialGenerator.h";
  static constexpr const char* kCharacterReferencePath = "molvo/include/CharacterReference.h";

  // Base: asks `ExtendCanCreateHeaders`.
  virtual bool CanMakeHeaders();
  virtual void DestroyItem(IListItem* item) { delete item; }
  virtual void DestroyHeader(IListItem* item) { delete item; }
  virtual void OnItemDestroyed(IListItem* item) { ItemDestroyed.Invoke(item); }
  virtual void OnHeaderDestroyed(IListItem* item) { HeaderDestroyed.Invoke(item); }

  // --- the typed generator's part: data items by collection index ---
  virtual void* GetDataItem(std::int32_t index) const = 0;
  // Whether a new group starts at `index` after `index - 1` (both in the collection).
  virtual bool IsNewGroupAt(std::int32_t index) = 0;
  virtual IListItem* CreateItemFor(void* data, bool header) = 0;
  virtual void FireCreated(void* data, IListItem* item, bool header) = 0;

 private:
  struct Entries;
  struct SequenceEntry;

  // A group starts at `index` when headers can be made and it is the first
  // item or the group hook says so.
  bool GroupStartsAt(std::int32_t index);
  bool HasPosition(std::uint32_t position) const;
  IListItem* GetOrCreateItem(std::uint32_t position);
  ItemPool& PoolOf(bool header) { return header ? m_Headers : m_Items; }
  IListItem* TakeOrCreate(void* data, bool header);
  void ReleaseItem(IListItem* item, bool header);
  void ReleaseEntryItem(const SequenceEntry& entry);
  void EraseEntry(std::uint32_t position);
  void DropFocusedItem();
  bool RemoveHeadEntry();
  bool RemoveTailEntry();
  void ScheduleRecycle() override;
  void RecycleStep();
  bool RemovePendingEnd();
  void RecycleAllPending();
  void DestroyPool(bool headers);
  std::uint32_t LastPosition() const;

  // The collection's events.
  void CollectionItemsInserted(std::int32_t first, std::int32_t count);
  void InsertInsideSequence(std::int32_t first, std::int32_t count);
  void CollectionItemsRemoved(std::int32_t first, std::int32_t count);
  void CollectionItemsChanged(std::int32_t first, std::int32_t count);
  void CollectionItemMoved(std::int32_t from, std::int32_t to, std::int32_t extra);
  void CollectionWasReset();

  ICollectionNotify* m_Notifier = nullptr;  // the bound collection
  std::unique_ptr<Entries> m_RealizedItems;
  ItemPool m_Headers;
  ItemPool m_Items;
  std::uint32_t m_HeadIndex = 0;
  std::uint32_t m_TailIndex = 0;
  std::int32_t m_FocusIndex = -1;
  IListItem* m_FocusedItem = nullptr;
};

template <class T>
class SequentialItemGeneratorBase : public SequentialGeneratorCore {
 public:
  // (data item, entry): a new or reused entry to fill with its data item.
  calvane::event<void(T*, IListItem*)> ItemCreated;
  calvane::event<void(T*, IListItem*)> HeaderCreated;
  // (current, previous) → non-zero when a new group starts at current.
  // Both are copies, made for the call.
  calvane::event<std::int32_t(const T&, const T&)> GroupFunction;
  // (data item, item, handled): a handler that makes the entry sets both.
  calvane::event<void(T*, ItemOut, HandledOut)> ExtendInternalCreateHeader;
  calvane::event<void(T*, ItemOut, HandledOut)> ExtendInternalCreateNode;

  explicit SequentialItemGeneratorBase(ICollection<T>* collection)
      : SequentialGeneratorCore(GeneratorTraits<T>::kReportsAssertions) {
    SetCollection(collection);
  }
  ~SequentialItemGeneratorBase() override {
    FollowCollection(nullptr);
    ICollection<T>::Release(std::exchange(m_Collection, nullptr));
  }

  // Binds `collection` (null: none) and clears the sequence; nothing when it is the bound one.
  void SetCollection(ICollection<T>* collection) {
    if (collection == m_Collection) return;
    IntrusiveAddRef(collection);
    FollowCollection(collection);
    ICollection<T>::Release(std::exchange(m_Collection, collection));
    Clear();
  }
  // The bound collection with a reference of its own; empty when none.
  Ref<ICollection<T>> GetCollection() const { return Ref<ICollection<T>>(m_Collection); }
  // The data item of the entry at `position`; null outside the sequence.
  T* GetDataByRealizedIndex(std::uint32_t position) const { return Item(GetDataIndex(position)); }
  // The same as the collection shares it (ICollection::ShareItem): what
  // scripts receive, valid whatever later happens to the collection.
  std::shared_ptr<T> ShareDataByRealizedIndex(std::uint32_t position) const {
    const std::int32_t index = GetDataIndex(position);
    return Holds(index) ? m_Collection->ShareItem(index) : nullptr;
  }

  // A native grouping that replaces the `GroupFunction` hook (empty: none).
  void SetGroupFunction(std::function<bool(const T&, const T&)> function) { m_GroupFunction = std::move(function); }
  bool HasGroupFunction() const override { return m_GroupFunction || GroupFunction.EntryCount() > 0; }

  calvane::SwigScriptObject GetScriptObject() override {
    return calvane::ScriptWatched(swigrt::TypeOf<SequentialItemGeneratorBase>(), this, GetLifeToken());
  }

 protected:
  // Base: asks `ExtendInternalCreateNode` / `ExtendInternalCreateHeader`.
  virtual IListItem* CreateItem(T* data) { return AskHook(ExtendInternalCreateNode, data); }
  virtual IListItem* CreateHeader(T* data) { return AskHook(ExtendInternalCreateHeader, data); }

  void* GetDataItem(std::int32_t index) const override { return Item(index); }
  bool IsNewGroupAt(std::int32_t index) override {
    const T* current = Item(index);
    const T* previous = Item(index - 1);
    if (!current || !previous) return false;
    if (m_GroupFunction) return m_GroupFunction(*current, *previous);
    Check(GroupFunction.EntryCount() > 0, "ScriptGroupFunction.IsSet()", 755);
    const T currentCopy(*current);
    const T previousCopy(*previous);
    return GroupFunction.Invoke(currentCopy, previousCopy) != 0;
  }
  IListItem* CreateItemFor(void* data, bool header) override {
    return header ? CreateHeader(static_cast<T*>(data)) : CreateItem(static_cast<T*>(data));
  }
  void FireCreated(void* data, IListItem* item, bool header) override {
    (header ? HeaderCreated : ItemCreated).Invoke(static_cast<T*>(data), item);
  }

 private:
  bool Holds(std::int32_t index) const { return m_Collection && index >= 0 && index < m_Collection->GetCount(); }
  T* Item(std::int32_t index) const { return Holds(index) ? m_Collection->GetItem(index) : nullptr; }
  static IListItem* AskHook(calvane::event<void(T*, ItemOut, HandledOut)>& hook, T* data) {
    IListItem* item = nullptr;
    bool handled = false;
    hook.Invoke(data, ItemOut(item), HandledOut(handled));
    return handled ? item : nullptr;
  }

  ICollection<T>* m_Collection = nullptr;
  std::function<bool(const T&, const T&)> m_GroupFunction;
};

template <class T>
class SequentialLibraryGenerator : public SequentialItemGeneratorBase<T> {
 public:
  SequentialLibraryGenerator(ICollection<T>* collection, Movie* movie, BString libraryName, std::int32_t characterId)
      : SequentialItemGeneratorBase<T>(collection) {
    m_ItemCharacter.Set(movie, std::move(libraryName), characterId);
  }

  bool SetHeaderComponent(Movie* movie, BString libraryName, std::int32_t characterId) {
    return m_HeaderCharacter.Set(movie, std::move(libraryName), characterId);
  }
  // By name: an empty name clears the header; a character that is missing
  // or not a component clip is refused and the header stays as it was.
  bool SetHeaderComponent(Movie* movie, const BString& libraryName, const BString& characterName) {
    if (libraryName.length() == 0 || characterName.length() == 0) {
      m_HeaderCharacter.Clear();
      return false;
    }
    const auto lookup = m_HeaderCharacter.SetByName(movie, libraryName, characterName);
    this->Check(lookup != ClipCharacterReference::Lookup::OtherType, "spCharacter->TypeOf(TCharacter::GetType())", 53,
                this->kCharacterReferencePath);
    return lookup == ClipCharacterReference::Lookup::Held;
  }
  ComponentClipCharacter* GetHeaderCharacter() const { return m_HeaderCharacter.Get(); }

  calvane::SwigScriptObject GetScriptObject() override {
    return calvane::ScriptWatched(swigrt::TypeOf<SequentialLibraryGenerator>(), this, this->GetLifeToken());
  }

 protected:
  bool CanMakeHeaders() override { return static_cast<bool>(m_HeaderCharacter); }
  IListItem* CreateItem(T* /*data*/) override { return MakeComponentListItem(m_ItemCharacter, this->GetHost()); }
  IListItem* CreateHeader(T* /*data*/) override { return MakeComponentListItem(m_HeaderCharacter, this->GetHost()); }

 private:
  ClipCharacterReference m_ItemCharacter;
  ClipCharacterReference m_HeaderCharacter;
};

template <class T>
class LUASequentialGenerator : public SequentialItemGeneratorBase<T> {
 public:
  explicit LUASequentialGenerator(ICollection<T>* collection) : SequentialItemGeneratorBase<T>(collection) {}

  // A new component list item showing that character of the movie's library
  // (no content when there is none), in the context of the host's item
  // container; the hook that asked for it hands it to the generator.
  IListItem* CreateComponentFromLibrary(Movie* movie, BString libraryName, std::int32_t characterId) {
    ClipCharacterReference character;
    character.Set(movie, std::move(libraryName), characterId);
    return MakeComponentListItem(character, this->GetHost());
  }
};

}  // namespace molvo

// clang-format off
#define MOLVO_DECLARE_SEQUENTIAL_GENERATORS(T)                \
  extern template class molvo::SequentialItemGeneratorBase<T>; \
  extern template class molvo::SequentialLibraryGenerator<T>;  \
  extern template class molvo::LUASequentialGenerator<T>
// clang-format on

// clang-format off
#define MOLVO_DEFINE_SEQUENTIAL_GENERATORS(T)          \
  template class molvo::SequentialItemGeneratorBase<T>; \
  template class molvo::SequentialLibraryGenerator<T>;  \
  template class molvo::LUASequentialGenerator<T>
// clang-format on
