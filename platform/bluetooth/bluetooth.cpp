#include "platform/bluetooth/bluetooth.h"

#include <mutex>
#include <vector>

#include "platform/bluetooth/test_control.h"
#include "platform/registry/registry.h"

namespace bluetooth {
namespace {

constexpr const char16_t* kStateKey = u"System\\State\\Hardware";
constexpr const char16_t* kStateValue = u"Bluetooth";
constexpr std::uint32_t kModeBits = 0x3;

struct Recorder {
  std::mutex lock;
  bool recording = false;
  bool fail = false;
  std::vector<std::uint32_t> modes;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

std::uint32_t ReadState() {
  std::uint32_t state = 0;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, kStateKey, kStateValue, &state);
  return state;
}

}  // namespace

int BthSetMode(std::uint32_t mode) {
  {
    Recorder& recorder = TheRecorder();
    std::lock_guard<std::mutex> guard(recorder.lock);
    if (recorder.recording) recorder.modes.push_back(mode);
    if (recorder.fail) return ERROR_SERVICE_NOT_ACTIVE;
  }
  std::uint32_t bits = 0;
  switch (mode) {
    case BTH_POWER_OFF: bits = 0; break;
    case BTH_CONNECTABLE: bits = 1; break;
    case BTH_DISCOVERABLE: bits = 3; break;
    default: return ERROR_INVALID_PARAMETER;
  }
  const std::uint32_t state = (ReadState() & ~kModeBits) | bits;
  if (winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, kStateKey, kStateValue, state) != winreg::S_OK) {
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  return ERROR_SUCCESS;
}

int BthGetMode(std::uint32_t* mode) {
  if (!mode) return ERROR_INVALID_PARAMETER;
  switch (ReadState() & kModeBits) {
    case 3: *mode = BTH_DISCOVERABLE; break;
    case 1: *mode = BTH_CONNECTABLE; break;
    default: *mode = BTH_POWER_OFF; break;
  }
  return ERROR_SUCCESS;
}

namespace testing {

TestControl::TestControl() {
  std::lock_guard<std::mutex> guard(TheRecorder().lock);
  TheRecorder().recording = true;
}

TestControl::~TestControl() {
  std::lock_guard<std::mutex> guard(TheRecorder().lock);
  TheRecorder().recording = false;
  TheRecorder().fail = false;
  TheRecorder().modes.clear();
}

std::vector<std::uint32_t> TestControl::ModeCalls() const {
  std::lock_guard<std::mutex> guard(TheRecorder().lock);
  return TheRecorder().modes;
}

void TestControl::FailSetMode(bool fail) {
  std::lock_guard<std::mutex> guard(TheRecorder().lock);
  TheRecorder().fail = fail;
}

}  // namespace testing
}  // namespace bluetooth
