// Lumvik::Services::CommunicationsSettings::SettingsItemManager: whether each
// switch of the communication settings (flight mode, phone, Bluetooth, WiFi,
// push mail) can be used now, recomputed whenever a device value it depends
// on changes, with an event per switch whose state changed.
//
// The manager has five fixed items, each with the requirements it depends on
// (evaluated in order, stopping at the first that fails). It reads the device
// values through a MachineStatus of its own and never writes them. It watches
// FlightModeOff, PhoneRadioOn, WifiOn, DataRadioOn and SyncConfigured; each
// change posts one Update to the main Dispatcher, and the event fires on the
// UI thread with the item's type, once per changed item, in item order.
//
// Collections handed out share the items (not copies) and keep them alive
// after the manager is gone; items never change type or requirements, only
// their enabled flags, and only in Update. Construction needs the main
// Dispatcher. UI thread, except the watch callbacks, which only post.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/collections/shared_vector_collection.h"
#include "foundation/script/event.h"
#include "platform/registry/registry.h"
#include "services/machine_status/status/machine_status.h"

namespace Lumvik::Services::CommunicationsSettings {

class SettingType {
 public:
  enum Value : std::int32_t {
    NONE = 0,
    AirplaneMode = 1,
    Phone = 2,
    Bluetooth = 3,
    WiFi = 4,
    DataConnections = 5,
    MicrosoftPush = 6,
  };
};

using SettingsRequirementsValue = std::int32_t;

// What a switch may depend on. Any other value always holds.
class SettingsRequirements {
 public:
  enum Value : SettingsRequirementsValue {
    AirplaneModeOff = 0,  // FlightModeOff
    InternetAccess = 1,   // WifiOn, or else PhoneRadioOn
    SyncConfigured = 2,   // SyncConfigured (scripts have no constant for it)
    CellularRadioOn = 3,  // PhoneRadioOn
  };
};

struct SettingsItem {
  std::int32_t Type = SettingType::NONE;
  std::vector<SettingsRequirementsValue> Requirements;
  bool Enabled = false;
};

using SettingsItemCollection = SharedVectorCollection<SettingsItem>;

// The event: OnEnabledChanged, fired with the Type of an item whose flag changed.
class SettingsItemManager : public calvane::event<void(std::int32_t)> {
 public:
  SettingsItemManager();
  ~SettingsItemManager() override;
  SettingsItemManager(const SettingsItemManager&) = delete;
  SettingsItemManager& operator=(const SettingsItemManager&) = delete;

  // A new collection over the items, holding one reference for the caller.
  SettingsItemCollection* GetAllSettingsItems();
  // The enabled flag of the first item of that type; false when none has it.
  bool GetEnabled(std::int32_t type) const;
  calvane::event<void(std::int32_t)>& OnEnabledChanged() { return *this; }

  // Recomputes every flag from the device values read now.
  void Update();

 private:
  using WatchedValue = RegistryValue<unsigned int, bool>;
  static constexpr std::size_t kWatchCount = 5;

  std::array<WatchedValue*, kWatchCount> WatchedValues();
  bool Holds(SettingsRequirementsValue requirement);
  // Posted by a watch: reads the changed values afresh, then Update.
  void UpdateAfterChange();
  static void OnWatchedValueChanged(winreg::HREGNOTIFY, std::uintptr_t manager, const void*, std::uint32_t);

  std::shared_ptr<std::vector<SettingsItem>> m_Items;
  std::array<winreg::HREGNOTIFY, kWatchCount> m_Watches{};
  MachineStatus m_Status;
  std::int32_t m_PostId;
};

}  // namespace Lumvik::Services::CommunicationsSettings
