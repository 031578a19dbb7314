// The Bluetooth radio mode of the device.
//
// Production face. The radio's state is the device state value HKLM
// "System\State\Hardware" "Bluetooth" of the registry: its low two bits are
// 0 off, 1 connectable and 3 discoverable; the other bits (0x8: a radio is
// present) are kept. Setting a mode rewrites those bits, so every watcher of
// the state value hears of it. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/error_codes.h"

namespace bluetooth {

enum BTH_RADIO_MODE : std::uint32_t {
  BTH_POWER_OFF = 0,
  BTH_CONNECTABLE = 1,
  BTH_DISCOVERABLE = 2,
};

using wintypes::ERROR_INVALID_PARAMETER;
using wintypes::ERROR_SERVICE_NOT_ACTIVE;
using wintypes::ERROR_SUCCESS;

// 0 on success; ERROR_INVALID_PARAMETER for an unknown mode.
int BthSetMode(std::uint32_t mode);
int BthGetMode(std::uint32_t* mode);

}  // namespace bluetooth
