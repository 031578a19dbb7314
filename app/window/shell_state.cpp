/*
 * Keeps the shell's single state object, built on the first call, and fills in the two message
 * numbers registered for their names.
 */
#include "app/window/shell_state.h"

#include "app/window/shell_messages.h"
#include "platform/windows/messages.h"

namespace Lumvik {

ShellState& GetShellState() {
  static ShellState state;
  return state;
}

void RegisterShellMessages() {
  ShellState& state = GetShellState();
  state.appNotifyMessage = win::RegisterWindowMessage(kAppNotifyMessageName);
  state.pingMessage = win::RegisterWindowMessage(kAppPingMessageName);
}

}  // namespace Lumvik
