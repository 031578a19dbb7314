// Device drivers and named events, the way the phone's programs reach them.
//
// A driver is opened by its device name ("NAV1:", "KLT1:") with CreateFile and
// driven with DeviceIoControl; the stand-in drivers behind the names live in
// this library (one copy per process, shared by the shell, texgate and QorAPI).
// Events are process-local; a named event is one object however often it is
// created by name. Handles are plain numbers owned by the caller, who closes
// them with CloseHandle. Every function is thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace drivers {

using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// CreateFile access and creation values (the only ones the stand-ins know).
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kOpenExisting = 3;

// Wait results and the endless timeout.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

// Opens the driver of a device name; kInvalidHandle when there is none.
Handle CreateFile(std::u16string_view deviceName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  std::uint32_t creation);

// One control call. The driver reads the in-buffer and may write answers into
// it or into the out-buffer; *bytesReturned (when given) gets the out count.
// The overlapped argument must be null. False when the handle is not a device
// or the driver fails the call.
bool DeviceIoControl(Handle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize, void* outBuffer,
                     std::uint32_t outSize, std::uint32_t* bytesReturned, void* overlapped);

// Creates an event, or opens the existing one of the same non-empty name
// (keeping how it was first created). kInvalidHandle on failure.
Handle CreateEvent(std::u16string_view name, bool manualReset, bool initiallySignalled);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);

// Waits until one of the events is signalled (an auto-reset event is reset by
// the wait that sees it) and returns kWaitObject0 + its index; kWaitTimeout
// after timeoutMs; kWaitFailed for a handle that is not an event.
std::uint32_t WaitForMultipleObjects(std::span<const Handle> events, std::uint32_t timeoutMs);
std::uint32_t WaitForSingleObject(Handle event, std::uint32_t timeoutMs);

bool CloseHandle(Handle handle);

}  // namespace drivers
