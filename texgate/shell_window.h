// The shell window as texgate sees it: found by class "Lumvik" and title
// "Start" at a glViewport call, then subclassed for good so that mouse
// positions reach the shell already scaled to the engine window.
//
// Found once, never put back. SubclassWhenFound runs on the rendering thread;
// the replacement procedure runs on the window's thread. The screen metrics
// are read when texgate is loaded.
#pragma once

#include "texgate/rectangle_mapping.h"

namespace texgate {

// Caption and menu-bar heights of the device, read when texgate was loaded.
const ScreenMetrics& DeviceMetrics();

// Looks for the shell window while it has not been found, and subclasses it
// the first time it is there.
void SubclassShellWindowWhenFound();

}  // namespace texgate
