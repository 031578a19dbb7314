// PlayerWindow: hosts a Player on the calling thread. It creates the player's
// window (class "TUNE_DECK_ENG", by which the shell finds the player), watches
// "command" and hands each change to the player on this thread, and updates
// the position four times a second while the thread runs its message loop.
// Closing the window (WM_CLOSE) ends the loop.
#pragma once

#include "platform/registry/registry.h"
#include "platform/tunedeck/player.h"
#include "platform/windows/types.h"

namespace tunedeck {

class PlayerWindow {
 public:
  // Asks the player to update its position now (SendMessage to Handle()).
  static constexpr win::UINT kUpdatePosition = 0x8000 + 2;  // WM_APP + 2

  // `closeOnTerminationSignal`: SIGTERM and SIGINT close the window from the
  // moment it exists (the player program's window; termination_signals.h),
  // so that no signal finds it there and still ends the process at once.
  explicit PlayerWindow(Player& player, bool closeOnTerminationSignal = false);
  ~PlayerWindow();
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;

  // 0 when the window could not be made.
  win::HWND Handle() const { return window_; }

 private:
  win::HWND window_ = 0;
  winreg::HREGNOTIFY watch_ = nullptr;
};

// Runs the calling thread's message loop until its window closes.
void RunMessageLoop();

}  // namespace tunedeck
