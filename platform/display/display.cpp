/*
 * Answers the screen calls from one process-wide record instead of real hardware: the rotation,
 * the device contexts and the driver escapes. Each call locks that record. The rotation and the
 * recorded calls sit in its test part, which TestControl reads and its destructor resets, while
 * the open contexts sit in its kept part. A context has to come from GetDC and still be open
 * before ExtEscape or GetTextMetricsW accepts it.
 */
#include <set>
#include <vector>

#include "platform/display/display_escape.h"
#include "platform/display/display_settings.h"
#include "platform/display/test_control.h"
#include "platform/display/text_metrics.h"
#include "platform/stand_in/stand_in.h"
#include "platform/windows/window.h"

namespace display {
namespace {

// The orientation is production state that a test may turn; its face's end
// turns the screen back to DMDO_0.
struct TestState {
  std::uint32_t orientation = DMDO_0;
  std::vector<testing::SettingsChange> changes;
  std::vector<int> escapes;
};

struct DeviceContexts {
  // Starts at 1 because 0 is GetDC's failure answer; the count only rises, so a released number is
  // not handed out again.
  HDC next = 1;
  std::set<HDC> open;
};

using Display = stand_in::StandIn<TestState, DeviceContexts>;

// Everlasting: the application's teardown at process exit still sends its
// last escape.
Display& TheDisplay() { return stand_in::Everlasting<Display>(); }

// The escapes the screen driver knows: the shell is about to take the screen,
// and has let it go. Both have no input or output.
constexpr int kShellTakesScreenEscape = 100025;
constexpr int kShellLeavesScreenEscape = 100026;

// The values are 0, 1, 2 and 4, so a plain range check would let 3 through.
bool IsOrientation(std::uint32_t value) {
  return value == DMDO_0 || value == DMDO_90 || value == DMDO_180 || value == DMDO_270;
}

}  // namespace

std::int32_t ChangeDisplaySettingsEx(const char16_t*, DEVMODE* mode, win::HWND, std::uint32_t flags, void*) {
  if (!mode || !(mode->dmFields & DM_DISPLAYORIENTATION)) return DISP_CHANGE_BADPARAM;
  auto display = TheDisplay().Lock();
  TestState& state = display.test();
  // A query overwrites the caller's orientation without checking it, and returns before the
  // recording step.
  if (flags & CDS_TEST) {
    mode->dmDisplayOrientation = state.orientation;
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!IsOrientation(mode->dmDisplayOrientation)) return DISP_CHANGE_BADMODE;
  state.orientation = mode->dmDisplayOrientation;
  if (display.Recording()) state.changes.push_back({mode->dmDisplayOrientation, flags});
  return DISP_CHANGE_SUCCESSFUL;
}

HDC GetDC(win::HWND window) {
  if (window != 0 && !win::IsWindow(window)) return 0;
  auto display = TheDisplay().Lock();
  const HDC context = display.kept().next++;
  display.kept().open.insert(context);
  return context;
}

// The window is ignored; a second release of the same context finds nothing to erase and answers
// 0.
int ReleaseDC(win::HWND, HDC context) { return TheDisplay().Lock().kept().open.erase(context) ? 1 : 0; }

bool GetTextMetricsW(HDC context, TEXTMETRICW* metrics) {
  // The lock lasts only for this condition, so the font file is read without holding it.
  if (!metrics || !TheDisplay().Lock().kept().open.contains(context)) return false;
  const std::optional<TEXTMETRICW> read = detail::ReadScreenFontMetrics();
  if (!read) return false;
  *metrics = *read;
  return true;
}

int ExtEscape(HDC context, int escape, int inputSize, const char* input, int, char*) {
  if (inputSize < 0 || (inputSize > 0 && !input)) return -1;
  auto display = TheDisplay().Lock();
  if (!display.kept().open.contains(context)) return -1;
  // Recorded before the code is judged, so tests also see escapes that are answered with 0.
  if (display.Recording()) display.test().escapes.push_back(escape);
  return escape == kShellTakesScreenEscape || escape == kShellLeavesScreenEscape ? 1 : 0;
}

namespace testing {

TestControl::TestControl() { TheDisplay().StartRecording(); }

TestControl::~TestControl() { TheDisplay().Reset(); }

// Stores the value without the IsOrientation check and adds no entry to Changes.
void TestControl::SetOrientation(std::uint32_t orientation) { TheDisplay().Lock().test().orientation = orientation; }

std::uint32_t TestControl::Orientation() const { return TheDisplay().Lock().test().orientation; }

std::vector<SettingsChange> TestControl::Changes() const { return TheDisplay().Lock().test().changes; }

std::vector<int> TestControl::Escapes() const { return TheDisplay().Lock().test().escapes; }

int TestControl::OpenContexts() const { return static_cast<int>(TheDisplay().Lock().kept().open.size()); }

}  // namespace testing
}  // namespace display
