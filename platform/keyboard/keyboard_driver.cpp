// The "KBD1:" stand-in and its test face.

#include "platform/keyboard/keyboard_driver.h"

#include <cstring>
#include <set>

#include "platform/keyboard/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"

namespace keyboard {

namespace {

struct TestState {
  bool missing = false;
  stand_in::FailurePlan callFailure;
  int opens = 0;
  int closes = 0;
  std::vector<testing::KeyboardCall> calls;
};

// CreateFile counts next upwards without going back for closed numbers, so a later open does not
// revive a handle the caller has already closed.
struct OpenHandles {
  std::set<Handle> open;
  Handle next = 0x4B00;
};

using Driver = stand_in::StandIn<TestState, OpenHandles>;

Driver& TheDriver() {
  static Driver driver;
  return driver;
}

// Keeps whole 32-bit words and drops a shorter tail: 10 bytes of input give two words. A null
// input gives an empty list whatever inSize says.
void Record(Driver::Access& driver, std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize) {
  if (!driver.Recording()) return;
  testing::KeyboardCall call{code, {}, outSize};
  if (in) {
    for (std::uint32_t offset = 0; offset + 4 <= inSize; offset += 4) {
      std::uint32_t word;
      // The caller's buffer may have any alignment, so the word is copied out instead of read
      // through a cast pointer.
      std::memcpy(&word, static_cast<const char*>(in) + offset, 4);
      call.words.push_back(word);
    }
  }
  driver.test().calls.push_back(std::move(call));
}

}  // namespace

Handle CreateFile(std::u16string_view deviceName, std::uint32_t, std::uint32_t, std::uint32_t creation, std::uint32_t) {
  auto driver = TheDriver().Lock();
  // A refused open returns before the counter, so OpenCount tells successful opens and not
  // attempts.
  if (!text::EqualIgnoringCase(deviceName, kDeviceName) || creation != kOpenExisting || driver.test().missing)
    return kInvalidHandle;
  const Handle handle = driver.kept().next++;
  driver.kept().open.insert(handle);
  ++driver.test().opens;
  return handle;
}

bool DeviceIoControl(Handle device, std::uint32_t code, const void* inBuffer, std::uint32_t inSize, void* /*outBuffer*/,
                     std::uint32_t outSize, std::uint32_t* bytesReturned, void* overlapped) {
  auto driver = TheDriver().Lock();
  // Cleared before the checks, so a failed call also leaves a count of zero behind.
  if (bytesReturned) *bytesReturned = 0;
  // An unknown handle is turned away before recording and before the failure plan, so it neither
  // appears in Calls nor uses up a planned failure.
  if (!driver.kept().open.contains(device)) return false;
  Record(driver, code, inBuffer, inSize, outSize);
  // Asked after Record, which is why calls failed on purpose are still listed.
  if (driver.test().callFailure.NextCallFails()) return false;
  // The input word's value is not examined here; a test reads it back from the recorded words.
  return code == kIoctlKeyEvent && inBuffer && inSize == 4 && outSize == 0 && !overlapped;
}

bool CloseHandle(Handle device) {
  auto driver = TheDriver().Lock();
  if (driver.kept().open.erase(device) == 0) return false;
  ++driver.test().closes;
  return true;
}

namespace testing {

TestControl::TestControl() { TheDriver().StartRecording(); }

TestControl::~TestControl() { TheDriver().Reset(); }

// The list is copied while the temporary access still exists, so later calls do not change what
// the test holds.
std::vector<KeyboardCall> TestControl::Calls() const { return TheDriver().Lock().test().calls; }

int TestControl::OpenCount() const { return TheDriver().Lock().test().opens; }

int TestControl::CloseCount() const { return TheDriver().Lock().test().closes; }

int TestControl::OpenHandleCount() const { return static_cast<int>(TheDriver().Lock().kept().open.size()); }

void TestControl::SetDeviceMissing(bool missing) { TheDriver().Lock().test().missing = missing; }

void TestControl::FailNextCall() { TheDriver().Lock().test().callFailure.FailNth(1); }

}  // namespace testing
}  // namespace keyboard
