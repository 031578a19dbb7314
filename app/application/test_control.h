// Test face of the application singleton (never called by the system
// itself): tests build and tear down the application more than once per
// process. UI thread.
#pragma once

namespace Lumvik::testing {

// Destroys the singleton now, as the process exit would; nothing when none exists.
void DestroyApplication();

}  // namespace Lumvik::testing
