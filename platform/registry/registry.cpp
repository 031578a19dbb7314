// The production face: handles, status codes and the process-wide registry.

#include "platform/registry/registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/debug/problem_report.h"
#include "platform/device/device_path.h"
#include "platform/registry/database.h"
#include "platform/registry/registry_names.h"
#include "platform/registry/registry_notifier.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace winreg {

namespace {

using detail::ValueEntry;

// Lets callers pass null for a subkey or value name; from here on it is the same as an empty one.
std::u16string_view Text(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Both forms are needed: keys are created with the spelling in `path`, while lookups and
// notifications go by `folded`.
struct KeyPath {
  std::u16string path;    // as spelled
  std::u16string folded;  // for comparison
};

// What a handle stands for. The id reaches the key's values directly; the path is kept so that
// subkeys can be resolved below it and writes can name the key that changed.
struct OpenKey {
  std::int64_t id;
  KeyPath path;
};

// The process-wide registry: the store behind one lock, open handles, the notifier.
class Registry {
 public:
  explicit Registry(const std::filesystem::path& file) : store_(file), notifier_(file) {}

  // The key named by `root` (a predefined root or an open handle) and `subkey`.
  std::optional<KeyPath> Resolve(HKEY root, const char16_t* subkey) {
    std::u16string base;
    if (root == HKEY_CURRENT_USER) {
      base = u"HKEY_CURRENT_USER";
    } else if (root == HKEY_LOCAL_MACHINE) {
      base = u"HKEY_LOCAL_MACHINE";
    } else {
      auto found = handles_.find(reinterpret_cast<std::uintptr_t>(root));
      // A handle that was closed or never given out ends here, and callers turn the empty result
      // into ERROR_INVALID_HANDLE.
      if (found == handles_.end()) return std::nullopt;
      base = found->second.path.path;
    }
    KeyPath key;
    key.path = detail::JoinKeyPath(base, Text(subkey));
    key.folded = detail::Fold(key.path);
    return key;
  }

  // The caller holds the registry lock while it uses the result. For an open handle the pointer
  // goes into the map, where it survives later insertions but not the closing of that handle.
  const OpenKey* Find(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
      // Predefined roots have no map entry, so one shared slot is filled for them; the next Find
      // of a predefined root overwrites it. Resolve cannot come back empty for these two keys, so
      // its result is dereferenced unchecked.
      predefined_ = OpenKey{key == HKEY_CURRENT_USER ? detail::kCurrentUserKeyId : detail::kLocalMachineKeyId,
                            *Resolve(key, nullptr)};
      return &predefined_;
    }
    auto found = handles_.find(reinterpret_cast<std::uintptr_t>(key));
    return found == handles_.end() ? nullptr : &found->second;
  }

  // Each open gets a number of its own, even for a key that is already open: 0x1000, then 0x1004,
  // and so on. Numbers are not handed out again while this Registry lives, so a closed handle
  // stays unknown instead of naming a later key.
  HKEY AddHandle(std::int64_t id, KeyPath path) {
    std::uintptr_t handle = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(handle, OpenKey{id, std::move(path)});
    return reinterpret_cast<HKEY>(handle);
  }

  bool CloseHandle(HKEY key) { return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) > 0; }

  // A write: commits and wakes the notifier at once.
  void WriteValue(const OpenKey& key, std::u16string_view name, std::uint32_t type,
                  std::span<const std::uint8_t> data) {
    // The store comes first, so the notifier finds the new value when it wakes; if the write
    // throws, there is no wake.
    store_.WriteValue(key.id, key.path.folded, name, type, data);
    notifier_.Wake();
  }

  std::int64_t CreateKey(const KeyPath& path, bool& created) {
    std::int64_t id = store_.CreateKey(path.path, created);
    // Opening a key that already exists changes nothing, so only a new one wakes the notifier.
    if (created) notifier_.Wake();
    return id;
  }

  detail::RegistryStore& Store() { return store_; }
  detail::Notifier& Notifier() { return notifier_; }
  // The methods above do not take this lock themselves; Locked holds it around the whole call, so
  // a lookup and the write that follows it are one step.
  std::mutex& Lock() { return lock_; }

 private:
  std::mutex lock_;  // guards the store and the handles, not the notifier
  detail::RegistryStore store_;
  std::unordered_map<std::uintptr_t, OpenKey> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  OpenKey predefined_{0, {}};
  detail::Notifier notifier_;  // last: stopped first
};

// Worked out anew on each call from the current device root. A registry that is already open stays
// with the file it was opened on until testing::Reopen.
std::filesystem::path DatabaseFile() { return device::Root() / "registry.db"; }

std::mutex instanceLock;
std::unique_ptr<Registry> instance;  // guarded by instanceLock
std::string unavailableReason;       // guarded by instanceLock
bool unavailableReported = false;    // guarded by instanceLock
// Counts the calls that got past their argument checks, including those that then failed because
// the registry could not be opened.
std::atomic<std::uint64_t> callCount{0};

// Lets tests disturb RegistryNotifyCallback: a planned failure, and a step that is run once before
// a watch is added.
struct TestState {
  stand_in::FailurePlan watchFailure;
  std::function<void()> beforeNextWatch;
};

stand_in::StandIn<TestState>& Watches() {
  static stand_in::StandIn<TestState> watches;
  return watches;
}

// Every call tries to open a registry that is not open yet; the first failure
// in a row is reported as an error (outside the lock: the report's sink may
// take locks of its own).
Registry& Instance() {
  std::unique_lock<std::mutex> guard(instanceLock);
  if (instance) return *instance;
  try {
    instance = std::make_unique<Registry>(DatabaseFile());
  } catch (const std::exception& failure) {
    unavailableReason = failure.what();
    // exchange returns the former value: false on the first failure, which is reported, and true
    // on those after it, which stay quiet until an open succeeds.
    const bool firstInARow = !std::exchange(unavailableReported, true);
    // Copied while the lock is held, because another thread may change the shared text as soon as
    // it is released.
    const std::string reason = unavailableReason;
    guard.unlock();
    if (firstInARow)
      debugout::ReportProblem(debugout::ProblemLevel::Error, "Registry", "The registry is unavailable: " + reason);
    // Passes on the original exception, which Locked and RegistryCloseNotification turn into a
    // status code.
    throw;
  }
  unavailableReason.clear();
  unavailableReported = false;
  return *instance;
}

// Runs one production call under the registry lock; store failures become `failure`.
template <class Result, class Call>
Result Locked(Result failure, Call&& call) {
  // `failure` also fixes the return type of the call, so the same template serves both LSTATUS and
  // HRESULT functions.
  ++callCount;
  try {
    // Instance has released its own lock by the time it returns, so the two locks are not held
    // together here.
    Registry& registry = Instance();
    std::lock_guard<std::mutex> guard(registry.Lock());
    return call(registry);
  } catch (const std::exception&) {
    return failure;
  }
}

LSTATUS CopyOut(std::span<const std::uint8_t> bytes, std::uint8_t* data, std::uint32_t* size) {
  std::uint32_t needed = static_cast<std::uint32_t>(bytes.size());
  // Without a buffer this is a question about the size: the byte count is reported and the call
  // succeeds.
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  // `size` is both input and output, so the room is read before the needed count replaces it. A
  // 10-byte value with room for 4 sets it to 10, copies nothing and returns ERROR_MORE_DATA.
  std::uint32_t room = *size;
  *size = needed;
  if (room < needed) return ERROR_MORE_DATA;
  // An empty value may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (needed) std::memcpy(data, bytes.data(), needed);
  return ERROR_SUCCESS;
}

LSTATUS CopyName(std::u16string_view name, char16_t* buffer, std::uint32_t* chars) {
  if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
  // The count going in includes the closing NUL and the one coming out does not: "Run" needs 4 and
  // reports 3. When the room is too small the count is left as it was, unlike in CopyOut.
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *chars = static_cast<std::uint32_t>(name.size());
  return ERROR_SUCCESS;
}

// The key `root`\`subkey` for the broker: `root` itself when there is no
// subkey, else the key found (or created) by its path, kept in `found`.
LSTATUS LocateKey(Registry& registry, HKEY root, const char16_t* subkey, bool create, OpenKey& found,
                  const OpenKey*& key) {
  // In this case `key` points into the registry and `found` stays unused; otherwise it points at
  // `found`, which must live as long as `key` is used.
  if (Text(subkey).empty()) {
    key = registry.Find(root);
    return key ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }
  auto path = registry.Resolve(root, subkey);
  if (!path) return ERROR_INVALID_HANDLE;
  if (create) {
    // Needed only as an argument, since Registry::CreateKey already wakes the notifier for a new
    // key.
    bool created;
    found.id = registry.CreateKey(*path, created);
  } else {
    auto id = registry.Store().FindKey(path->folded);
    if (!id) return ERROR_FILE_NOT_FOUND;
    found.id = *id;
  }
  // Moved only now, because both lookups above still read the path.
  found.path = std::move(*path);
  key = &found;
  return ERROR_SUCCESS;
}

HRESULT ReadForBroker(Registry& registry, HKEY root, const char16_t* subkey, const char16_t* valueName,
                      std::uint32_t type, ValueEntry& entry) {
  // Only a place to keep the key; its id of 0 is replaced before LocateKey points `key` at it.
  OpenKey found{0, {}};
  const OpenKey* key;
  if (LSTATUS status = LocateKey(registry, root, subkey, false, found, key); status != ERROR_SUCCESS)
    return HResultFromWin32(status);
  if (!registry.Store().ReadValue(key->id, Text(valueName), entry)) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
  // `entry` is already filled when the type differs, so callers must look at the result before
  // they use it.
  return entry.type == type ? S_OK : HResultFromWin32(ERROR_DATATYPE_MISMATCH);
}

HRESULT WriteForBroker(Registry& registry, HKEY root, const char16_t* subkey, const char16_t* valueName,
                       std::uint32_t type, std::span<const std::uint8_t> data) {
  OpenKey found{0, {}};
  const OpenKey* key;
  // With `create` true, writing below a missing subkey makes that key first, whereas ReadForBroker
  // reports it as not found.
  if (LSTATUS status = LocateKey(registry, root, subkey, true, found, key); status != ERROR_SUCCESS)
    return HResultFromWin32(status);
  registry.WriteValue(*key, Text(valueName), type, data);
  return S_OK;
}

// Borrows the bytes without copying them; the caller keeps them alive until the write is done.
std::span<const std::uint8_t> BytesOf(const void* data, std::size_t size) {
  return {static_cast<const std::uint8_t*>(data), size};
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY root, const char16_t* subkey, std::uint32_t, std::uint32_t, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    auto path = registry.Resolve(root, subkey);
    if (!path) return ERROR_INVALID_HANDLE;
    // The search uses the folded path, while the new handle keeps the path as the caller spelled
    // it.
    auto id = registry.Store().FindKey(path->folded);
    if (!id) return ERROR_FILE_NOT_FOUND;
    *result = registry.AddHandle(*id, std::move(*path));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCreateKeyEx(HKEY root, const char16_t* subkey, std::uint32_t, const char16_t*, std::uint32_t, std::uint32_t,
                       const void*, HKEY* result, std::uint32_t* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    auto path = registry.Resolve(root, subkey);
    if (!path) return ERROR_INVALID_HANDLE;
    bool created;
    // Given the path as spelled, which is the form a new key is stored under. The path is moved
    // into the handle only after this call.
    std::int64_t id = registry.CreateKey(*path, created);
    *result = registry.AddHandle(id, std::move(*path));
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY key) {
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    // The predefined roots were never opened and have no map entry, so closing them succeeds and
    // changes nothing.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    return registry.CloseHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  });
}

LSTATUS RegFlushKey(HKEY key) {
  // Each write is committed as it is made, so there is nothing left to flush and only the handle
  // is checked.
  return Locked(ERROR_REGISTRY_IO_FAILED,
                [&](Registry& registry) { return registry.Find(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; });
}

LSTATUS RegQueryValueEx(HKEY key, const char16_t* valueName, std::uint32_t*, std::uint32_t* type, std::uint8_t* data,
                        std::uint32_t* size) {
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    const OpenKey* open = registry.Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    ValueEntry entry;
    if (!registry.Store().ReadValue(open->id, Text(valueName), entry)) return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so a caller that only asks for the size, or whose buffer is
    // too small, still learns the type.
    if (type) *type = entry.type;
    return CopyOut(entry.data, data, size);
  });
}

LSTATUS RegSetValueEx(HKEY key, const char16_t* valueName, std::uint32_t, std::uint32_t type, const std::uint8_t* data,
                      std::uint32_t size) {
  // Null data is accepted with size 0 and stores an empty value. A REG_DWORD must have exactly 4
  // bytes, so a size of 2 is refused before the registry is touched.
  if ((!data && size) || (type == REG_DWORD && size != sizeof(std::uint32_t))) return ERROR_INVALID_PARAMETER;
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    const OpenKey* open = registry.Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    registry.WriteValue(*open, Text(valueName), type, BytesOf(data, size));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryInfoKey(HKEY key, std::uint32_t* subkeyCount, std::uint32_t* valueCount) {
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    const OpenKey* open = registry.Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (subkeyCount) *subkeyCount = registry.Store().SubkeyCount(open->id);
    if (valueCount) *valueCount = registry.Store().ValueCount(open->id);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyEx(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameChars) {
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    const OpenKey* open = registry.Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    auto subkey = registry.Store().SubkeyAt(open->id, index);
    // Callers count the index up from 0 until this status tells them that the subkeys are used up.
    if (!subkey) return ERROR_NO_MORE_ITEMS;
    return CopyName(*subkey, name, nameChars);
  });
}

LSTATUS RegEnumValue(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameChars, std::uint32_t* type,
                     std::uint8_t* data, std::uint32_t* size) {
  return Locked(ERROR_REGISTRY_IO_FAILED, [&](Registry& registry) {
    const OpenKey* open = registry.Find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    auto entry = registry.Store().ValueAt(open->id, index);
    if (!entry) return ERROR_NO_MORE_ITEMS;
    // The name goes first: if it does not fit, type and data are left alone. If only the data does
    // not fit, name and type have already been written when ERROR_MORE_DATA comes back.
    if (LSTATUS status = CopyName(entry->name, name, nameChars); status != ERROR_SUCCESS) return status;
    if (type) *type = entry->type;
    return CopyOut(entry->data, data, size);
  });
}

HRESULT RegistryGetDWORD(HKEY root, const char16_t* subkey, const char16_t* valueName, std::uint32_t* value) {
  if (!value) return E_INVALIDARG;
  return Locked(HResultFromWin32(ERROR_REGISTRY_IO_FAILED), [&](Registry& registry) {
    ValueEntry entry;
    HRESULT result = ReadForBroker(registry, root, subkey, valueName, REG_DWORD, entry);
    if (result != S_OK) return result;
    // The type alone does not prove the length, and the copy below reads exactly 4 bytes.
    if (entry.data.size() != sizeof(std::uint32_t)) return HResultFromWin32(ERROR_DATATYPE_MISMATCH);
    std::memcpy(value, entry.data.data(), sizeof(std::uint32_t));
    return S_OK;
  });
}

HRESULT RegistryGetString(HKEY root, const char16_t* subkey, const char16_t* valueName, char16_t* buffer,
                          std::uint32_t capacity) {
  if (!buffer || capacity == 0) return E_INVALIDARG;
  return Locked(HResultFromWin32(ERROR_REGISTRY_IO_FAILED), [&](Registry& registry) {
    ValueEntry entry;
    HRESULT result = ReadForBroker(registry, root, subkey, valueName, REG_SZ, entry);
    if (result != S_OK) return result;
    // Turns bytes into UTF-16 units; an odd last byte is dropped, so 7 bytes give 3 units.
    std::u16string_view text(reinterpret_cast<const char16_t*>(entry.data.data()), entry.data.size() / 2);
    // Cuts at the first NUL. Without one, find returns npos and substr keeps the whole text. A
    // stored "ab" with its NUL is 6 bytes or 3 units, and leaves 2.
    text = text.substr(0, text.find(u'\0'));
    // `capacity` counts the closing NUL, so "ab" needs 3. When it does not fit, the buffer is left
    // untouched rather than filled with a shortened text.
    if (text.size() + 1 > capacity) return HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return S_OK;
  });
}

HRESULT RegistrySetDWORD(HKEY root, const char16_t* subkey, const char16_t* valueName, std::uint32_t value) {
  return Locked(HResultFromWin32(ERROR_REGISTRY_IO_FAILED), [&](Registry& registry) {
    return WriteForBroker(registry, root, subkey, valueName, REG_DWORD, BytesOf(&value, sizeof value));
  });
}

HRESULT RegistrySetString(HKEY root, const char16_t* subkey, const char16_t* valueName, const char16_t* text) {
  if (!text) return E_INVALIDARG;
  std::u16string_view view(text);
  return Locked(HResultFromWin32(ERROR_REGISTRY_IO_FAILED), [&](Registry& registry) {
    // Stores the closing NUL along with the text, 2 bytes to a unit: "ab" becomes 6 bytes.
    return WriteForBroker(registry, root, subkey, valueName, REG_SZ, BytesOf(text, (view.size() + 1) * 2));
  });
}

HRESULT RegistryNotifyCallback(HKEY root, const char16_t* subkey, const char16_t* valueName,
                               RegistryNotifyCallbackFunction callback, std::uintptr_t userData,
                               const NotificationCondition* condition, HREGNOTIFY* notification) {
  if (!callback || !notification) return E_INVALIDARG;
  if (condition) return E_NOTIMPL;
  // Carries the step out of the block below, whose end releases the lock; the step can then use
  // the registry or set the next step without blocking itself.
  std::function<void()> beforeWatch;
  {
    auto state = Watches().Lock();
    // A planned failure returns before the step is taken, which leaves the step waiting for the
    // next call.
    if (state.test().watchFailure.NextCallFails()) return wintypes::E_OUTOFMEMORY;
    beforeWatch = std::exchange(state.test().beforeNextWatch, nullptr);
  }
  if (beforeWatch) beforeWatch();  // a test's step, outside every lock
  return Locked(HResultFromWin32(ERROR_REGISTRY_IO_FAILED), [&](Registry& registry) {
    auto path = registry.Resolve(root, subkey);
    if (!path) return HResultFromWin32(ERROR_INVALID_HANDLE);
    // A null name stays empty here and so remains distinct from u"", which is passed on as a name
    // of length zero.
    std::optional<std::u16string> name;
    if (valueName) name = detail::Fold(valueName);
    *notification = reinterpret_cast<HREGNOTIFY>(
        registry.Notifier().Add(std::move(path->folded), std::move(name), callback, userData));
    return S_OK;
  });
}

// Not under the registry lock: it may wait for a running callback, which may
// itself be inside a registry call.
HRESULT RegistryCloseNotification(HREGNOTIFY notification) {
  ++callCount;
  // This call does not go through Locked, so it counts itself and catches a failed open on its
  // own.
  try {
    bool removed = Instance().Notifier().Remove(reinterpret_cast<std::uintptr_t>(notification));
    return removed ? S_OK : E_INVALIDARG;
  } catch (const std::exception&) {
    return HResultFromWin32(ERROR_REGISTRY_IO_FAILED);
  }
}

WaitAllowance::WaitAllowance(std::chrono::milliseconds total) : allowance_(total) {
  // The registry calls of this thread find the allowance through this pointer. It points into this
  // object, which is why the class cannot be copied.
  detail::ThreadWaitAllowance() = &allowance_;
}

// The pointer is cleared, not set back to an earlier one, so a second allowance on the same thread
// would end the first one's effect.
WaitAllowance::~WaitAllowance() { detail::ThreadWaitAllowance() = nullptr; }

std::array<std::filesystem::path, 3> DatabaseFiles() {
  std::filesystem::path file = DatabaseFile();
  // The endings are added to the text of the file name, giving "registry.db-wal"; joining them as
  // paths would name a file inside a folder.
  return {file, file.string() + "-wal", file.string() + "-shm"};
}

std::string UnavailableReason() {
  std::lock_guard<std::mutex> guard(instanceLock);
  return unavailableReason;
}

namespace testing {

void Reopen() {
  std::lock_guard<std::mutex> guard(instanceLock);
  // Drops the open handles and registered notifications along with the store, so no registry call
  // may be running. The next call opens the database under the device root of that moment.
  instance.reset();
  unavailableReason.clear();
  // Makes the next failure count as the first in a row, so it is reported again.
  unavailableReported = false;
}

std::uint64_t CallCount() { return callCount.load(); }

// The qualifier is needed: without it the name would find this function itself and call it without
// end.
std::filesystem::path DatabaseFile() { return winreg::DatabaseFile(); }

WatchControl::WatchControl() { Watches().StartRecording(); }

WatchControl::~WatchControl() { Watches().Reset(); }

void WatchControl::FailNth(int n) { Watches().Lock().test().watchFailure.FailNth(n); }

void WatchControl::FailEvery(bool fail) { Watches().Lock().test().watchFailure.FailEvery(fail); }

// Replaces a step that has not run yet; an empty function takes it away.
void WatchControl::BeforeNext(std::function<void()> step) { Watches().Lock().test().beforeNextWatch = std::move(step); }

}  // namespace testing

}  // namespace winreg
