// Stand-in windows for tests.
#include "platform/windows/test_control.h"

#include <mutex>

#include "platform/windows/core.h"
#include "platform/windows/window.h"

namespace win::test {

struct StandInWindow::State {
  std::mutex lock;
  std::vector<MSG> received;
  LRESULT sendResult = 0;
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
  w->interceptor = [state = state_](const MSG& msg) {
    std::lock_guard<std::mutex> lock(state->lock);
    state->received.push_back(msg);
    return state->sendResult;
  };
  state_->handle = detail::InsertWindow(w);
}

StandInWindow::~StandInWindow() { detail::RemoveWindow(state_->handle); }

HWND StandInWindow::Handle() const { return state_->handle; }

std::vector<MSG> StandInWindow::Received() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->received;
}

std::vector<MSG> StandInWindow::Received(UINT message) const {
  std::vector<MSG> matching;
  for (const MSG& msg : Received()) {
    if (msg.message == message) matching.push_back(msg);
  }
  return matching;
}

void StandInWindow::Clear() {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->received.clear();
}

void StandInWindow::SetSendResult(LRESULT result) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->sendResult = result;
}

}  // namespace win::test
