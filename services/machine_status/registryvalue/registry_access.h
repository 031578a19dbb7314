// What every RegistryValue shares, whatever its raw form: typed reads and
// writes of the raw registry forms, where its key lives (for change
// notifications), and the report of a write to a value that cannot be written.
// Used by registryvalue.h; not a header of its own concept for other code.
#pragma once

#include <cstdint>

#include "foundation/registry/binary_registry_data.h"
#include "foundation/registry/registry_key.h"
#include "foundation/string/bstring.h"
#include "platform/registry/registry.h"

namespace Lumvik::Services::registry_access {

// The raw forms: REG_DWORD, string and REG_BINARY values.
inline bool Read(RegistryKey& key, const BString& name, unsigned int& value) { return key.GetDWORD(name, value); }
inline bool Read(RegistryKey& key, const BString& name, BString& value) { return key.GetString(name, value); }
inline bool Read(RegistryKey& key, const BString& name, BinaryRegistryData& value) {
  return key.GetBinary(name, value);
}
inline bool Write(RegistryKey& key, const BString& name, unsigned int value) { return key.SetDWORD(name, value); }
inline bool Write(RegistryKey& key, const BString& name, const BString& value) { return key.SetString(name, value); }
inline bool Write(RegistryKey& key, const BString& name, const BinaryRegistryData& value) {
  return key.SetBinary(name, value);
}

// The root and subkey path that a key was made with.
struct KeyLocation {
  winreg::HKEY root;
  BString subkey;
};
KeyLocation LocationOf(const RegistryKey& key);

// Reports through the engine's assertion reporter that a value with neither
// unconverter nor setter was written.
void ReportMissingWriter();

}  // namespace Lumvik::Services::registry_access
