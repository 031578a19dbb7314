#include "platform/ril/ril.h"

#include <set>
#include <vector>

#include "platform/ril/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace ril {
namespace {

struct TestState {
  HRESULT initializeResult = S_OK;
  HRESULT devSpecificResult = E_NOTIMPL;
  std::vector<testing::Opening> openings;
  std::vector<std::vector<std::uint8_t>> commands;
};

struct OpenInterfaces {
  HRIL nextHandle = 1;
  std::set<HRIL> open;
};

using Radio = stand_in::StandIn<TestState, OpenInterfaces>;

// Everlasting: the application closes the radio during process exit.
Radio& TheRadio() { return stand_in::Everlasting<Radio>(); }

}  // namespace

HRESULT RIL_Initialize(std::uint32_t port, RILRESULTCALLBACK, RILNOTIFYCALLBACK, std::uint32_t notificationClasses,
                       std::uint32_t, HRIL* ril) {
  if (!ril || port == 0) return E_INVALIDARG;
  auto radio = TheRadio().Lock();
  if (radio.Recording()) radio.test().openings.push_back({port, notificationClasses});
  if (radio.test().initializeResult < 0) return radio.test().initializeResult;
  *ril = radio.kept().nextHandle++;
  radio.kept().open.insert(*ril);
  return S_OK;
}

HRESULT RIL_DevSpecific(HRIL ril, const std::uint8_t* params, std::uint32_t size) {
  auto radio = TheRadio().Lock();
  if (!radio.kept().open.contains(ril) || (!params && size)) return E_INVALIDARG;
  if (radio.Recording()) radio.test().commands.emplace_back(params, params + size);
  return radio.test().devSpecificResult;
}

HRESULT RIL_Deinitialize(HRIL ril) { return TheRadio().Lock().kept().open.erase(ril) ? S_OK : E_INVALIDARG; }

namespace testing {

TestControl::TestControl() { TheRadio().StartRecording(); }

TestControl::~TestControl() { TheRadio().Reset(); }

void TestControl::SetInitializeResult(HRESULT result) { TheRadio().Lock().test().initializeResult = result; }

void TestControl::SetDevSpecificResult(HRESULT result) { TheRadio().Lock().test().devSpecificResult = result; }

std::vector<Opening> TestControl::Openings() const { return TheRadio().Lock().test().openings; }

std::vector<std::vector<std::uint8_t>> TestControl::Commands() const { return TheRadio().Lock().test().commands; }

int TestControl::OpenCount() const { return static_cast<int>(TheRadio().Lock().kept().open.size()); }

}  // namespace testing
}  // namespace ril
