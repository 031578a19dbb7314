/*
 * Keeps the radio mode in two bits of a registry value: BthSetMode turns a mode into bits and
 * writes them, BthGetMode turns them back, and no copy is held here. One shared test object
 * records the requested modes and can make BthSetMode fail before it reaches the registry.
 */
#include "platform/bluetooth/bluetooth.h"

#include <vector>

#include "platform/bluetooth/test_control.h"
#include "platform/registry/registry.h"
#include "platform/stand_in/stand_in.h"

namespace bluetooth {
namespace {

constexpr const char16_t* kStateKey = u"System\\State\\Hardware";
constexpr const char16_t* kStateValue = u"Bluetooth";
constexpr std::uint32_t kModeBits = 0x3;

struct TestState {
  stand_in::FailurePlan setModeFailure;
  std::vector<std::uint32_t> modes;
};

stand_in::StandIn<TestState>& Radio() {
  static stand_in::StandIn<TestState> radio;
  return radio;
}

std::uint32_t ReadState() {
  std::uint32_t state = 0;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, kStateKey, kStateValue, &state);
  return state;
}

}  // namespace

// The request is recorded before the mode is checked, so unknown modes appear in ModeCalls too.
// The inner block releases the lock before the registry is used.
int BthSetMode(std::uint32_t mode) {
  {
    auto radio = Radio().Lock();
    if (radio.Recording()) radio.test().modes.push_back(mode);
    if (radio.test().setModeFailure.NextCallFails()) return ERROR_SERVICE_NOT_ACTIVE;
  }
  std::uint32_t bits = 0;
  switch (mode) {
    case BTH_POWER_OFF: bits = 0; break;
    case BTH_CONNECTABLE: bits = 1; break;
    case BTH_DISCOVERABLE: bits = 3; break;
    default: return ERROR_INVALID_PARAMETER;
  }
  // Setting discoverable on a state of 0x9 gives (0x9 & ~0x3) | 3 = 0xB, so 0x8 survives.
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
    // Covers 0 and also 2, a pattern BthSetMode does not write.
    default: *mode = BTH_POWER_OFF; break;
  }
  return ERROR_SUCCESS;
}

namespace testing {

TestControl::TestControl() { Radio().StartRecording(); }

TestControl::~TestControl() { Radio().Reset(); }

std::vector<std::uint32_t> TestControl::ModeCalls() const { return Radio().Lock().test().modes; }

void TestControl::FailSetMode(bool fail) { Radio().Lock().test().setModeFailure.FailEvery(fail); }

}  // namespace testing
}  // namespace bluetooth
