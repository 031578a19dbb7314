#include "platform/drivers/test_control.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/drivers/driver.h"
#include "platform/drivers/led_control_driver.h"
#include "platform/drivers/nav_sensor_driver.h"
#include "platform/drivers/test_hooks.h"

namespace drivers {

namespace {

struct TestState {
  std::mutex lock;
  bool active = false;
  std::vector<ControlCall> calls;
  std::map<std::u16string, int> opens;
  std::set<std::u16string> missing;
  std::map<std::u16string, int> callsUntilFailure;  // counts down to 1, the failing call
};

TestState& State() {
  static TestState& state = *new TestState;  // outlives exit-time users, as the handle table
  return state;
}

void ResetDrivers() {
  NavSensorDriver::Instance().Reset();
  LedControlDriver::Instance().Reset();
}

}  // namespace

namespace hooks {

bool DeviceMissing(std::u16string_view deviceName) {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.missing.contains(std::u16string(deviceName));
}

void NoteOpen(std::u16string_view deviceName) {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.active) ++state.opens[std::u16string(deviceName)];
}

bool NoteControlCall(std::u16string_view deviceName, std::uint32_t code, std::span<const std::uint8_t> in,
                     std::uint32_t outSize) {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.active) return true;
  std::u16string device(deviceName);
  state.calls.push_back({device, code, {in.begin(), in.end()}, outSize});
  auto plan = state.callsUntilFailure.find(device);
  if (plan == state.callsUntilFailure.end()) return true;
  if (--plan->second > 0) return true;
  state.callsUntilFailure.erase(plan);
  return false;
}

}  // namespace hooks

TestControl::TestControl() {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.active = true;
}

TestControl::~TestControl() {
  {
    TestState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.active = false;
    state.calls.clear();
    state.opens.clear();
    state.missing.clear();
    state.callsUntilFailure.clear();
  }
  ResetDrivers();
}

std::vector<ControlCall> TestControl::Calls(std::u16string_view device) const {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::vector<ControlCall> calls;
  for (const ControlCall& call : state.calls) {
    if (call.device == device) calls.push_back(call);
  }
  return calls;
}

void TestControl::ClearCalls() {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.calls.clear();
}

int TestControl::OpenCount(std::u16string_view device) const {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto found = state.opens.find(std::u16string(device));
  return found == state.opens.end() ? 0 : found->second;
}

void TestControl::SetDeviceMissing(std::u16string_view device, bool missing) {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (missing) {
    state.missing.insert(std::u16string(device));
  } else {
    state.missing.erase(std::u16string(device));
  }
}

void TestControl::FailNthCall(std::u16string_view device, int n) {
  TestState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.callsUntilFailure[std::u16string(device)] = n;
}

void TestControl::InjectNavRecord(const std::array<std::uint8_t, 12>& record) {
  NavSensorDriver::Instance().QueueRecord(record);
}

void TestControl::SetNavInfo(const std::array<std::uint8_t, 18>& info) { NavSensorDriver::Instance().SetInfo(info); }

std::uint32_t TestControl::NavMode() const { return NavSensorDriver::Instance().Mode(); }

bool TestControl::PostNavMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  return NavSensorDriver::Instance().PostToWindow(message, wParam, lParam);
}

std::uint32_t TestControl::NavWindow() const { return NavSensorDriver::Instance().Window(); }

void TestControl::SetLedControlReading(std::uint32_t readCode, std::uint8_t value) {
  LedControlDriver::Instance().SetReading(readCode, value);
}

}  // namespace drivers
