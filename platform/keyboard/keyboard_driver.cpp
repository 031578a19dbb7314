// The "KBD1:" stand-in and its test face.

#include "platform/keyboard/keyboard_driver.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/keyboard/test_control.h"

namespace keyboard {

namespace {

struct DriverState {
  std::mutex lock;
  std::set<Handle> open;
  Handle nextHandle = 0x4B00;
  // The test face's part.
  bool recording = false;
  bool missing = false;
  bool failNext = false;
  int opens = 0;
  int closes = 0;
  std::vector<KeyboardCall> calls;
};

DriverState& State() {
  static DriverState state;
  return state;
}

bool IsDeviceName(std::u16string_view name) {
  if (name.size() != kDeviceName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t unit = name[i];
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 32);
    if (unit != kDeviceName[i]) return false;
  }
  return true;
}

void Record(DriverState& state, std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize) {
  if (!state.recording) return;
  KeyboardCall call{code, {}, outSize};
  if (in) {
    for (std::uint32_t offset = 0; offset + 4 <= inSize; offset += 4) {
      std::uint32_t word;
      std::memcpy(&word, static_cast<const char*>(in) + offset, 4);
      call.words.push_back(word);
    }
  }
  state.calls.push_back(std::move(call));
}

}  // namespace

Handle CreateFile(std::u16string_view deviceName, std::uint32_t, std::uint32_t, std::uint32_t creation,
                  std::uint32_t) {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  if (!IsDeviceName(deviceName) || creation != kOpenExisting || state.missing) return kInvalidHandle;
  const Handle handle = state.nextHandle++;
  state.open.insert(handle);
  ++state.opens;
  return handle;
}

bool DeviceIoControl(Handle device, std::uint32_t code, const void* inBuffer, std::uint32_t inSize,
                     void* /*outBuffer*/, std::uint32_t outSize, std::uint32_t* bytesReturned, void* overlapped) {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  if (bytesReturned) *bytesReturned = 0;
  if (!state.open.contains(device)) return false;
  Record(state, code, inBuffer, inSize, outSize);
  if (state.failNext) {
    state.failNext = false;
    return false;
  }
  return code == kIoctlKeyEvent && inBuffer && inSize == 4 && outSize == 0 && !overlapped;
}

bool CloseHandle(Handle device) {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  if (state.open.erase(device) == 0) return false;
  ++state.closes;
  return true;
}

TestControl::TestControl() {
  std::lock_guard guard(State().lock);
  State().recording = true;
}

TestControl::~TestControl() {
  DriverState& state = State();
  std::lock_guard guard(state.lock);
  state.recording = false;
  state.missing = false;
  state.failNext = false;
  state.opens = 0;
  state.closes = 0;
  state.calls.clear();
}

std::vector<KeyboardCall> TestControl::Calls() const {
  std::lock_guard guard(State().lock);
  return State().calls;
}

int TestControl::OpenCount() const {
  std::lock_guard guard(State().lock);
  return State().opens;
}

int TestControl::CloseCount() const {
  std::lock_guard guard(State().lock);
  return State().closes;
}

int TestControl::OpenHandleCount() const {
  std::lock_guard guard(State().lock);
  return static_cast<int>(State().open.size());
}

void TestControl::SetDeviceMissing(bool missing) {
  std::lock_guard guard(State().lock);
  State().missing = missing;
}

void TestControl::FailNextCall() {
  std::lock_guard guard(State().lock);
  State().failNext = true;
}

}  // namespace keyboard
