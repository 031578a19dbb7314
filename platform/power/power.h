// Power notifications and device power states, the way the shell reaches
// them: a message queue that the system fills with power broadcasts, and the
// power state of a device read by its name. Also the system power state's
// name and the unattended mode that a program holds while it works with the
// screen off. The system power state is kept in the device root
// ("\Windows\power_state.txt", one line) so every process on the device reads
// the same one; without that file it is "on". Only the test face sets it
// (e.g. "resuming" after a wake-up).
//
// Production face. A queue is created for reading; RequestPowerNotifications
// makes every power broadcast arrive in it. ReadMsgQueue takes one message:
// with a time-out of 0 it never waits (an empty queue fails with
// ERROR_TIMEOUT, 1460, as win::GetLastError), with kInfinite it waits until a
// message arrives or the queue is closed. The only device with a power state
// is the backlight "BKL1:"; it starts at D0 and no broadcast is ever sent on
// this device unless the test face (test_control.h) sends one.
// Thread-safe: any thread may read, close or broadcast.
#pragma once

#include <cstdint>

namespace power {

using Handle = void*;

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// Device power states; D2, D3 and D4 count as off for the backlight.
enum DevicePowerState : std::int32_t { PwrDeviceUnspecified = -1, D0 = 0, D1, D2, D3, D4 };

// The kind of a power broadcast (its first 32-bit word).
inline constexpr std::uint32_t PBT_TRANSITION = 1;
// RequestPowerNotifications: every kind of broadcast.
inline constexpr std::uint32_t POWER_NOTIFY_ALL = 0xFFFFFFFF;
// GetDevicePower: the device is named by its name.
inline constexpr std::uint32_t POWER_NAME = 0x1;

// A broadcast as it sits in the queue. `length` is the byte count of the
// system power state's name that follows (0 on this device).
struct POWER_BROADCAST {
  std::uint32_t message = 0;
  std::uint32_t flags = 0;
  std::uint32_t length = 0;
  char16_t systemPowerState[2] = {};
};

struct MSGQUEUEOPTIONS {
  std::uint32_t size = sizeof(MSGQUEUEOPTIONS);
  std::uint32_t flags = 0;
  std::uint32_t maxMessages = 0;  // 0: no limit
  std::uint32_t maxMessageBytes = 0;
  bool readAccess = true;
};

// `name` must be null: named queues are not part of this device. Null (with
// ERROR_INVALID_PARAMETER) for a missing record, a zero message size or a
// queue without read access.
Handle CreateMsgQueue(const char16_t* name, const MSGQUEUEOPTIONS* options);
// Copies one message (cut to `bufferBytes`) and reports its full size in
// `bytesRead` and 0 in `flags` (both may be null). False with ERROR_TIMEOUT
// when none arrived in time, ERROR_INVALID_HANDLE for a closed queue.
bool ReadMsgQueue(Handle queue, void* buffer, std::uint32_t bufferBytes, std::uint32_t* bytesRead,
                  std::uint32_t timeoutMs, std::uint32_t* flags);
// Wakes a reader blocked on it, which then fails.
bool CloseMsgQueue(Handle queue);

// Null for an unknown queue. Broadcasts whose kind is not in `notifications`
// are not delivered.
Handle RequestPowerNotifications(Handle queue, std::uint32_t notifications);
bool StopPowerNotifications(Handle notification);

// 0 (ERROR_SUCCESS) with the state, or ERROR_FILE_NOT_FOUND (2) for a device
// without a power state. Only POWER_NAME is understood.
std::uint32_t GetDevicePower(const char16_t* device, std::uint32_t flags, DevicePowerState* state);

// Copies the system power state's name (NUL-terminated, cut to `capacity` - 1)
// and sets `flags` to 0 (either may be null only when `capacity` is 0).
// 0, or ERROR_INVALID_PARAMETER without a buffer.
std::uint32_t GetSystemPowerState(char16_t* name, std::uint32_t capacity, std::uint32_t* flags);

// PowerPolicyNotify messages: data TRUE enters unattended mode, FALSE leaves it.
inline constexpr std::uint32_t PPN_UNATTENDEDMODE = 3;
// Only PPN_UNATTENDEDMODE is understood; false for any other message.
bool PowerPolicyNotify(std::uint32_t message, std::uint32_t data);

}  // namespace power
