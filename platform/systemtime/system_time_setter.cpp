#include "platform/systemtime/system_time_setter.h"

#include <vector>

#include "platform/stand_in/stand_in.h"
#include "platform/systemtime/test_control.h"

namespace systemtime {
namespace {

struct TestState {
  stand_in::FailurePlan setFailure;
  std::vector<winlocale::SYSTEMTIME> calls;
};

struct LastSet {
  std::optional<winlocale::SYSTEMTIME> time;
};

stand_in::StandIn<TestState, LastSet>& Setter() {
  static stand_in::StandIn<TestState, LastSet> setter;
  return setter;
}

}  // namespace

bool SetSystemTime(const winlocale::SYSTEMTIME* time) {
  auto setter = Setter().Lock();
  // Recorded before the checks, so refused and invalid times appear in Calls too; a null does not.
  if (time && setter.Recording()) setter.test().calls.push_back(*time);
  if (!time || setter.test().setFailure.NextCallFails() || !winlocale::IsValidSystemTime(*time)) return false;
  setter.kept().time = *time;
  return true;
}

// The temporary lock lasts until the result is copied.
std::optional<winlocale::SYSTEMTIME> LastTimeSet() { return Setter().Lock().kept().time; }

namespace testing {

TestControl::TestControl() { Setter().StartRecording(); }

TestControl::~TestControl() { Setter().Reset(); }

std::vector<winlocale::SYSTEMTIME> TestControl::Calls() const { return Setter().Lock().test().calls; }

void TestControl::FailSet(bool fail) { Setter().Lock().test().setFailure.FailEvery(fail); }

}  // namespace testing
}  // namespace systemtime
