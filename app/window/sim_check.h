// The SIM check run once after start-up and on every WM_SIM_CHECK: when the
// phone is locked behind its SIM, the SIM manager "Cardell.exe" is started so
// the user can unlock it.
//
// The check opens a SIM handle of the cellular core, reads the phone-locked
// state and closes the handle. States 0 and 1 are not locked; a SIM that is
// absent or unavailable, or a handle that cannot be opened, ends the check.
// Starting the SIM manager is written to `log` at the debug level, a state
// that cannot be read at the warning level. UI thread.
#pragma once

#include "foundation/log/log_line.h"

namespace Lumvik {

inline constexpr const char16_t* kSimManagerProgram = u"Cardell.exe";

void CheckSimState(const LogPtr& log);

}  // namespace Lumvik
