// The navigation sensor half of QorAPI: the "NAV1:" device, the data-ready
// event and the data thread that hands records to the registered callback.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/drivers/drivers.h"
#include "platform/drivers/nav_sensor_protocol.h"
#include "qorapi/qorapi.h"
#include "qorapi/trace.h"

namespace qorapi {

namespace {

namespace nav = drivers::nav;
using drivers::Handle;
using drivers::kInvalidHandle;

// This record goes to the driver byte for byte, so the order and width of its fields must not
// change.
struct QorNavOpenParams {
  std::uint32_t window;
  std::uint32_t bReceiveQorMessage;
  std::uint32_t reserved;  // always 0xFFFFFFFF
};

struct QorNavModeParams {
  std::uint32_t window;
  std::uint32_t reserved;  // always 255
  std::uint32_t mode;
};

// The calls below pass sizeof of these records as the buffer size, so a record that drifts from
// the driver's size stops the build here.
static_assert(sizeof(QorNavOpenParams) == nav::kOpenParamsSize && sizeof(QorNavModeParams) == nav::kModeParamsSize);
static_assert(sizeof(QorNavInfo) == nav::kInfoSize && sizeof(QorNavSetting) == nav::kSettingSize &&
              sizeof(QorNavData) == nav::kDataSize);

// The process-wide sensor state. The device, the event and the data thread are
// made by the first successful open (under the lock) and live until the
// library is unloaded, when the destructor stops the thread.
class NavSensor {
 public:
  NavSensor() = default;
  NavSensor(const NavSensor&) = delete;
  NavSensor& operator=(const NavSensor&) = delete;
  ~NavSensor() { Shutdown(); }

  // The order matters: the thread needs the event, and its control calls need the device. Each
  // step returns at once if its part exists, so a later open only sends the new parameters, and an
  // open after a failure resumes at the step that failed.
  int Open(QorWindow window, std::uint32_t receiveMessages) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!OpenDevice() || !CreateDataReadyEvent() || !StartDataThread()) return 0;
    QorNavOpenParams params{window, receiveMessages, 0xFFFFFFFFu};
    if (Control(nav::kOpen, &params, sizeof params)) return 1;
    Trace("-IOCTL_QORNAV_OPEN Fail!\r\n");
    return 0;
  }

  // One control call with the record as in-buffer (the driver answers into it).
  bool Control(std::uint32_t code, void* record, std::uint32_t size) const {
    // Reads the handle without taking lock_, which is why device_ is atomic: the data thread and
    // the other exports come through here while Open may be running elsewhere.
    return drivers::DeviceIoControl(device_.load(), code, record, size, nullptr, 0, nullptr, nullptr);
  }

  void RegisterCallback(QorNavCallback callback, void* user) {
    // The data thread loads the callback first and the user value second. Storing them in the
    // opposite order means that a thread which sees the new callback cannot still read the user
    // value from before it.
    user_.store(user);
    callback_.store(callback);
  }

  // The callback itself stays registered, so a record that arrives afterwards is delivered with a
  // null user value.
  void ClearUserValue() { user_.store(nullptr); }

 private:
  bool OpenDevice() {
    if (device_.load() != kInvalidHandle) return true;
    Handle device = drivers::CreateFile(nav::kDeviceName, drivers::kGenericRead, 0, drivers::kOpenExisting);
    if (device == kInvalidHandle) {
      Trace("Fail to Create QorNav Device\r\n");
      return false;
    }
    device_.store(device);
    return true;
  }

  bool CreateDataReadyEvent() {
    if (dataReady_ != kInvalidHandle) return true;
    dataReady_ = drivers::CreateEvent(nav::kDataReadyEventName, false, false);
    if (dataReady_ == kInvalidHandle) {
      Trace("Create g_hDataChangeEvent Fail!\r\n");
      return false;
    }
    // Clears a signal the event may already carry, so that the data thread waits for new data.
    drivers::ResetEvent(dataReady_);
    return true;
  }

  bool StartDataThread() {
    // A joinable thread marks the start as done, so there is never a second one.
    if (dataThread_.joinable()) return true;
    // The stop event may be left from an attempt in which the thread could not be made; it is used
    // again then.
    if (stopRequest_ == kInvalidHandle) stopRequest_ = drivers::CreateEvent(u"", true, false);
    try {
      // std::thread reports a failed start with the same exception type, so one handler covers
      // both failures.
      if (stopRequest_ == kInvalidHandle) throw std::system_error(std::make_error_code(std::errc::io_error));
      // The thread gets its own copies of the two handles and so never reads the members that
      // lock_ guards.
      dataThread_ = std::thread(&NavSensor::WaitDataChangeThread, this, dataReady_, stopRequest_);
      return true;
    } catch (const std::system_error&) {
      Trace("Create WaitDataChangeThread Fail!\r\n");
      return false;
    }
  }

  void WaitDataChangeThread(Handle dataReady, Handle stopRequest) {
    const Handle events[] = {dataReady, stopRequest};
    // The data event stands at index 0, so kWaitObject0 means data is ready. A stop request, or a
    // wait that fails, gives another value and ends the thread.
    while (drivers::WaitForMultipleObjects(events, drivers::kInfinite) == drivers::kWaitObject0) {
      QorNavData data{};
      if (!Control(nav::kGetData, &data, sizeof data)) {
        Trace(" QorNav_API:IOCTL_QORNAV_GET_DATA Fail!\r\n");
        // A failed read loses only this record; the thread goes back to waiting.
        continue;
      }
      // Runs without lock_ held. The record lives on this thread's stack, so the callback must
      // copy what it wants to keep after returning.
      if (QorNavCallback callback = callback_.load()) callback(&data, sizeof data, user_.load());
    }
  }

  void Shutdown() {
    std::lock_guard<std::mutex> guard(lock_);
    if (dataThread_.joinable()) {
      drivers::SetEvent(stopRequest_);
      // A thread cannot join itself: std::thread::join would throw instead of waiting.
      if (dataThread_.get_id() == std::this_thread::get_id()) {
        dataThread_.detach();  // unloaded from inside the callback: the thread ends on its own
      } else {
        dataThread_.join();
      }
    }
    // The handles are closed only after the join, so a joined thread can no longer be waiting on
    // them. Handles that were never created are skipped, which also covers a library that was
    // never opened.
    for (Handle handle : {device_.exchange(kInvalidHandle), dataReady_, stopRequest_}) {
      if (handle != kInvalidHandle) drivers::CloseHandle(handle);
    }
  }

  std::mutex lock_;
  std::atomic<Handle> device_{kInvalidHandle};
  // Both event handles are written only under lock_.
  Handle dataReady_ = kInvalidHandle;
  Handle stopRequest_ = kInvalidHandle;
  std::thread dataThread_;
  std::atomic<QorNavCallback> callback_{nullptr};
  std::atomic<void*> user_{nullptr};
};

NavSensor sensor;

void TraceField(const char* name, int value) {
  char line[64];
  // snprintf cuts a line that does not fit in 64 bytes and still terminates it.
  std::snprintf(line, sizeof line, "%s = %d\r\n", name, value);
  Trace(line);
}

// The byte-sized fields widen to int on the way into TraceField, so they print as numbers, not
// characters.
void TraceInfo(const QorNavInfo& info) {
  TraceField("m_cMajorVersion", info.m_cMajorVersion);
  TraceField("m_cMinorVersion", info.m_cMinorVersion);
  TraceField("m_ptLRegion.x", info.m_ptLRegion.x);
  TraceField("m_ptLRegion.y", info.m_ptLRegion.y);
  TraceField("m_ptMRegion", info.m_ptMRegion);
  TraceField("m_ptRRegion.x", info.m_ptRRegion.x);
  TraceField("m_ptRRegion.y", info.m_ptRRegion.y);
  TraceField("cModeNum", info.cModeNum);
  TraceField("GiantCoordinate.x", info.GiantCoordinate.x);
  TraceField("GiantCoordinate.y", info.GiantCoordinate.y);
}

}  // namespace

}  // namespace qorapi

using qorapi::ExportTrace;
using qorapi::sensor;
namespace nav = drivers::nav;

int QorNavOpen(QorWindow window, std::uint32_t receiveMessages) {
  // Lives until the function returns, so the exit line follows any failure line written in
  // between.
  ExportTrace trace("QorNavOpen");
  return sensor.Open(window, receiveMessages);
}

int QorNavClose(QorWindow window) {
  ExportTrace trace("QorNavClose");
  bool sent = sensor.Control(nav::kClose, &window, sizeof window);
  // The user value is dropped even when the driver refuses the close. The device and the data
  // thread stay, ready for the next open.
  sensor.ClearUserValue();
  return sent;
}

int QorNavGetInfo(QorNavInfo* info) {
  ExportTrace trace("QorNavGetInfo");
  if (!sensor.Control(nav::kGetInfo, info, sizeof *info)) return 0;
  qorapi::TraceInfo(*info);
  return 1;
}

int QorNavSetSetting(QorNavSetting* setting) {
  ExportTrace trace("QorNavSetSetting");
  if (sensor.Control(nav::kSetSetting, setting, sizeof *setting)) return 1;
  qorapi::Trace("QorNav_SetSetting fail!\r\n");
  return 0;
}

int QorNavGetSetting(QorNavSetting* setting) {
  ExportTrace trace("QorNavGetSetting");
  return sensor.Control(nav::kGetSetting, setting, sizeof *setting);
}

int QorNavGetData(QorWindow, QorNavData* data) {
  ExportTrace trace("QorNavGetData");
  // Asks the driver with the same code as the data thread, but on the caller's thread and without
  // involving the callback.
  return sensor.Control(nav::kGetData, data, sizeof *data);
}

std::uint32_t QorNavGetMode() {
  ExportTrace trace("QorNavGetMode");
  std::uint32_t mode = 0;
  return sensor.Control(nav::kGetMode, &mode, sizeof mode) ? mode : 0;
}

int QorNavSetMode(QorWindow window, std::uint32_t mode) {
  ExportTrace trace("QorNavSetMode");
  qorapi::QorNavModeParams params{window, 255, mode};
  return sensor.Control(nav::kSetMode, &params, sizeof params);
}

// The window is ignored. Registering works before the first open, and a null callback stops
// deliveries while the thread keeps reading records.
int QorNavRegisterCallback(QorWindow, QorNavCallback callback, void* user) {
  ExportTrace trace("QorNavRegisterCallback");
  sensor.RegisterCallback(callback, user);
  return 1;
}
