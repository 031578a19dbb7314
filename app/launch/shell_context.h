// What the shell hands its script modules' start and stop steps
// (foundation/binding/script_module.h): its main movie, its log manager, its
// main window and its Dispatcher.
//
// A plain view of objects the application owns: each outlives every start
// and stop step, and a step that keeps one must let go of it in its stop
// step. Launch makes it once the start movie is loaded (launch.h). UI thread.
#pragma once

#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/log_manager.h"
#include "molvo/movie.h"
#include "platform/windows/types.h"

namespace Lumvik {

struct ShellContext {
  molvo::Movie& movie;
  Log::LogManager& logs;
  win::HWND window;
  Dispatcher& dispatcher;
};

}  // namespace Lumvik
