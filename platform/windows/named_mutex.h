// Named mutexes, shared by the processes of one user.
//
// Used for the single-instance rule: CreateMutex reports ERROR_ALREADY_EXISTS
// (183) through GetLastError when a mutex of that name already exists in this
// or another process of the user. The name stands for a lock file in the
// runtime folder (remote.h); the lock is held until the last handle of the
// creating process is closed or the process ends. Thread-safe.
#pragma once

#include "platform/windows/types.h"

namespace win {

// Returns a handle (null on failure, e.g. no runtime folder). When the mutex
// already existed, GetLastError() is ERROR_ALREADY_EXISTS, else ERROR_SUCCESS.
// `attributes` is ignored; `initialOwner` is accepted for the caller's sake.
HANDLE CreateMutex(const void* attributes, bool initialOwner, LPCWSTR name);
bool ReleaseMutex(HANDLE mutex);
// Closes a handle made by CreateMutex (handles of this layer only).
bool CloseHandle(HANDLE handle);

}  // namespace win
