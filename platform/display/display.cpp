#include <mutex>
#include <set>
#include <vector>

#include "platform/display/display_escape.h"
#include "platform/display/display_settings.h"
#include "platform/display/test_control.h"
#include "platform/windows/window.h"

namespace display {
namespace {

struct State {
  std::mutex lock;
  std::uint32_t orientation = DMDO_0;
  bool recording = false;
  std::vector<testing::SettingsChange> changes;
  std::vector<int> escapes;
  HDC nextContext = 1;
  std::set<HDC> open;
};

// Never destroyed: the application's teardown at process exit still sends
// its last escape after other statics are gone.
State& TheState() {
  static State* const state = new State;
  return *state;
}

bool IsOrientation(std::uint32_t value) {
  return value == DMDO_0 || value == DMDO_90 || value == DMDO_180 || value == DMDO_270;
}

}  // namespace

std::int32_t ChangeDisplaySettingsEx(const char16_t*, DEVMODE* mode, win::HWND, std::uint32_t flags, void*) {
  if (!mode || !(mode->dmFields & DM_DISPLAYORIENTATION)) return DISP_CHANGE_BADPARAM;
  State& state = TheState();
  std::lock_guard guard(state.lock);
  if (flags & CDS_TEST) {
    mode->dmDisplayOrientation = state.orientation;
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!IsOrientation(mode->dmDisplayOrientation)) return DISP_CHANGE_BADMODE;
  state.orientation = mode->dmDisplayOrientation;
  if (state.recording) state.changes.push_back({mode->dmDisplayOrientation, flags});
  return DISP_CHANGE_SUCCESSFUL;
}

HDC GetDC(win::HWND window) {
  if (window != 0 && !win::IsWindow(window)) return 0;
  State& state = TheState();
  std::lock_guard guard(state.lock);
  const HDC context = state.nextContext++;
  state.open.insert(context);
  return context;
}

int ReleaseDC(win::HWND, HDC context) {
  State& state = TheState();
  std::lock_guard guard(state.lock);
  return state.open.erase(context) ? 1 : 0;
}

int ExtEscape(HDC context, int escape, int inputSize, const char* input, int, char*) {
  if (inputSize < 0 || (inputSize > 0 && !input)) return -1;
  State& state = TheState();
  std::lock_guard guard(state.lock);
  if (!state.open.contains(context)) return -1;
  if (state.recording) state.escapes.push_back(escape);
  return 0;
}

namespace testing {

TestControl::TestControl() {
  std::lock_guard guard(TheState().lock);
  TheState().recording = true;
}

TestControl::~TestControl() {
  State& state = TheState();
  std::lock_guard guard(state.lock);
  state.recording = false;
  state.orientation = DMDO_0;
  state.changes.clear();
  state.escapes.clear();
}

void TestControl::SetOrientation(std::uint32_t orientation) {
  std::lock_guard guard(TheState().lock);
  TheState().orientation = orientation;
}

std::uint32_t TestControl::Orientation() const {
  std::lock_guard guard(TheState().lock);
  return TheState().orientation;
}

std::vector<SettingsChange> TestControl::Changes() const {
  std::lock_guard guard(TheState().lock);
  return TheState().changes;
}

std::vector<int> TestControl::Escapes() const {
  std::lock_guard guard(TheState().lock);
  return TheState().escapes;
}

int TestControl::OpenContexts() const {
  std::lock_guard guard(TheState().lock);
  return static_cast<int>(TheState().open.size());
}

}  // namespace testing
}  // namespace display
