// Reads and writes of single registry values that no MachineStatus holds
// ("InitVol", "SavedVolume", notification options, the WLAN device name),
// each through a temporary RegistryValue over a temporary key, like every
// other registry access of the device values. Needs the main Dispatcher (the
// values take ids). Nothing throws for a missing key or value; writes are not
// checked. Any thread.
#pragma once

#include "foundation/string/bstring.h"
#include "platform/registry/registry.h"

namespace Lumvik::Services {

unsigned int ReadAuxiliaryDword(winreg::HKEY root, const char16_t* subkey, const char16_t* name,
                                unsigned int fallback = 0);
void WriteAuxiliaryDword(winreg::HKEY root, const char16_t* subkey, const char16_t* name, unsigned int value);
// The empty string when missing.
BString ReadAuxiliaryString(winreg::HKEY root, const char16_t* subkey, const char16_t* name);

}  // namespace Lumvik::Services
