// The handle table: open devices and events, and waiting on events.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/drivers/driver.h"
#include "platform/drivers/drivers.h"
#include "platform/drivers/test_hooks.h"

namespace drivers {

namespace {

// Has no lock of its own: both flags are read and written under the table's lock, which is also
// what the waits sleep on.
struct Event {
  bool manualReset = false;
  bool signalled = false;
};

// The driver is borrowed, not owned, so closing the handle leaves it alone; the name is kept to
// tell the test hooks which device a control call is for.
struct OpenDevice {
  std::u16string name;
  Driver* driver = nullptr;
};

using Object = std::variant<OpenDevice, std::shared_ptr<Event>>;

// One lock for the whole table; waits sleep on one condition variable, which
// is plenty for the handful of events a process has.
struct HandleTable {
  std::mutex lock;
  std::condition_variable eventChanged;
  std::map<Handle, Object> objects;
  // Weak, so a name alone does not keep an event alive: it goes with its last handle or the last
  // wait still holding it.
  std::map<std::u16string, std::weak_ptr<Event>> namedEvents;
  Handle nextHandle = 0x100;

  // The caller must hold the lock. Handles run 0x100, 0x104, 0x108 and are not reused after
  // closing, so a stale one finds nothing.
  Handle Add(Object object) {
    Handle handle = nextHandle;
    nextHandle += 4;
    objects.emplace(handle, std::move(object));
    return handle;
  }

  // The caller must hold the lock. A device handle gives null just as an unknown one does, and the
  // shared pointer keeps the event alive if its handle is closed meanwhile.
  std::shared_ptr<Event> FindEvent(Handle handle) {
    auto found = objects.find(handle);
    if (found == objects.end()) return nullptr;
    auto* event = std::get_if<std::shared_ptr<Event>>(&found->second);
    return event ? *event : nullptr;
  }
};

// Never destroyed: libraries loaded into the process (QorAPI) close their
// handles from their own destructors at exit, after function statics are gone.
HandleTable& Table() {
  static HandleTable& table = *new HandleTable;
  return table;
}

// Signalled events of the list in order; consumes the first one that is
// signalled and returns its index.
std::optional<std::size_t> TakeSignalled(const std::vector<std::shared_ptr<Event>>& events) {
  // The lowest index wins when several are signalled; the others stay signalled for a later wait.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!events[i]->signalled) continue;
    if (!events[i]->manualReset) events[i]->signalled = false;
    return i;
  }
  return std::nullopt;
}

}  // namespace

Handle CreateFile(std::u16string_view deviceName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  std::uint32_t creation) {
  Driver* driver = FindDriver(deviceName);
  // Access and share mode are not looked at. A refused open returns here, before NoteOpen, so only
  // opens that go through are noted.
  if (!driver || creation != kOpenExisting || hooks::DeviceMissing(deviceName)) return kInvalidHandle;
  hooks::NoteOpen(deviceName);
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.Add(OpenDevice{std::u16string(deviceName), driver});
}

bool DeviceIoControl(Handle device, std::uint32_t code, void* inBuffer, std::uint32_t inSize, void* outBuffer,
                     std::uint32_t outSize, std::uint32_t* bytesReturned, void* overlapped) {
  if (overlapped || (inSize && !inBuffer) || (outSize && !outBuffer)) return false;
  // The entry is copied out so that the table lock is free again before the driver runs.
  // NavSensorDriver calls CreateEvent and SetEvent from inside Control, and those take the same
  // non-recursive lock, so holding it here would deadlock.
  OpenDevice opened;
  {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(device);
    if (found == table.objects.end() || !std::holds_alternative<OpenDevice>(found->second)) return false;
    opened = std::get<OpenDevice>(found->second);
  }
  ControlBuffers buffers{{static_cast<std::uint8_t*>(inBuffer), inSize},
                         {static_cast<std::uint8_t*>(outBuffer), outSize}};
  // The hook sees the call before the driver does and can fail it, in which case the driver is not
  // reached.
  if (!hooks::NoteControlCall(opened.name, code, buffers.in, outSize)) return false;
  if (!opened.driver->Control(code, buffers)) return false;
  if (bytesReturned) *bytesReturned = buffers.returned;
  return true;
}

Handle CreateEvent(std::u16string_view name, bool manualReset, bool initiallySignalled) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  std::shared_ptr<Event> event;
  if (!name.empty()) {
    auto found = table.namedEvents.find(std::u16string(name));
    // The entry can be expired when a wait outlived the last handle; lock() then gives null and a
    // fresh event replaces it below.
    if (found != table.namedEvents.end()) event = found->second.lock();
  }
  if (!event) {
    event = std::make_shared<Event>(Event{manualReset, initiallySignalled});
    if (!name.empty()) table.namedEvents[std::u16string(name)] = event;
  }
  // Opening an existing event still adds a new handle, so each successful call needs its own
  // CloseHandle.
  return table.Add(event);
}

namespace {

bool SetSignalled(Handle handle, bool signalled) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto event = table.FindEvent(handle);
  if (!event) return false;
  event->signalled = signalled;
  // All waiters share one condition variable but may wait for different events, so waking just one
  // could wake the wrong one.
  if (signalled) table.eventChanged.notify_all();
  return true;
}

}  // namespace

bool SetEvent(Handle event) { return SetSignalled(event, true); }

bool ResetEvent(Handle event) { return SetSignalled(event, false); }

std::uint32_t WaitForMultipleObjects(std::span<const Handle> handles, std::uint32_t timeoutMs) {
  HandleTable& table = Table();
  std::unique_lock<std::mutex> guard(table.lock);
  // Strong references, so a CloseHandle from another thread during the wait cannot free an event
  // under it.
  std::vector<std::shared_ptr<Event>> events;
  for (Handle handle : handles) {
    auto event = table.FindEvent(handle);
    if (!event) return kWaitFailed;
    events.push_back(std::move(event));
  }
  std::optional<std::size_t> index;
  // Testing also consumes, under the lock, so one signal of an auto-reset event releases one wait.
  // An empty list never becomes ready.
  auto ready = [&] { return (index = TakeSignalled(events)).has_value(); };
  if (timeoutMs == kInfinite) {
    table.eventChanged.wait(guard, ready);
  } else if (!table.eventChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return kWaitTimeout;
  }
  return kWaitObject0 + static_cast<std::uint32_t>(*index);
}

std::uint32_t WaitForSingleObject(Handle event, std::uint32_t timeoutMs) {
  return WaitForMultipleObjects(std::span<const Handle>(&event, 1), timeoutMs);
}

bool CloseHandle(Handle handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.objects.erase(handle) == 0) return false;
  // Must follow the erase, which drops the table's own reference; before it, the event would not
  // yet count as expired.
  std::erase_if(table.namedEvents, [](const auto& entry) { return entry.second.expired(); });
  return true;
}

}  // namespace drivers
