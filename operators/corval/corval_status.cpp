/*
 * Ties each setting to a value name under one of two registry keys, with a converter from the raw
 * form and a default. The clock settings use the user's key and the program paths the machine's.
 * All the wiring happens in the constructor's initialiser list.
 */
#include "operators/corval/corval_status.h"

#include <memory>

#include "platform/registry/registry.h"

namespace Lumvik::Operators::Corval {

namespace {

constexpr const char16_t* kSettingsKey = u"Software\\Qor\\Lumvik\\Corval";

ClockTypes::Value ClockTypeFromRaw(const unsigned int& raw) {
  // The raw value is unsigned, so one upper bound is enough: 3 and 0xFFFFFFFF both become Analog.
  return raw <= ClockTypes::None ? static_cast<ClockTypes::Value>(raw) : ClockTypes::Analog;
}
// Negative positions survive the unsigned form: -5 is written as 0xFFFFFFFB and reads back as -5.
std::int32_t PositionFromRaw(const unsigned int& raw) { return static_cast<std::int32_t>(raw); }
unsigned int PositionToRaw(const unsigned int&, const std::int32_t& position) {
  return static_cast<unsigned int>(position);
}
BString SameText(const BString& raw) { return raw; }

}  // namespace

// The two keys are declared before the values in the class and so are built first; moving them
// below would hand the values empty pointers. Only the positions get a second converter, the one
// that turns a value back into its raw form.
CorvalStatus::CorvalStatus()
    : m_UserKey(std::make_shared<Services::RegistryKey>(winreg::HKEY_CURRENT_USER, kSettingsKey)),
      m_MachineKey(std::make_shared<Services::RegistryKey>(winreg::HKEY_LOCAL_MACHINE, kSettingsKey)),
      ClockType(m_UserKey, u"ClockType", &ClockTypeFromRaw, 0u),
      AnalogXPosition(m_UserKey, u"AnalogXPosition", &PositionFromRaw, &PositionToRaw, 0u),
      AnalogYPosition(m_UserKey, u"AnalogYPosition", &PositionFromRaw, &PositionToRaw, 0u),
      DigitalXPosition(m_UserKey, u"DigitalXPosition", &PositionFromRaw, &PositionToRaw, 0u),
      DigitalYPosition(m_UserKey, u"DigitalYPosition", &PositionFromRaw, &PositionToRaw, 0u),
      CallPlanPath(m_MachineKey, u"CallPlanPath", &SameText, BString()),
      CallPlanArguments(m_MachineKey, u"CallPlanArguments", &SameText, BString()),
      DeviceStatusPath(m_MachineKey, u"DeviceStatusPath", &SameText, BString()),
      DeviceStatusArguments(m_MachineKey, u"DeviceStatusArguments", &SameText, BString()),
      HomeSettingsPath(m_MachineKey, u"HomeSettingsPath", &SameText, BString()),
      HomeSettingsArguments(m_MachineKey, u"HomeSettingsArguments", &SameText, BString()),
      SearchPath(m_MachineKey, u"SearchPath", &SameText, BString()),
      SearchArguments(m_MachineKey, u"SearchArguments", &SameText, BString()),
      RecentEventsPath(m_MachineKey, u"RecentEventsPath", &SameText, BString()),
      RecentEventsArguments(m_MachineKey, u"RecentEventsArguments", &SameText, BString()) {}

CorvalStatus::~CorvalStatus() = default;

}  // namespace Lumvik::Operators::Corval
