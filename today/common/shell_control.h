// Reaching the running shell from outside it: its window by class "Lumvik",
// its process, and the guarded close (WM_CLOSE with the ShellCloseGuard pair,
// which the shell accepts only with that pair), waiting for the process to
// end and terminating it when it does not. Any thread.
#pragma once

#include <chrono>
#include <optional>

#include "platform/process/process_handle.h"
#include "platform/windows/types.h"

namespace today {

// 0 when no shell window exists.
win::HWND FindShellWindow();
// The process that owns `window`; empty when it cannot be opened.
std::optional<process::ProcessHandle> OpenWindowProcess(win::HWND window);

enum class CloseDelivery { kPost, kSend };

// Delivers the guarded WM_CLOSE to `window` (when it exists); then, with a
// process, waits up to `wait` for it to end and terminates it when it has
// not. Returns whether the window existed.
bool CloseShellWindow(win::HWND window, CloseDelivery delivery, std::optional<process::ProcessHandle> process,
                      std::chrono::milliseconds wait);

}  // namespace today
