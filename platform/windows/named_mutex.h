// Named mutexes, shared by the processes of one user.
//
// Used for the single-instance rule: CreateMutex reports ERROR_ALREADY_EXISTS
// (183) through GetLastError when a mutex of that name already exists in this
// or another process of the user. The name stands for a lock file in the
// runtime folder (remote.h); the lock is held until the last handle of the
// creating process is closed or the process ends. Thread-safe.
//
// A shared mutex (CreateSharedMutex) is the other kind: nobody owns it until
// WaitForMutex takes it, and ReleaseMutex gives it back. A handle holds the
// lock file on its own, so two handles, in one process or in two, exclude
// each other; a process that ends releases what it held.
#pragma once

#include "platform/windows/types.h"

namespace win {

// Returns a handle (null on failure, e.g. no runtime folder). When the mutex
// already existed, GetLastError() is ERROR_ALREADY_EXISTS, else ERROR_SUCCESS.
// `attributes` is ignored; `initialOwner` is accepted for the caller's sake.
HANDLE CreateMutex(const void* attributes, bool initialOwner, LPCWSTR name);
bool ReleaseMutex(HANDLE mutex);

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// A shared mutex of that name, not owned (null on failure).
HANDLE CreateSharedMutex(LPCWSTR name);
// WAIT_OBJECT_0 once `mutex` (a shared one) is held, WAIT_TIMEOUT when
// another holder kept it for timeoutMs, WAIT_FAILED for a bad handle.
DWORD WaitForMutex(HANDLE mutex, DWORD timeoutMs);
// Closes a handle made by CreateMutex (handles of this layer only).
bool CloseHandle(HANDLE handle);

}  // namespace win
