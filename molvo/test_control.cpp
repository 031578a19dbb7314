/*
 * Keeps the test switches in one process-wide record that is reached through Locked, which holds
 * the mutex while a small function reads or changes it. Setters store a value for the engine to
 * query later, and the Take functions also clear what they read. The script call bound and the
 * assertion log live elsewhere, so Reset restores them separately.
 */
#include "molvo/test_control.h"

#include <mutex>
#include <utility>

#include "platform/lua/test_control.h"

namespace molvo::testing {

namespace {

struct Switches {
  std::mutex lock;
  bool initializeFails = false;
  bool hashPathsFails = false;
  bool stageFailure = false;
  bool loadFailure = false;
  LuaStateOptions stateOptions;
};

Switches& State() {
  static Switches switches;
  return switches;
}

// The result is returned by value, so no reference to the record outlives the lock. The mutex is
// not recursive: `body` must not call Locked again.
template <class Body>
auto Locked(Body&& body) {
  std::lock_guard guard(State().lock);
  return body(State());
}

}  // namespace

void SetInitializeFails(bool fails) {
  Locked([&](Switches& s) { s.initializeFails = fails; });
}
void SetInitializeHashPathsFails(bool fails) {
  Locked([&](Switches& s) { s.hashPathsFails = fails; });
}
// A flag, not a counter: two calls before the next Initialize still cause one failure.
void FailNextStageInitialize() {
  Locked([](Switches& s) { s.stageFailure = true; });
}
void FailNextLoad() {
  Locked([](Switches& s) { s.loadFailure = true; });
}
void SetLuaStateOptions(const LuaStateOptions& options) {
  Locked([&](Switches& s) { s.stateOptions = options; });
}
void SetScriptCallBound(std::chrono::milliseconds bound) { lualib::testing::SetScriptCallBound(bound); }

void Reset() {
  Locked([](Switches& s) {
    s.initializeFails = s.hashPathsFails = s.stageFailure = s.loadFailure = false;
    s.stateOptions = LuaStateOptions{};
  });
  lualib::testing::ResetScriptCallBound();
  ClearAssertionLog();
}

bool InitializeFails() {
  return Locked([](Switches& s) { return s.initializeFails; });
}
bool InitializeHashPathsFails() {
  return Locked([](Switches& s) { return s.hashPathsFails; });
}
// Reading and clearing happen under one lock, so two threads can't both take the same failure.
bool TakeStageFailure() {
  return Locked([](Switches& s) { return std::exchange(s.stageFailure, false); });
}
bool TakeLoadFailure() {
  return Locked([](Switches& s) { return std::exchange(s.loadFailure, false); });
}
LuaStateOptions CurrentLuaStateOptions() {
  return Locked([](Switches& s) { return s.stateOptions; });
}

}  // namespace molvo::testing
