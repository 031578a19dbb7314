#include "platform/ril/ril.h"

#include <mutex>
#include <set>
#include <vector>

#include "platform/ril/test_control.h"

namespace ril {
namespace {

struct State {
  std::mutex lock;
  bool recording = false;
  HRESULT initializeResult = S_OK;
  HRESULT devSpecificResult = E_NOTIMPL;
  HRIL nextHandle = 1;
  std::set<HRIL> open;
  std::vector<testing::Opening> openings;
  std::vector<std::vector<std::uint8_t>> commands;
};

// Never destroyed: the application closes the radio during process exit,
// after function statics would be gone.
State& TheState() {
  static State& state = *new State;
  return state;
}

}  // namespace

HRESULT RIL_Initialize(std::uint32_t port, RILRESULTCALLBACK, RILNOTIFYCALLBACK, std::uint32_t notificationClasses,
                       std::uint32_t, HRIL* ril) {
  if (!ril || port == 0) return E_INVALIDARG;
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.recording) state.openings.push_back({port, notificationClasses});
  if (state.initializeResult < 0) return state.initializeResult;
  *ril = state.nextHandle++;
  state.open.insert(*ril);
  return S_OK;
}

HRESULT RIL_DevSpecific(HRIL ril, const std::uint8_t* params, std::uint32_t size) {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.open.contains(ril) || (!params && size)) return E_INVALIDARG;
  if (state.recording) state.commands.emplace_back(params, params + size);
  return state.devSpecificResult;
}

HRESULT RIL_Deinitialize(HRIL ril) {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.open.erase(ril) ? S_OK : E_INVALIDARG;
}

namespace testing {

TestControl::TestControl() {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().recording = true;
}

TestControl::~TestControl() {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.recording = false;
  state.initializeResult = S_OK;
  state.devSpecificResult = E_NOTIMPL;
  state.openings.clear();
  state.commands.clear();
}

void TestControl::SetInitializeResult(HRESULT result) {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().initializeResult = result;
}

void TestControl::SetDevSpecificResult(HRESULT result) {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().devSpecificResult = result;
}

std::vector<Opening> TestControl::Openings() const {
  std::lock_guard<std::mutex> guard(TheState().lock);
  return TheState().openings;
}

std::vector<std::vector<std::uint8_t>> TestControl::Commands() const {
  std::lock_guard<std::mutex> guard(TheState().lock);
  return TheState().commands;
}

int TestControl::OpenCount() const {
  std::lock_guard<std::mutex> guard(TheState().lock);
  return static_cast<int>(TheState().open.size());
}

}  // namespace testing
}  // namespace ril
