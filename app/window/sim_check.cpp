/*
 * Opens a SIM handle, has one helper read the locked state and act on it, and closes the handle
 * whichever way the helper returned.
 */
#include "app/window/sim_check.h"

#include "foundation/log/shell_log.h"
#include "platform/cellcore/sim.h"
#include "platform/process/process.h"

namespace Lumvik {

namespace {

constexpr std::int32_t kDebugLevel = 0;

// Every state except 0 and 1 counts as locked, so 2 or a value not known here starts the SIM
// manager.
bool IsLocked(std::uint32_t state) { return state != 0 && state != 1; }

void ActOnLockedState(cellcore::HSIM sim, const LogPtr& log) {
  std::uint32_t state = 0;
  const cellcore::HRESULT result = cellcore::SimGetPhoneLockedState(sim, &state);
  // Tested ahead of the general failure check, so an absent or unavailable SIM ends quietly,
  // without a warning.
  if (result == cellcore::kSimNotPresent || result == cellcore::kSimUnavailable) return;
  if (wintypes::Failed(result)) {
    LogLine(log, Log::kWarningLevel, u"The SIM's phone-locked state could not be read; the SIM check ends");
    return;
  }
  if (!IsLocked(state)) return;
  LogLine(log, kDebugLevel, u"The phone is locked (state ", state, u"): starting ", kSimManagerProgram);
  process::Launch(kSimManagerProgram, u"");
}

}  // namespace

void CheckSimState(const LogPtr& log) {
  cellcore::HSIM sim = 0;
  if (cellcore::SimInitialize(&sim) != cellcore::S_OK) return;
  ActOnLockedState(sim, log);
  cellcore::SimDeinitialize(sim);
}

}  // namespace Lumvik
