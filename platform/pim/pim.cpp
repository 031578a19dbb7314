/*
 * Implements the contacts interfaces on top of a shared Store. An App logs on to the store and
 * hands out folders, collections and items, which hold the store themselves and so outlive a
 * logoff. Edits to an Item, including bytes committed by a Stream, gather in the item and reach
 * the store only with Save; folder settings take effect at once. Collections cache the matching
 * ids and list them again when the store's generation moves. Most entry points begin with Enter,
 * which counts the call for tests and may return a planned failure before work is done.
 */
#include "platform/pim/pim.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/pim/change_poller.h"
#include "platform/pim/state.h"
#include "platform/pim/store.h"

namespace pim {

using detail::Call;
using detail::ChangeKind;
using detail::ChangePoller;
using detail::Enter;
using detail::Store;
using wintypes::E_FAIL;
using wintypes::E_INVALIDARG;
using wintypes::E_NOTIMPL;
using wintypes::S_OK;

namespace detail {

State& GetState() { return stand_in::Everlasting<State>(); }

// Outside a recording this does nothing. Otherwise the call is counted before its plan is
// consulted, so failed calls are in the count as well. The lock ends with this function, so
// callers do their own work without holding the shared state.
HRESULT Enter(Call call) {
  auto access = GetState().Lock();
  if (!access.Recording()) return S_OK;
  const auto index = static_cast<std::size_t>(call);
  ++access.test().calls[index];
  PlannedFailure& failure = access.test().failures[index];
  return failure.plan.NextCallFails() ? failure.result : S_OK;
}

}  // namespace detail

namespace {

// Whether a value suits the type of its property (monostate always does).
bool Suits(const PropValue& prop) {
  // The case numbers are positions in the Value variant, so reordering its alternatives would
  // silently change which type each case checks.
  switch (prop.value.index()) {
    case 0: return true;
    case 1: return TypeOf(prop.id) == kText;
    case 2: return TypeOf(prop.id) == kFileTime;
    case 3: return TypeOf(prop.id) == kUInt32;
    case 4: return TypeOf(prop.id) == kBool;
    case 5: return TypeOf(prop.id) == kRecordId;
    default: return TypeOf(prop.id) == kStream;
  }
}

// Declared ahead because the two classes refer to each other: a Stream commits into its Item, and
// an Item creates Streams.
class Item;

// Works on a private copy of the property's bytes. Writes stay in that copy until Commit hands it
// to the item, and the store sees it only after the item's Save.
class Stream final : public IStream {
 public:
  Stream(std::shared_ptr<Item> item, PropId id, Bytes bytes)
      : item_(std::move(item)), id_(id), bytes_(std::move(bytes)) {}

  HRESULT Seek(std::int64_t offset, SeekOrigin origin, std::uint64_t* position) override {
    std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Size();
    // A position before the start is refused, while one beyond the end is allowed, up to 2^40.
    // With 10 bytes, seeking -10 from the end lands on 0 and -11 fails.
    if (offset < -base || base + offset > std::int64_t{1} << 40) return E_INVALIDARG;
    position_ = base + offset;
    if (position) *position = static_cast<std::uint64_t>(position_);
    return S_OK;
  }
  HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* read) override {
    if (HRESULT result = Enter(Call::StreamRead); wintypes::Failed(result)) return result;
    // A position beyond the end would make this negative, so it is raised to 0 and the read
    // succeeds with no bytes. With 10 bytes and the position at 8, a request for 5 gives 2.
    const std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(available, size));
    if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (read) *read = count;
    return S_OK;
  }
  HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* written) override {
    // Grows the stream only when the write passes its end; older bytes behind a shorter write
    // remain. Writing 3 bytes at position 6 of a 4-byte stream makes it 9 long, with zeros at 4
    // and 5.
    const auto end = static_cast<std::size_t>(position_) + size;
    if (bytes_.size() < end) bytes_.resize(end);
    if (size > 0) std::memcpy(bytes_.data() + position_, data, size);
    position_ = static_cast<std::int64_t>(end);
    if (written) *written = size;
    return S_OK;
  }
  // Cuts or extends the bytes but leaves the position alone, so after a cut the position may lie
  // beyond the end.
  HRESULT SetSize(std::uint64_t size) override {
    if (size > kLargestStream) return wintypes::E_OUTOFMEMORY;
    bytes_.resize(static_cast<std::size_t>(size));
    return S_OK;
  }
  HRESULT Commit() override;

 private:
  static constexpr std::uint64_t kLargestStream = std::uint64_t{1} << 30;

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }

  // Keeps the item alive while a caller holds only the stream, since Commit needs it.
  std::shared_ptr<Item> item_;
  PropId id_;
  Bytes bytes_;
  std::int64_t position_ = 0;
};

// A stored item (oid) or a new one (0); changes wait in `pending_` for Save.
class Item final : public IItem, public std::enable_shared_from_this<Item> {
 public:
  Item(std::shared_ptr<Store> store, Oid oid) : store_(std::move(store)), oid_(oid) {}

  HRESULT GetProps(std::span<const PropId> ids, std::vector<PropValue>& values) override {
    if (HRESULT result = Enter(Call::GetProps); wintypes::Failed(result)) return result;
    values.clear();
    values.reserve(ids.size());
    for (PropId id : ids) {
      // A stream is read through OpenProperty; here only whether it is there.
      std::optional<Value> value = Read(id);
      // An empty value with the missing flag off tells the caller that the stream exists without
      // copying its bytes.
      if (value && TypeOf(id) == kStream) value = Value{};
      // An absent property and a deleted item look alike from Read, so the store is asked which it
      // is. A new item has no id yet, and its absent properties are simply reported missing.
      if (!value && oid_ != 0 && !store_->Exists(oid_)) return E_FAIL;  // deleted meanwhile
      values.push_back(PropValue{id, !value.has_value(), value ? std::move(*value) : Value{}});
    }
    return S_OK;
  }

  HRESULT SetProps(std::span<const PropValue> values) override {
    if (HRESULT result = Enter(Call::SetProps); wintypes::Failed(result)) return result;
    // All values are checked before one is taken over, so an unsuitable value leaves the pending
    // changes as they were.
    if (!std::all_of(values.begin(), values.end(), Suits)) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    for (const PropValue& value : values) {
      // An empty value is accepted but skipped; it does not clear the property.
      if (!std::holds_alternative<std::monostate>(value.value)) SetValue(pending_, value.id, value.value);
    }
    return S_OK;
  }

  HRESULT Save() override {
    if (HRESULT result = Enter(Call::Save); wintypes::Failed(result)) return result;
    // Held across the store call, so two threads saving a new item cannot both find oid_ at 0 and
    // create it twice.
    std::lock_guard lock(mutex_);
    try {
      if (oid_ == 0) {
        // Keeping the new id turns later saves into updates of the same record. A new item is
        // created even when nothing was set on it.
        oid_ = store_->Create(pending_, ChangeKind::Device);
      } else if (!pending_.empty() && !store_->Write(oid_, pending_, ChangeKind::Device)) {
        return E_FAIL;
      }
    } catch (const std::runtime_error&) {
      return E_FAIL;
    }
    // Reached only on success; after a failure the changes are still pending and Save can be tried
    // again.
    pending_.clear();
    return S_OK;
  }

  HRESULT Delete() override {
    if (HRESULT result = Enter(Call::Delete); wintypes::Failed(result)) return result;
    try {
      // An item that was not saved yet has nothing to remove and gives E_INVALIDARG, as does a
      // removal the store turns down.
      return oid_ != 0 && store_->Remove(oid_, ChangeKind::Device) ? S_OK : E_INVALIDARG;
    } catch (const std::runtime_error&) {
      return E_FAIL;
    }
  }

  HRESULT Display(HWND) override { return Enter(Call::Display); }
  HRESULT Edit(HWND) override { return Enter(Call::Edit); }

  HRESULT GetOid(Oid& oid) override {
    oid = oid_;
    return S_OK;
  }

  HRESULT OpenProperty(PropId id, StreamMode mode, std::shared_ptr<IStream>& stream) override {
    if (HRESULT result = Enter(Call::OpenProperty); wintypes::Failed(result)) return result;
    if (TypeOf(id) != kStream) return E_INVALIDARG;
    // Both modes start with the property's bytes; only a read needs them.
    std::optional<Value> value = Read(id);
    if (!value && mode == StreamMode::Read) return E_FAIL;
    // A missing property opened for writing starts empty. An existing one starts with its old
    // bytes at position 0, so replacing it with shorter data needs SetSize to drop the old tail.
    Bytes bytes = value ? std::get<Bytes>(std::move(*value)) : Bytes();
    stream = std::make_shared<Stream>(shared_from_this(), id, std::move(bytes));
    return S_OK;
  }

  void CommitStream(PropId id, Bytes bytes) {
    std::lock_guard lock(mutex_);
    SetValue(pending_, id, std::move(bytes));
  }

 private:
  // Looks in the pending changes first, so a caller reads back what it set before saving. The item
  // id is answered from oid_ and counts as absent until the first save. The lock covers only the
  // pending lookup, not the store read.
  std::optional<Value> Read(PropId id) {
    if (id == kOidProperty) return oid_ ? std::optional<Value>(static_cast<std::int32_t>(oid_)) : std::nullopt;
    {
      std::lock_guard lock(mutex_);
      if (const Value* pending = FindValue(pending_, id)) return *pending;
    }
    std::optional<Value> value;
    if (oid_ != 0) store_->ReadValue(oid_, id, value);
    return value;
  }

  std::shared_ptr<Store> store_;
  std::mutex mutex_;
  Oid oid_;
  StoredProps pending_;
};

HRESULT Stream::Commit() {
  // Passes a copy, so the stream can be written and committed again; the latest commit replaces
  // the earlier one in the item.
  item_->CommitStream(id_, bytes_);
  return S_OK;
}

// The folder's settings face: only the notification setting.
class FolderSettings final : public IItem {
 public:
  explicit FolderSettings(std::shared_ptr<Store> store) : store_(std::move(store)) {}

  HRESULT GetProps(std::span<const PropId> ids, std::vector<PropValue>& values) override {
    values.clear();
    for (PropId id : ids) {
      values.push_back(id == kFolderNotifications ? PropValue{id, false, store_->NotifyMask()}
                                                  : PropValue{id, true, {}});
    }
    return S_OK;
  }
  HRESULT SetProps(std::span<const PropValue> values) override {
    if (HRESULT result = Enter(Call::FolderSetting); wintypes::Failed(result)) return result;
    // Values are applied one at a time, so masks ahead of an unsuitable value are already set when
    // E_INVALIDARG is returned.
    for (const PropValue& value : values) {
      const auto* mask = std::get_if<std::uint32_t>(&value.value);
      if (value.id != kFolderNotifications || !mask) return E_INVALIDARG;
      store_->SetNotifyMask(*mask);
    }
    return S_OK;
  }
  // SetProps has already written to the store, which leaves nothing to save.
  HRESULT Save() override { return S_OK; }
  HRESULT Delete() override { return E_NOTIMPL; }
  HRESULT Display(HWND) override { return E_NOTIMPL; }
  HRESULT Edit(HWND) override { return E_NOTIMPL; }
  HRESULT GetOid(Oid& oid) override {
    oid = 0;
    return S_OK;
  }
  HRESULT OpenProperty(PropId, StreamMode, std::shared_ptr<IStream>&) override { return E_NOTIMPL; }

 private:
  std::shared_ptr<Store> store_;
};

// A live view: the matching items are listed again whenever the store changed.
class ItemCollection final : public IItemCollection {
 public:
  ItemCollection(std::shared_ptr<Store> store, std::vector<std::shared_ptr<const Restriction>> restrictions)
      : store_(std::move(store)), restrictions_(std::move(restrictions)) {}

  HRESULT Restrict(std::u16string_view text, std::shared_ptr<IItemCollection>& restricted) override {
    if (HRESULT result = Enter(Call::Restrict); wintypes::Failed(result)) return result;
    auto parsed = Restriction::Parse(text, [this](std::u16string_view name) { return store_->FieldId(name); });
    if (!parsed) return E_INVALIDARG;
    // The new restriction goes into a copy of the list, so this collection keeps its own contents.
    // The sort order is not passed on: Sort must be called on the restricted collection.
    auto restrictions = restrictions_;
    restrictions.push_back(std::make_shared<const Restriction>(std::move(*parsed)));
    restricted = std::make_shared<ItemCollection>(store_, std::move(restrictions));
    return S_OK;
  }

  HRESULT Sort(std::u16string_view field, bool descending) override {
    if (HRESULT result = Enter(Call::Sort); wintypes::Failed(result)) return result;
    const PropId id = store_->FieldId(field);
    if (id == 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    sort_ = detail::SortOrder{id, descending};
    // The store has not changed, so its generation alone would keep the old order cached; 0 forces
    // Listed to select again.
    listed_ = 0;
    return S_OK;
  }

  HRESULT GetCount(std::int32_t& count) override {
    if (HRESULT result = Enter(Call::GetCount); wintypes::Failed(result)) return result;
    std::lock_guard lock(mutex_);
    // The count holds only until the store changes. A loop over the items can see the list shrink
    // and must expect E_INVALIDARG from Item.
    count = static_cast<std::int32_t>(Listed().size());
    return S_OK;
  }

  HRESULT Item(std::int32_t index, std::shared_ptr<IItem>& item) override {
    {
      // The index is noted even when the call then fails by plan. This block gives up the lock
      // before Enter takes the same one.
      auto access = detail::GetState().Lock();
      if (access.Recording()) access.test().itemIndexes.push_back(index);
    }
    if (HRESULT result = Enter(Call::Item); wintypes::Failed(result)) return result;
    std::lock_guard lock(mutex_);
    const auto& oids = Listed();
    // Indexes start at 1: with three items, 1 to 3 are valid and 3 is oids[2]. Testing for values
    // below 1 first keeps a negative index from becoming a huge unsigned one.
    if (index < 1 || static_cast<std::size_t>(index) > oids.size()) return E_INVALIDARG;
    // The qualifier is needed because inside this class the plain name means the method.
    item = std::make_shared<pim::Item>(store_, oids[static_cast<std::size_t>(index - 1)]);
    return S_OK;
  }

 private:
  // Under mutex_.
  const std::vector<Oid>& Listed() {
    // While the generation equals listed_, the cached ids are reused, so walking a collection by
    // index does not query the store for each item.
    if (listed_ != store_->Generation()) oids_ = store_->Select(restrictions_, sort_, listed_);
    return oids_;
  }

  std::shared_ptr<Store> store_;
  const std::vector<std::shared_ptr<const Restriction>> restrictions_;
  std::mutex mutex_;
  std::optional<detail::SortOrder> sort_;
  std::vector<Oid> oids_;
  std::uint64_t listed_ = 0;  // the store generation oids_ reflects; 0: never
};

class Folder final : public IFolder {
 public:
  explicit Folder(std::shared_ptr<Store> store) : store_(std::move(store)) {}
  HRESULT GetItems(std::shared_ptr<IItemCollection>& items) override {
    if (HRESULT result = Enter(Call::GetItems); wintypes::Failed(result)) return result;
    items = std::make_shared<ItemCollection>(store_, std::vector<std::shared_ptr<const Restriction>>{});
    return S_OK;
  }
  HRESULT AsItem(std::shared_ptr<IItem>& item) override {
    item = std::make_shared<FolderSettings>(store_);
    return S_OK;
  }

 private:
  std::shared_ptr<Store> store_;
};

class App final : public IApp {
 public:
  // Goes through Logoff and therefore through Enter, so destroying an app adds to the Logoff count
  // even if it was logged off before.
  ~App() override { Logoff(); }

  HRESULT Logon(NotifySink sink) override {
    if (HRESULT result = Enter(Call::Logon); wintypes::Failed(result)) return result;
    std::lock_guard lock(mutex_);
    // A second logon succeeds without effect, and its sink is not subscribed.
    if (store_) return S_OK;
    try {
      store_ = Store::ForCurrentRoot();
    } catch (const std::runtime_error&) {
      return E_FAIL;
    }
    if (sink) subscription_ = store_->Subscribe(std::move(sink));
    // The poller's timer belongs to the calling thread, so log on and off on the same thread, one
    // that dispatches timers.
    poller_ = std::make_unique<ChangePoller>(store_);
    return S_OK;
  }

  HRESULT Logoff() override {
    if (HRESULT result = Enter(Call::Logoff); wintypes::Failed(result)) return result;
    std::lock_guard lock(mutex_);
    // subscription_ stays 0 when no sink was given, and then there is nothing to cancel. This must
    // happen before the store pointer is dropped.
    if (store_ && subscription_) store_->Unsubscribe(subscription_);
    subscription_ = 0;
    poller_.reset();
    store_.reset();
    return S_OK;
  }

  HRESULT GetDefaultFolder(int folder, std::shared_ptr<IFolder>& result) override {
    if (HRESULT failure = Enter(Call::GetDefaultFolder); wintypes::Failed(failure)) return failure;
    auto store = LoggedOnStore();
    if (!store) return E_FAIL;
    if (folder != kContactsFolder) return E_INVALIDARG;
    result = std::make_shared<Folder>(std::move(store));
    return S_OK;
  }

  HRESULT CreateItem(int type, std::shared_ptr<IItem>& item) override {
    if (HRESULT result = Enter(Call::CreateItem); wintypes::Failed(result)) return result;
    auto store = LoggedOnStore();
    if (!store) return E_FAIL;
    if (type != kContactItem) return E_INVALIDARG;
    // Id 0 marks a new item; the store holds no record of it until Save.
    item = std::make_shared<pim::Item>(std::move(store), 0);
    return S_OK;
  }

  HRESULT GetItemFromOid(Oid oid, std::shared_ptr<IItem>& item) override {
    if (HRESULT result = Enter(Call::GetItemFromOid); wintypes::Failed(result)) return result;
    auto store = LoggedOnStore();
    if (!store) return E_FAIL;
    if (oid == 0 || !store->Exists(oid)) return E_INVALIDARG;
    item = std::make_shared<pim::Item>(std::move(store), oid);
    return S_OK;
  }

  HRESULT GetIDsFromNames(std::span<const std::u16string_view> names, std::uint32_t flags,
                          std::vector<PropId>& ids) override {
    if (HRESULT result = Enter(Call::GetIDsFromNames); wintypes::Failed(result)) return result;
    auto store = LoggedOnStore();
    if (!store) return E_FAIL;
    ids.clear();
    try {
      for (std::u16string_view name : names) {
        // `flags` carries two things: the property type wanted and, in kCreateName, whether an
        // unknown name may be added.
        const PropId id = store->NamedId(name, TypeOf(flags), (flags & kCreateName) != 0);
        // The first name without an id ends the call, leaving in `ids` those found before it: if
        // the second of three is unknown, one id remains.
        if (id == 0) return E_INVALIDARG;
        ids.push_back(id);
      }
    } catch (const std::runtime_error&) {
      return E_FAIL;
    }
    return S_OK;
  }

  // Returns its own reference taken under the lock, so a logoff on another thread cannot release
  // the store while a call is using it.
  std::shared_ptr<Store> LoggedOnStore() {
    std::lock_guard lock(mutex_);
    return store_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Store> store_;
  int subscription_ = 0;
  std::unique_ptr<ChangePoller> poller_;  // while logged on
};

}  // namespace

HRESULT CreateApp(std::shared_ptr<IApp>& app) {
  if (HRESULT result = Enter(Call::CreateApp); wintypes::Failed(result)) return result;
  app = std::make_shared<App>();
  return S_OK;
}

HRESULT FindContactByNumber(IApp& app, std::u16string_view number, std::uint32_t flags, std::shared_ptr<IItem>& item,
                            PropId& matched) {
  if (HRESULT result = Enter(Call::FindByNumber); wintypes::Failed(result)) return result;
  // Only this library's App can supply the store. Another IApp gives null and is answered like an
  // app that is not logged on, with E_INVALIDARG; a number without a match gives E_FAIL.
  auto* logged = dynamic_cast<App*>(&app);
  auto store = logged ? logged->LoggedOnStore() : nullptr;
  if (!store || (flags & kMatchTelephoneNumbers) == 0) return E_INVALIDARG;
  const auto found = store->FindByNumber(number);
  if (!found) return E_FAIL;
  item = std::make_shared<Item>(std::move(store), found->first);
  matched = found->second;
  return S_OK;
}

HRESULT ChooseContact(const ChooseContactRequest& request, ChooseContactAnswer& answer) {
  auto access = detail::GetState().Lock();
  if (access.Recording()) access.test().chooserRequests.push_back(request);
  // The answer is filled only when the prepared result is a success; otherwise the caller's object
  // stays untouched.
  if (wintypes::Succeeded(access.test().chooserResult)) answer = access.test().chooserAnswer;
  return access.test().chooserResult;
}

namespace {
HRESULT SaveNumber(HWND owner, std::u16string_view number) {
  auto access = detail::GetState().Lock();
  access.test().savedNumbers.emplace_back(owner, std::u16string(number));
  return S_OK;
}
}  // namespace

// Imitates looking up an optional function: null means it is not installed, so callers must test
// the pointer before calling it.
SaveNumberFunction LoadSaveNumber() {
  auto access = detail::GetState().Lock();
  return access.test().saveNumberInstalled ? &SaveNumber : nullptr;
}

}  // namespace pim
