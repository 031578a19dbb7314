// lumvik-tunedeck: our music player program, the stand-in for the outside
// player Tunedeck_Eng that the shell starts as "\Windows\Tunedeck_eng.exe"
// (any arguments, such as "minimize", are accepted). It keeps the player's
// volume from the music files under the device root ($LUMVIK_DEVICE_ROOT,
// else the demo device), speaks the registry protocol and plays no sound.
// Only one runs at a time. SIGTERM or SIGINT end it at every stage: its
// window closes, and before the window exists (the start may wait long on a
// busy registry or a large library) the process ends at once. It ends the
// same way when the program that started it (the shell) has ended.
#include <cstdio>
#include <exception>

#include <signal.h>

#include "platform/device/device_path.h"
#include "platform/process/parent_watch.h"
#include "platform/tunedeck/player_window.h"
#include "platform/windows/termination_signals.h"
#include "platform/windows/window.h"

int main() {
  win::BlockTerminationSignals();
  win::WatchTerminationSignals();
  process::EndWithParent(SIGTERM);
  if (win::FindWindow(tunedeck::protocol::kWindowClass, nullptr)) return 0;
  try {
    tunedeck::Player player(tunedeck::FindSongFiles(device::Root()));
    tunedeck::PlayerWindow window(player, true);
    if (!window.Handle()) return 1;
    tunedeck::RunMessageLoop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumvik-tunedeck: %s\n", error.what());
    return 1;
  }
  return 0;
}
