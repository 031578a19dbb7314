// Message queues: one per thread, created on first use.
//
// PostMessage appends to the queue of the window's thread and returns. A
// SendMessage on the owning thread calls the procedure directly; from another
// thread (or another process) it is queued as a sent message and the sender
// waits for the result, handling messages sent to its own thread meanwhile so
// that two threads sending to each other cannot deadlock. Sent messages are
// handled inside GetMessage/PeekMessage, before posted ones.
//
// Retrieval order: sent messages (handled, never returned), posted messages in
// order, WM_QUIT, WM_PAINT for a window of the thread that needs painting, then
// WM_TIMER for a timer that is due. Timers are never queued: each has at most
// one pending tick, produced when the loop asks for a message (timer.h).
#pragma once

#include "platform/windows/messages.h"
#include "platform/windows/types.h"

namespace win {

// Posts to the window's thread. window 0 posts to the calling thread's queue
// (hwnd 0 in the MSG); HWND_BROADCAST posts to every top-level window of the
// process. Fails with ERROR_INVALID_WINDOW_HANDLE for a window that does not
// exist, and for a remote window that cannot be reached.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts to a window of another process of this user known only by that
// process's own handle (one handed over through shared data). The handle
// must be published by exactly one other live process: an ambiguous or
// unknown handle fails (false) and nothing is posted.
bool PostMessageToForeignWindow(HWND foreignWindow, UINT message, WPARAM wParam, LPARAM lParam);
// Posts to the queue of a thread id from GetWindowThreadProcessId or
// GetCurrentThreadId.
bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Returns the procedure's result; 0 (with ERROR_INVALID_WINDOW_HANDLE) when the
// window does not exist or goes away before answering.
// For WM_COPYDATA to another process, lParam must point at a COPYDATASTRUCT:
// its bytes are copied across. Other parameters cross as plain numbers.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Like SendMessage, but waits at most `milliseconds` for the answer. Returns
// non-zero and stores the procedure's result in `result` (may be null) when it
// came in time; 0 with ERROR_TIMEOUT when it did not (the message stays
// queued and is still handled), or with ERROR_INVALID_WINDOW_HANDLE when the
// window does not exist or cannot be reached. `flags`: SMTO_NORMAL.
inline constexpr UINT SMTO_NORMAL = 0x0000;
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT milliseconds,
                           DWORD_PTR* result);
// Like SendMessage, but never waits: on another thread the message is queued
// as sent and its result dropped. Returns false for a missing window.
bool SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Blocks until a message is available (handling sent messages meanwhile).
// Returns false when the message is WM_QUIT (its wParam is the exit code).
// `window` and the range filter what is returned (0 / 0, 0 for everything).
bool GetMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// Like GetMessage but never blocks; returns whether a message was found.
bool PeekMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Gives WM_CHAR for a key-down of a letter (lower case), a digit or space,
// queued to be retrieved next. Returns whether one was made.
bool TranslateMessage(const MSG* message);
// Calls the window's current procedure (or, for WM_TIMER with a callback in
// lParam, the callback) and returns its result; 0 for a window that is gone.
LRESULT DispatchMessage(const MSG* message);

// An id of the calling thread for PostThreadMessage (never 0).
DWORD GetCurrentThreadId();
// The tick count messages are stamped with (the system clock, which tests can freeze).
DWORD GetTickCount();

}  // namespace win
