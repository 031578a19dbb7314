// Test face of our music player: the player running in this process on a
// thread of its own, over the music files of the current device root.
//
// Its window is found by FindWindow like the real program's, so the shell's
// adapter sees it as the running player. Thread-safe.
#pragma once

#include <memory>
#include <vector>

#include "platform/tunedeck/player.h"
#include "platform/windows/types.h"

namespace tunedeck::testing {

class InProcessPlayer {
 public:
  // Returns once the player has published its values and watches "command";
  // throws what the player threw when it could not start.
  InProcessPlayer();
  // Closes the window; the player publishes the closed state.
  ~InProcessPlayer();
  InProcessPlayer(const InProcessPlayer&) = delete;
  InProcessPlayer& operator=(const InProcessPlayer&) = delete;

  win::HWND Window() const;
  // Every command the player has handled so far, oldest first.
  std::vector<ReceivedCommand> Received() const;
  // Waits (up to five seconds) until the player has handled `count` commands.
  bool WaitForCommands(std::size_t count) const;
  // Has the player write its position by the clock now (a ManualClock moves it).
  void UpdatePosition() const;

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace tunedeck::testing
