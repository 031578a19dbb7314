/*
 * Reads and writes settings through one RegistryKey and turns the registry's change reports into
 * events. GetValueChangedEvent creates an event and a watch record per key and gives the record's
 * address to the registry; OnRegistryChange gets that address back and posts, and
 * RaiseValueChanged reopens the key and fires. Getters start from an empty or zero value and
 * ignore the call's result, so a failed read is not reported to the caller.
 */
#include "services/store/persistant_storage_provider.h"

#include <utility>

#include "foundation/dispatch/dispatcher.h"

namespace Lumvik::Services {

using namespace winreg;

PersistantStorageProvider::~PersistantStorageProvider() {
  // Closing before cancelling matters: a report arriving between the two would otherwise queue a
  // call after its id had been cancelled.
  for (EventInfo& info : m_Watched) {
    if (info.notification) RegistryCloseNotification(info.notification);
    if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(info.postingId);
    info.event = nullptr;
  }
}

// The key object is made on first use and then shared by the getters, the setters and
// RaiseValueChanged.
RegistryKey& PersistantStorageProvider::Key() {
  if (!m_Key) m_Key = std::make_shared<RegistryKey>(HKEY_CURRENT_USER, BString(kSubkey));
  return *m_Key;
}

bool PersistantStorageProvider::SetStringValue(BString key, BString value) {
  return Key().SetString(std::move(key), std::move(value));
}

BString PersistantStorageProvider::GetStringValue(BString key) {
  BString value;
  Key().GetString(std::move(key), value);
  return value;
}

// The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF and GetIntValue turns it back into
// -1.
bool PersistantStorageProvider::SetIntValue(BString key, std::int32_t value) {
  return Key().SetDWORD(std::move(key), static_cast<std::uint32_t>(value));
}

std::int32_t PersistantStorageProvider::GetIntValue(BString key) {
  std::uint32_t value = 0;
  Key().GetDWORD(std::move(key), value);
  return static_cast<std::int32_t>(value);
}

bool PersistantStorageProvider::SetBinaryValue(BString key, BinaryRegistryData value) {
  // Key and value are passed without moving, because the second call needs them again when the
  // first returns false.
  return Key().SetBinary(key, value) || CreateBinaryValue(key, value);
}

bool PersistantStorageProvider::CreateBinaryValue(const BString& key, const BinaryRegistryData& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSubkey, 0, nullptr, 0, 0, nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return false;
  // Success includes the flush, so a value that was set but could not be flushed reports false.
  // The handle is closed on either outcome.
  const bool written =
      RegSetValueEx(handle, key.text(), 0, REG_BINARY, value.GetData(), value.GetCount()) == ERROR_SUCCESS &&
      RegFlushKey(handle) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return written;
}

BinaryRegistryData PersistantStorageProvider::GetBinaryValue(BString key) {
  BinaryRegistryData value;
  Key().GetBinary(std::move(key), value);
  return value;
}

ValueChangedEvent* PersistantStorageProvider::GetValueChangedEvent(BString key) {
  const auto found = m_Events.find(key);
  // A repeated request returns the same event and adds no second watch, so one change is not
  // reported twice.
  if (found != m_Events.end()) return found->second.get();
  const std::int32_t postingId = Dispatcher::GetMain().NewId();  // throws before anything changes
  ValueChangedEvent* event = m_Events.emplace(key, std::make_unique<ValueChangedEvent>()).first->second.get();
  // A std::list does not move its elements when it grows, so the address given to the registry
  // stays good; a vector would break it. The fields are filled in before registration because a
  // report may arrive on the notifier thread right away.
  EventInfo& info = m_Watched.emplace_back();
  info.postingId = postingId;
  info.event = event;
  info.provider = this;
  RegistryNotifyCallback(HKEY_CURRENT_USER, kSubkey, key.text(), &OnRegistryChange,
                         reinterpret_cast<std::uintptr_t>(&info), nullptr, &info.notification);
  return event;
}

// Copies the two pointers out of the record, so the posted call does not depend on it. Without a
// dispatcher the report is dropped.
void PersistantStorageProvider::OnRegistryChange(HREGNOTIFY, std::uintptr_t userData, const void*, std::uint32_t) {
  const auto* info = reinterpret_cast<const EventInfo*>(userData);
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!dispatcher) return;
  PersistantStorageProvider* provider = info->provider;
  ValueChangedEvent* event = info->event;
  dispatcher->Post(info->postingId, [provider, event] { provider->RaiseValueChanged(*event); });
}

void PersistantStorageProvider::RaiseValueChanged(ValueChangedEvent& event) {
  // Reopening comes before the event, so a handler that reads the setting already goes through the
  // refreshed key.
  Key().Open(true);
  event.Invoke();
}

}  // namespace Lumvik::Services
