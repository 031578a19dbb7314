/*
 * Keeps an enabled flag for each communication switch in step with the device values it depends
 * on. A registry watch calls OnWatchedValueChanged, which posts UpdateAfterChange to the
 * dispatcher; that reopens the keys and runs Update, where Holds tests the requirements and a
 * changed flag fires the event. The item vector is shared with the collections handed out, so they
 * see flag changes without being fetched again.
 */
#include "services/machine_status/communications/settings_item_manager.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/dispatch/dispatcher.h"

namespace Lumvik::Services::CommunicationsSettings {
namespace {

using enum SettingsRequirements::Value;

struct ItemDefinition {
  SettingType::Value type;
  std::vector<SettingsRequirementsValue> requirements;
};

std::shared_ptr<std::vector<SettingsItem>> MakeItems() {
  const ItemDefinition definitions[] = {
      {SettingType::AirplaneMode, {}},
      {SettingType::Phone, {AirplaneModeOff}},
      {SettingType::Bluetooth, {AirplaneModeOff}},
      {SettingType::WiFi, {AirplaneModeOff}},
      {SettingType::MicrosoftPush, {InternetAccess, SyncConfigured, AirplaneModeOff}},
  };
  auto items = std::make_shared<std::vector<SettingsItem>>();
  for (const ItemDefinition& definition : definitions) {
    items->push_back({definition.type, definition.requirements, false});
  }
  return items;
}

// A value whose converter cannot tell (flight mode when the platform does
// not answer) counts as not holding.
bool Read(RegistryValue<unsigned int, bool>& value) {
  try {
    return value.GetValue();
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

// Watches are set before the first Update, so a change during that first read still leads to
// another one. Every flag starts as false; the first Update therefore fires for each item that is
// usable, before a handler can be connected.
SettingsItemManager::SettingsItemManager() : m_Items(MakeItems()), m_PostId(Dispatcher::GetMain().NewId()) {
  const std::array<WatchedValue*, kWatchCount> values = WatchedValues();
  for (std::size_t i = 0; i < kWatchCount; ++i) {
    values[i]->WatchRaw(&OnWatchedValueChanged, reinterpret_cast<std::uintptr_t>(this), m_Watches[i]);
  }
  Update();
}

// Watches are closed before the cancel, so that none is left open to post under an id already
// cancelled. The posted calls hold a bare pointer to this object and rely on the cancel.
SettingsItemManager::~SettingsItemManager() {
  for (winreg::HREGNOTIFY& watch : m_Watches) {
    if (watch) winreg::RegistryCloseNotification(watch);
    watch = nullptr;
  }
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostId);
}

SettingsItemCollection* SettingsItemManager::GetAllSettingsItems() {
  auto* collection = new SettingsItemCollection(m_Items);
  IntrusiveAddRef(collection);
  return collection;
}

bool SettingsItemManager::GetEnabled(std::int32_t type) const {
  const auto item = std::find_if(m_Items->begin(), m_Items->end(),
                                 [type](const SettingsItem& candidate) { return candidate.Type == type; });
  return item != m_Items->end() && item->Enabled;
}

void SettingsItemManager::Update() {
  for (SettingsItem& item : *m_Items) {
    bool enabled = true;
    for (std::size_t i = 0; enabled && i < item.Requirements.size(); ++i) enabled = Holds(item.Requirements[i]);
    if (enabled == item.Enabled) continue;
    // The flag is stored before the event fires, so a handler that calls GetEnabled sees the new
    // state of this item; items further down still have their old flags.
    item.Enabled = enabled;
    Invoke(item.Type);
  }
}

std::array<SettingsItemManager::WatchedValue*, SettingsItemManager::kWatchCount> SettingsItemManager::WatchedValues() {
  return {&m_Status.FlightModeOff, &m_Status.PhoneRadioOn, &m_Status.WifiOn, &m_Status.DataRadioOn,
          &m_Status.SyncConfigured};
}

bool SettingsItemManager::Holds(SettingsRequirementsValue requirement) {
  switch (requirement) {
    case AirplaneModeOff: return Read(m_Status.FlightModeOff);
    // With flight mode off, WiFi off and the phone radio on, push mail passes here through the
    // phone radio and is then decided by SyncConfigured.
    case InternetAccess: return Read(m_Status.WifiOn) || Read(m_Status.PhoneRadioOn);
    case SyncConfigured: return Read(m_Status.SyncConfigured);
    case CellularRadioOn: return Read(m_Status.PhoneRadioOn);
    default: return true;
  }
}

void SettingsItemManager::UpdateAfterChange() {
  for (WatchedValue* value : WatchedValues()) value->ReopenKey();
  Update();
}

void SettingsItemManager::OnWatchedValueChanged(winreg::HREGNOTIFY, std::uintptr_t manager, const void*,
                                                std::uint32_t) {
  auto* self = reinterpret_cast<SettingsItemManager*>(manager);
  if (Dispatcher* dispatcher = Dispatcher::Find())
    dispatcher->Post(self->m_PostId, [self] { self->UpdateAfterChange(); });
}

}  // namespace Lumvik::Services::CommunicationsSettings
