// PersistantStorageProvider: the settings of lifetime 1, kept as registry
// values of HKCU "Software\Qor\Lumvik" (text REG_SZ, integers REG_DWORD,
// binaries REG_BINARY), named by the setting's key.
//
// Writes return the registry's success and fire nothing themselves: a key's
// change event fires when the registry reports a change of its value, made by
// this process or any other. The report arrives on the registry's notifier
// thread, which only posts to the main Dispatcher under the key's posting id;
// the event fires when the UI thread runs that call, once per report, in order.
// The destructor closes each notification and then cancels its posting id, so
// no call of a destroyed provider ever runs. UI thread only, apart from the
// notification callback, which touches nothing but its own record.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "foundation/registry/registry_key.h"
#include "platform/registry/registry.h"
#include "services/store/storage_provider.h"

namespace Lumvik::Services {

class PersistantStorageProvider final : public IStorageProvider {
 public:
  // The key under HKEY_CURRENT_USER.
  static constexpr const char16_t* kSubkey = u"Software\\Qor\\Lumvik";

  // One watched setting; stays at one address while its notification lives.
  struct EventInfo {
    winreg::HREGNOTIFY notification = nullptr;
    std::int32_t postingId = 0;
    ValueChangedEvent* event = nullptr;
    PersistantStorageProvider* provider = nullptr;
  };

  PersistantStorageProvider() = default;
  ~PersistantStorageProvider() override;
  PersistantStorageProvider(const PersistantStorageProvider&) = delete;
  PersistantStorageProvider& operator=(const PersistantStorageProvider&) = delete;

  bool SetStringValue(BString key, BString value) override;
  BString GetStringValue(BString key) override;
  bool SetIntValue(BString key, std::int32_t value) override;
  std::int32_t GetIntValue(BString key) override;
  // Creates the value when it does not exist yet as a binary value.
  bool SetBinaryValue(BString key, BinaryRegistryData value) override;
  BinaryRegistryData GetBinaryValue(BString key) override;
  // The first request for a key also starts watching its registry value.
  ValueChangedEvent* GetValueChangedEvent(BString key) override;

 private:
  static void OnRegistryChange(winreg::HREGNOTIFY notification, std::uintptr_t userData, const void* data,
                               std::uint32_t size);
  // On the UI thread: makes a key created since the first read readable, then fires.
  void RaiseValueChanged(ValueChangedEvent& event);
  RegistryKey& Key();
  // Writes a new REG_BINARY value, which RegistryKey::SetBinary never creates.
  static bool CreateBinaryValue(const BString& key, const BinaryRegistryData& value);

  RegistryKeyPtr m_Key;
  std::list<EventInfo> m_Watched;
  std::map<BString, std::unique_ptr<ValueChangedEvent>> m_Events;
};

}  // namespace Lumvik::Services
