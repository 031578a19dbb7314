// The phone's identity as the network bootstrap sends it: the MEID and the
// NAI asked of the radio interface, and the MSISDN (the phone's own number)
// read through telephony.
//
// Reading blocks the calling thread for at most 2000 ms per radio query, and
// not at all for a query the radio refuses at once (this device has no modem:
// it refuses both). Whatever cannot be read stays empty; the MSISDN is read
// only while the radio interface is up. The radio answers on its own thread,
// which writes only the reader's texts and signal.
#pragma once

#include "foundation/string/bstring.h"

namespace Lumvik::Services::HalvekBootstrap {

struct DeviceIdentity {
  BString meid;    // at most 15 characters
  BString msisdn;  // at most 255 characters
  BString nai;     // at most 72 characters
};

DeviceIdentity ReadDeviceIdentity();

}  // namespace Lumvik::Services::HalvekBootstrap
