// lumvik-today-host: runs the Today screen with the LumvikToday item on the
// device root ($LUMVIK_DEVICE_ROOT, else the demo device). SIGTERM or SIGINT
// unloads the item and ends the host; the shell keeps running (the item starts
// it in a session of its own). Each time the item paints, the screen is saved
// as PNG to $LUMVIK_TODAY_PNG, else to lumvik-today.png in the build folder.
// The host also starts the programs whose appointment with the scheduler
// comes due.
#include <cstdlib>
#include <filesystem>

#include "platform/process/process.h"
#include "platform/windows/metrics.h"
#include "platform/windows/queue.h"
#include "platform/windows/termination_signals.h"
#include "today/host/boot_readiness.h"
#include "today/host/schedule_runner.h"
#include "today/host/screen_picture.h"
#include "today/host/today_screen_window.h"

int main() {
  win::BlockTerminationSignals();
  process::MapProgram(u"\\windows\\lumvik.exe", {LUMVIK_SHELL_PROGRAM});
  process::MapProgram(u"\\windows\\LumvikActivateToday.exe", {LUMVIK_ACTIVATE_TODAY_PROGRAM});

  today::BootReadiness readiness;
  today::ScheduleRunner scheduleRunner;
  const char* chosenFile = std::getenv("LUMVIK_TODAY_PNG");
  today::ScreenPicture picture(win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN),
                               chosenFile && *chosenFile ? chosenFile : LUMVIK_TODAY_PNG_DEFAULT);
  today::TodayScreenWindow screen(LUMVIK_TODAY_LIBRARY, &picture);
  const win::HWND window = screen.Handle();
  if (!window) return 1;
  win::SetTerminationWindow(window);
  win::WatchTerminationSignals();

  screen.ReloadItems();
  win::MSG message{};
  while (win::GetMessage(&message, 0, 0, 0)) {
    win::TranslateMessage(&message);
    win::DispatchMessage(&message);
  }
  return 0;
}
