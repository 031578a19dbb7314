#include "platform/library/library.h"

#include <array>
#include <cstddef>

#include "platform/library/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"

namespace library {
namespace {

// Libraries that are loaded only to be kept loaded; the handle is the index plus one.
constexpr std::array<const char16_t*, 1> kKnownLibraries = {u"WMA9ProDecoder.dll"};

struct TestState {
  stand_in::FailurePlan loadFailure;
};

struct Uses {
  std::array<int, kKnownLibraries.size()> counts{};
};

stand_in::StandIn<TestState, Uses>& Modules() {
  static stand_in::StandIn<TestState, Uses> modules;
  return modules;
}

// The index of a known library; the table's size when unknown.
std::size_t IndexOf(std::u16string_view name) {
  std::size_t index = 0;
  while (index < kKnownLibraries.size() && !text::EqualIgnoringCase(kKnownLibraries[index], name)) ++index;
  return index;
}

}  // namespace

HMODULE LoadLibrary(std::u16string_view name) {
  const std::size_t index = IndexOf(name);
  auto modules = Modules().Lock();
  if (index == kKnownLibraries.size() || modules.test().loadFailure.NextCallFails()) return 0;
  ++modules.kept().counts[index];
  return index + 1;
}

bool FreeLibrary(HMODULE module) {
  auto modules = Modules().Lock();
  if (module == 0 || module > kKnownLibraries.size() || modules.kept().counts[module - 1] == 0) return false;
  --modules.kept().counts[module - 1];
  return true;
}

namespace testing {

TestControl::TestControl() { Modules().StartRecording(); }

TestControl::~TestControl() { Modules().Reset(); }

int TestControl::LoadedUses(std::u16string_view name) const {
  const std::size_t index = IndexOf(name);
  return index == kKnownLibraries.size() ? 0 : Modules().Lock().kept().counts[index];
}

void TestControl::FailLoads(bool fail) { Modules().Lock().test().loadFailure.FailEvery(fail); }

}  // namespace testing
}  // namespace library
