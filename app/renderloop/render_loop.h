// The shell's message loop: it renders only on demand.
//
// A render request (WM_RENDER_REQUEST, wParam = flags) starts a burst: the
// loop renders frame after frame, taking one waiting message between frames,
// until the movie stops animating. Flags: kRenderOnceFlag renders one frame
// even while hidden, kRenderAlwaysFlag keeps rendering while hidden; requests
// during a burst add their flags to it. Every request taken from the queue is
// reported to the movie, which posts one request for all its changes until
// then. Mouse moves during a burst go straight to the movie (doubled into
// engine coordinates) and skip the window procedure and flick detector.
// While the backlight is off the burst blocks on the power queue
// (GetShellState().powerQueue) instead of rendering; the UI thread then
// handles nothing and the Dispatcher's posts wait.
//
// UI thread only; the application must exist.
#pragma once

#include "platform/windows/types.h"

namespace Lumvik {

class Application;

// Gets and handles messages until WM_QUIT; returns its wParam.
int RunMessageLoop();

// The loop's handling of one message taken from the queue, bursts included.
class MessageLoop {
 public:
  // False once a WM_QUIT taken during a burst ended the loop (see ExitCode).
  bool Handle(const win::MSG& message);
  int ExitCode() const { return exitCode_; }

 private:
  bool RequestCounts(win::WPARAM flags) const;
  // False when WM_QUIT ended it.
  bool RunBurst(win::WPARAM flags);

  int exitCode_ = 0;
};

// One frame when the shell is on view (or `force`): true while the movie
// still animates. When it has become idle and a visibility change asked for
// it, the script heap is compacted.
bool UpdateAndRender(Application& app, bool force);

// Reads one power notification without waiting; for a power transition that
// finds the backlight off, blocks until a notification finds it on again.
// True when it paused and the backlight is back on.
bool CheckBacklightPower();

// Handler of the application's OnVisibilityChanged: when the shell is on
// view, brings back a desktop window that received keys and asks for a frame.
void OnVisibilityRender();

}  // namespace Lumvik
