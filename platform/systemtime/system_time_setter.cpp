#include "platform/systemtime/system_time_setter.h"

#include <mutex>
#include <vector>

#include "platform/systemtime/test_control.h"

namespace systemtime {
namespace {

struct State {
  std::mutex lock;
  bool recording = false;
  bool fail = false;
  std::vector<winlocale::SYSTEMTIME> calls;
  std::optional<winlocale::SYSTEMTIME> last;
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

bool SetSystemTime(const winlocale::SYSTEMTIME* time) {
  State& state = TheState();
  std::lock_guard<std::mutex> guard(state.lock);
  if (time && state.recording) state.calls.push_back(*time);
  if (!time || state.fail || !winlocale::IsValidSystemTime(*time)) return false;
  state.last = *time;
  return true;
}

std::optional<winlocale::SYSTEMTIME> LastTimeSet() {
  std::lock_guard<std::mutex> guard(TheState().lock);
  return TheState().last;
}

namespace testing {

TestControl::TestControl() {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().recording = true;
}

TestControl::~TestControl() {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().recording = false;
  TheState().fail = false;
  TheState().calls.clear();
}

std::vector<winlocale::SYSTEMTIME> TestControl::Calls() const {
  std::lock_guard<std::mutex> guard(TheState().lock);
  return TheState().calls;
}

void TestControl::FailSet(bool fail) {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().fail = fail;
}

}  // namespace testing
}  // namespace systemtime
