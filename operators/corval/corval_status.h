// Lumvik::Operators::Corval::CorvalStatus: the device status of the Corval
// edition, with the edition's own settings on top of every MachineStatus value.
//
// HKCU "Software\Qor\Lumvik\Corval" holds the clock style and the clock
// positions (the positions are written when a script sets them); HKLM
// "Software\Qor\Lumvik\Corval" holds the paths and arguments of the operator's
// programs, which the shell only reads. Like MachineStatus, every value reads
// the registry when asked, and objects may live side by side. Needs the main
// Dispatcher; belongs to the thread that made it.
#pragma once

#include <cstdint>

#include "foundation/registry/registry_key.h"
#include "foundation/string/bstring.h"
#include "services/machine_status/registryvalue/registryvalue.h"
#include "services/machine_status/status/machine_status.h"

namespace Lumvik::Operators::Corval {

struct ClockTypes {
  enum Value : std::int32_t { Analog = 0, Digital = 1, None = 2 };
};

class CorvalStatus : public Services::MachineStatus {
 public:
  CorvalStatus();
  ~CorvalStatus() override;

 private:
  Services::RegistryKeyPtr m_UserKey;
  Services::RegistryKeyPtr m_MachineKey;

 public:
  // 0, 1 and 2 as they stand; anything else (or nothing) reads as Analog.
  Services::RegistryValue<unsigned int, ClockTypes::Value> ClockType;
  Services::RegistryValue<unsigned int, std::int32_t> AnalogXPosition;
  Services::RegistryValue<unsigned int, std::int32_t> AnalogYPosition;
  Services::RegistryValue<unsigned int, std::int32_t> DigitalXPosition;
  Services::RegistryValue<unsigned int, std::int32_t> DigitalYPosition;
  Services::RegistryValue<BString> CallPlanPath;
  Services::RegistryValue<BString> CallPlanArguments;
  Services::RegistryValue<BString> DeviceStatusPath;
  Services::RegistryValue<BString> DeviceStatusArguments;
  Services::RegistryValue<BString> HomeSettingsPath;
  Services::RegistryValue<BString> HomeSettingsArguments;
  Services::RegistryValue<BString> SearchPath;
  Services::RegistryValue<BString> SearchArguments;
  Services::RegistryValue<BString> RecentEventsPath;
  Services::RegistryValue<BString> RecentEventsArguments;
};

}  // namespace Lumvik::Operators::Corval
