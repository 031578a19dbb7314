/*
 * Supplies the root and subkey a value's watch is registered on, and turns a write without a
 * writer into an assertion report.
 */
#include "services/machine_status/registryvalue/registry_access.h"

#include "molvo_base/debug.h"

namespace Lumvik::Services::registry_access {

KeyLocation LocationOf(const RegistryKey& key) { return KeyLocation{key.GetRoot(), key.GetSubkey()}; }

void ReportMissingWriter() {
  molvo::Debug::AssertFailure("_unconverter != NULL || _setter != NULL", "registryvalue", 170);
}

}  // namespace Lumvik::Services::registry_access
