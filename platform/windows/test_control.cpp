// Stand-in windows for tests.
#include "platform/windows/test_control.h"

#include "platform/stand_in/stand_in.h"
#include "platform/windows/core.h"
#include "platform/windows/window.h"

namespace win::testing {

namespace {

// Puts a recording window into the window layer: its interceptor stores each message it is handed
// in an inbox and answers with the set result. The inbox is shared by the interceptor and the
// test's calls, which reach it through its lock.
struct Inbox {
  std::vector<MSG> received;
  LRESULT sendResult = 0;
};

}  // namespace

struct StandInWindow::State {
  stand_in::StandIn<Inbox> inbox;
  HWND handle = 0;
};

StandInWindow::StandInWindow(std::u16string className, std::u16string title, HWND parent)
    : state_(std::make_shared<State>()) {
  auto w = std::make_shared<detail::Window>();
  w->className = std::move(className);
  w->title = std::move(title);
  w->parent = detail::MaskHandle(parent);
  w->style = WS_VISIBLE;
  w->visible = true;
  w->owner = detail::CurrentQueue();
  // Captures the shared state rather than `this`, so the inbox stays alive as long as the
  // interceptor does, even after the StandInWindow is gone.
  w->interceptor = [state = state_](const MSG& msg) {
    auto inbox = state->inbox.Lock();
    inbox.test().received.push_back(msg);
    return inbox.test().sendResult;
  };
  // Inserted last, once the interceptor and owner are set.
  state_->handle = detail::InsertWindow(w);
}

StandInWindow::~StandInWindow() { detail::RemoveWindow(state_->handle); }

HWND StandInWindow::Handle() const { return state_->handle; }

std::vector<MSG> StandInWindow::Received() const { return state_->inbox.Lock().test().received; }

std::vector<MSG> StandInWindow::Received(UINT message) const {
  std::vector<MSG> matching;
  // Filters a copy, so the inbox is not locked during the loop.
  for (const MSG& msg : Received()) {
    if (msg.message == message) matching.push_back(msg);
  }
  return matching;
}

void StandInWindow::Clear() { state_->inbox.Lock().test().received.clear(); }

void StandInWindow::SetSendResult(LRESULT result) { state_->inbox.Lock().test().sendResult = result; }

}  // namespace win::testing
