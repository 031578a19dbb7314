/*
 * Provides message queues, power notifications, a backlight state and the system power state. A
 * program creates a queue, registers it with RequestPowerNotifications and waits in ReadMsgQueue;
 * PushPowerTransition then adds a message to the registered queues that want it and have room, and
 * wakes the readers. Everything in memory sits behind the one lock of Power(), while the power
 * state's name is a file under the device root. One condition variable serves all queues, so a
 * woken reader must check its own.
 */
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/device_path.h"
#include "platform/power/power.h"
#include "platform/power/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "platform/windows/types.h"
#include "platform/wintypes/error_codes.h"

namespace power {
namespace {

struct Queue {
  MSGQUEUEOPTIONS options;
  std::deque<std::vector<std::uint8_t>> messages;
  bool closed = false;
};

struct Registration {
  // Not owned: CloseMsgQueue removes the registrations of a queue before the queue itself, so this
  // does not outlive its target.
  Queue* queue = nullptr;
  std::uint32_t notifications = 0;
};

// Every queue, registration and the backlight, under one lock; the test
// face's Reset closes the queues and turns the backlight back to D0.
struct Devices {
  std::set<std::unique_ptr<Queue>> queues;
  std::set<std::unique_ptr<Registration>> registrations;
  DevicePowerState backlight = D0;
  int unattendedModeDepth = 0;
};

struct Readers {
  std::condition_variable changed;  // a queue got a message or was closed
  // Counts readers waiting without a time limit; timed waits are left out. WaitUntilReaderBlocked
  // watches it.
  int blocked = 0;
};

stand_in::StandIn<Devices, Readers>& Power() {
  static stand_in::StandIn<Devices, Readers> power;
  return power;
}

// A handle is the address of an owned object. It is compared with the live ones and not followed,
// so a closed or foreign handle gives null.
template <typename T>
T* Find(std::set<std::unique_ptr<T>>& items, Handle handle) {
  for (const auto& item : items) {
    if (item.get() == handle) return item.get();
  }
  return nullptr;
}

template <typename T>
bool Erase(std::set<std::unique_ptr<T>>& items, Handle handle) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it->get() == handle) {
      items.erase(it);
      return true;
    }
  }
  return false;
}

// The system power state lives in the device root, so that every process
// using the device reads the same one.
constexpr char16_t kPowerStateFile[] = u"\\Windows\\power_state.txt";
constexpr char16_t kDefaultPowerState[] = u"on";

std::u16string ReadSystemPowerState() {
  const auto path = device::MapPath(kPowerStateFile);
  if (!path) return kDefaultPowerState;
  std::ifstream file(*path);
  std::string name;
  // A missing or empty file counts as the default state; otherwise the first line is the name,
  // without the newline that WriteSystemPowerState adds.
  if (!file || !std::getline(file, name)) return kDefaultPowerState;
  return text::Utf8ToUtf16(name);
}

// Replaced whole, so a reader in another process sees the old state or the
// new one, never a part.
void WriteSystemPowerState(const std::u16string& name) {
  device::ReplaceFile(kPowerStateFile, text::Utf16ToUtf8(name) + "\n");
}

void RemoveSystemPowerState() {
  std::error_code error;
  if (const auto path = device::MapPath(kPowerStateFile)) std::filesystem::remove(*path, error);
}

}  // namespace

Handle CreateMsgQueue(const char16_t* name, const MSGQUEUEOPTIONS* options) {
  // Only unnamed queues opened for reading are accepted, with a message size above zero.
  if (name || !options || options->maxMessageBytes == 0 || !options->readAccess) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto queue = std::make_unique<Queue>();
  queue->options = *options;
  return Power().Lock().test().queues.insert(std::move(queue)).first->get();
}

bool ReadMsgQueue(Handle handle, void* buffer, std::uint32_t bufferBytes, std::uint32_t* bytesRead,
                  std::uint32_t timeoutMs, std::uint32_t* flags) {
  auto power = Power().Lock();
  auto& queues = power.test().queues;
  Readers& readers = power.kept();
  Queue* queue = Find(queues, handle);
  if (!queue) {
    win::SetLastError(wintypes::ERROR_INVALID_HANDLE);
    return false;
  }
  // The lookup comes first because the queue may be destroyed during the wait; `queue` is followed
  // only once the handle is known to be live.
  auto ready = [&] { return !Find(queues, handle) || !queue->messages.empty(); };
  if (timeoutMs == kInfinite) {
    // The count is raised and signalled under the lock, which the wait then releases. A thread in
    // WaitUntilReaderBlocked therefore cannot see the reader as blocked before it really waits. A
    // timeout of 0 takes neither branch and only looks at what is there.
    ++readers.blocked;
    readers.changed.notify_all();
    readers.changed.wait(power.Lock(), ready);
    --readers.blocked;
  } else if (timeoutMs > 0) {
    readers.changed.wait_for(power.Lock(), std::chrono::milliseconds(timeoutMs), ready);
  }
  if (!Find(queues, handle)) {
    win::SetLastError(wintypes::ERROR_INVALID_HANDLE);
    return false;
  }
  if (queue->messages.empty()) {
    win::SetLastError(win::ERROR_TIMEOUT);
    return false;
  }
  const std::vector<std::uint8_t> message = std::move(queue->messages.front());
  queue->messages.pop_front();
  if (buffer) std::memcpy(buffer, message.data(), std::min<std::size_t>(bufferBytes, message.size()));
  // Reports the full size of the message, not the bytes copied: a 12-byte message read into 8
  // bytes fills the buffer and gives 12.
  if (bytesRead) *bytesRead = static_cast<std::uint32_t>(message.size());
  if (flags) *flags = 0;
  return true;
}

bool CloseMsgQueue(Handle handle) {
  auto power = Power().Lock();
  auto& registrations = power.test().registrations;
  // Registrations go first, as PushPowerTransition follows their queue pointers without looking
  // them up.
  for (auto it = registrations.begin(); it != registrations.end();) {
    it = (*it)->queue == handle ? registrations.erase(it) : std::next(it);
  }
  const bool closed = Erase(power.test().queues, handle);
  // Readers still waiting on this queue wake, no longer find the handle and fail with
  // ERROR_INVALID_HANDLE.
  power.kept().changed.notify_all();
  return closed;
}

Handle RequestPowerNotifications(Handle handle, std::uint32_t notifications) {
  auto power = Power().Lock();
  Queue* queue = Find(power.test().queues, handle);
  if (!queue) {
    win::SetLastError(wintypes::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto registration = std::make_unique<Registration>(Registration{queue, notifications});
  return power.test().registrations.insert(std::move(registration)).first->get();
}

bool StopPowerNotifications(Handle notification) { return Erase(Power().Lock().test().registrations, notification); }

std::uint32_t GetDevicePower(const char16_t* device, std::uint32_t flags, DevicePowerState* state) {
  if (!device || !state || flags != POWER_NAME) return win::ERROR_INVALID_PARAMETER;
  if (!text::EqualIgnoringCase(device, u"BKL1:")) return wintypes::ERROR_FILE_NOT_FOUND;
  *state = Power().Lock().test().backlight;
  return 0;
}

std::uint32_t GetSystemPowerState(char16_t* name, std::uint32_t capacity, std::uint32_t* flags) {
  if (capacity > 0 && !name) return win::ERROR_INVALID_PARAMETER;
  const std::u16string state = ReadSystemPowerState();
  if (capacity > 0) {
    // One place is kept for the terminator: "on" fits a capacity of 3, while a capacity of 2 gives
    // "o", still with a result of 0. A capacity of 0 writes nothing, so `name` may then be null.
    const std::size_t length = std::min<std::size_t>(state.size(), capacity - 1);
    std::copy_n(state.begin(), length, name);
    name[length] = u'\0';
  }
  if (flags) *flags = 0;
  return 0;
}

bool PowerPolicyNotify(std::uint32_t message, std::uint32_t data) {
  if (message != PPN_UNATTENDEDMODE) return false;
  // Nonzero data enters unattended mode and zero leaves it, so nested requests add up.
  Power().Lock().test().unattendedModeDepth += data ? 1 : -1;
  return true;
}

namespace testing {

void SetSystemPowerState(std::u16string name) {
  auto power = Power().Lock();  // one writer at a time within the process
  WriteSystemPowerState(name);
}

int UnattendedModeDepth() { return Power().Lock().test().unattendedModeDepth; }

void SetBacklight(DevicePowerState backlight) { Power().Lock().test().backlight = backlight; }

void PushPowerTransition() {
  POWER_BROADCAST broadcast;
  broadcast.message = PBT_TRANSITION;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&broadcast);
  auto power = Power().Lock();
  for (const auto& registration : power.test().registrations) {
    Queue& queue = *registration->queue;
    const bool wanted = (registration->notifications & PBT_TRANSITION) != 0;
    const bool full = queue.options.maxMessages != 0 && queue.messages.size() >= queue.options.maxMessages;
    // A message that is unwanted, too large or without room is dropped for that queue alone;
    // nothing waits or is cut short. A maxMessages of 0 sets no limit on the number.
    if (!wanted || full || sizeof broadcast > queue.options.maxMessageBytes) continue;
    queue.messages.emplace_back(bytes, bytes + sizeof broadcast);
  }
  power.kept().changed.notify_all();
}

bool WaitUntilReaderBlocked(std::chrono::milliseconds limit) {
  auto power = Power().Lock();
  Readers& readers = power.kept();
  // False when `limit` passes first. A test can wait here before pushing a message, to be sure
  // that the reader is already asleep.
  return readers.changed.wait_for(power.Lock(), limit, [&] { return readers.blocked > 0; });
}

void Reset() {
  // The queues go before the wake-up, so blocked readers find their handles gone and return. The
  // power state needs its own removal because it lies in a file.
  Power().Reset();
  RemoveSystemPowerState();
  Power().Lock().kept().changed.notify_all();
}

}  // namespace testing
}  // namespace power
