/*
 * Holds one process-wide, locked state that the driver layer's hooks and the tests' TestControl
 * both work on. Hooks write calls and opens into it while a recording runs, and read from it
 * whether a device is gone or a call has to fail. TestControl starts the recording, queries and
 * changes the same state, and passes sensor and LED settings straight to the driver singletons.
 * Its destructor clears the state first and then resets the drivers.
 */
#include "platform/drivers/test_control.h"

#include <map>
#include <set>

#include "platform/drivers/driver.h"
#include "platform/drivers/led_control_driver.h"
#include "platform/drivers/nav_sensor_driver.h"
#include "platform/drivers/test_hooks.h"
#include "platform/stand_in/stand_in.h"

namespace drivers {

namespace {

struct TestState {
  std::vector<testing::ControlCall> calls;
  std::map<std::u16string, int> opens;
  std::set<std::u16string> missing;
  std::map<std::u16string, stand_in::FailurePlan> failures;
};

using Faces = stand_in::StandIn<TestState>;

// Everlasting, as the handle table: users close devices during process exit.
Faces& TheFaces() { return stand_in::Everlasting<Faces>(); }

void ResetDrivers() {
  NavSensorDriver::Instance().Reset();
  LedControlDriver::Instance().Reset();
}

}  // namespace

namespace hooks {

bool DeviceMissing(std::u16string_view deviceName) {
  return TheFaces().Lock().test().missing.contains(std::u16string(deviceName));
}

void NoteOpen(std::u16string_view deviceName) {
  auto faces = TheFaces().Lock();
  // Opens outside a recording are not counted, so a count begins with the TestControl that reads
  // it.
  if (faces.Recording()) ++faces.test().opens[std::u16string(deviceName)];
}

bool NoteControlCall(std::u16string_view deviceName, std::uint32_t code, std::span<const std::uint8_t> in,
                     std::uint32_t outSize) {
  // One lock covers both the recording and the plan, so the order of calls is also the order in
  // which the plan counts them.
  auto faces = TheFaces().Lock();
  if (!faces.Recording()) return true;
  std::u16string device(deviceName);
  faces.test().calls.push_back({device, code, {in.begin(), in.end()}, outSize});
  auto plan = faces.test().failures.find(device);
  // A device without a plan passes. After FailNthCall(device, 2) the next call returns true here
  // and the one after it false; both are in calls by then, because the push comes first.
  return plan == faces.test().failures.end() || !plan->second.NextCallFails();
}

}  // namespace hooks

namespace testing {

TestControl::TestControl() { TheFaces().StartRecording(); }

TestControl::~TestControl() {
  TheFaces().Reset();
  ResetDrivers();
}

std::vector<ControlCall> TestControl::Calls(std::u16string_view device) const {
  auto faces = TheFaces().Lock();
  // The matches are copied, since the lock ends with this method and other threads may then add
  // calls.
  std::vector<ControlCall> calls;
  for (const ControlCall& call : faces.test().calls) {
    if (call.device == device) calls.push_back(call);
  }
  return calls;
}

void TestControl::ClearCalls() { TheFaces().Lock().test().calls.clear(); }

int TestControl::OpenCount(std::u16string_view device) const {
  auto faces = TheFaces().Lock();
  auto found = faces.test().opens.find(std::u16string(device));
  // A device that was not opened has no entry and counts as 0.
  return found == faces.test().opens.end() ? 0 : found->second;
}

void TestControl::SetDeviceMissing(std::u16string_view device, bool missing) {
  auto faces = TheFaces().Lock();
  if (missing) {
    faces.test().missing.insert(std::u16string(device));
  } else {
    faces.test().missing.erase(std::u16string(device));
  }
}

void TestControl::FailNthCall(std::u16string_view device, int n) {
  TheFaces().Lock().test().failures[std::u16string(device)].FailNth(n);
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

}  // namespace testing
}  // namespace drivers
