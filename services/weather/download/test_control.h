// Test face of the weather download service: tests that give each case a
// device root of its own start the process-wide service afresh.
#pragma once

namespace Lumvik::Services::Weather::testing {

// Drops the service's requests (without cancelling them), its forecast
// cache, store and loggers (the HTTP client's too), so nothing outlives a
// test's log manager; the next weather service starts it again.
void ResetDownloadService();

}  // namespace Lumvik::Services::Weather::testing
