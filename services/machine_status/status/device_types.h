// The enumerations of the device values: key-click and screen-tap volume
// levels, ring modes, profiles, cellular network types, the Bluetooth radio
// state and the busy status of appointments. Each is a class with a nested
// `Value` enumeration, whose numbers scripts see as constants. The
// enumerations have a fixed underlying type, so any number a script passes is
// a defined value (writers refuse unknown ones).
#pragma once

#include <type_traits>

#include "foundation/string/bstring.h"
#include "services/machine_status/registryvalue/registryvalue.h"

namespace Lumvik::Services {

class VolumeLevel {
 public:
  enum Value : int { None = 0, Mute = 1, Soft = 2, Loud = 3 };
};

class RingModeType {
 public:
  enum Value : int {
    None = 0,
    Silent = 1,
    Ring = 2,
    Vibrate = 3,
    VibrateThenRing = 4,
    VibrateAndRing = 5,
    IncreasingRing = 6,
    RingOnce = 7,
  };
};

class Profile {
 public:
  enum Value : int { Normal = 0, Silent = 1, Vibrate = 2, Automatic = 3 };
};

class NetworkType {
 public:
  enum Value : int { None = 0, CSD = 1, GPRS = 2, EDGE = 3, RTT = 4, EVDO = 5, EVDV = 6, UMTS = 7, HSDPA = 8 };
};

class BluetoothConnectionStatus {
 public:
  enum Value : int { None = 0, Off = 1, Connectable = 2, Discoverable = 3 };
};

class BusyStatus {
 public:
  enum Value : int { None = 0, Busy = 1, Free = 2, OutOfOffice = 3, Tentative = 4 };
};

// Writing the profile through a value without writer stays silent, like the
// plain DWORD values.
template <>
struct ReportsMissingWriter<BString, Profile::Value> : std::false_type {};

}  // namespace Lumvik::Services
