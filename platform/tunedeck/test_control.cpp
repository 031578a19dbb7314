/*
 * Runs a Player and its PlayerWindow on a thread of their own and gives other threads access to
 * them. The constructor blocks until that thread has stored the window handle and the player
 * pointer, so the other methods can read both without a lock. Both objects live on that thread's
 * stack until its message loop ends, which the destructor causes by posting WM_CLOSE before it
 * joins.
 */
#include "platform/tunedeck/test_control.h"

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "platform/device/device_path.h"
#include "platform/tunedeck/player_window.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"

namespace tunedeck::testing {

struct InProcessPlayer::Running {
  std::thread thread;
  win::HWND window = 0;
  Player* player = nullptr;
};

InProcessPlayer::InProcessPlayer() : running_(std::make_unique<Running>()) {
  std::promise<void> started;
  auto ready = started.get_future();
  running_->thread = std::thread([this, &started] {
    std::optional<Player> player;
    try {
      player.emplace(FindSongFiles(device::Root()));
    } catch (...) {
      started.set_exception(std::current_exception());
      return;
    }
    PlayerWindow window(*player);
    running_->player = &*player;
    running_->window = window.Handle();
    started.set_value();
    RunMessageLoop();
  });
  try {
    ready.get();
  } catch (...) {
    // The destructor does not run when the constructor throws, and destroying a thread that is
    // still joinable would terminate the process.
    running_->thread.join();
    throw;
  }
}

InProcessPlayer::~InProcessPlayer() {
  win::PostMessage(running_->window, win::WM_CLOSE, 0, 0);
  running_->thread.join();
}

win::HWND InProcessPlayer::Window() const { return running_->window; }

std::vector<ReceivedCommand> InProcessPlayer::Received() const { return running_->player->Received(); }

bool InProcessPlayer::WaitForCommands(std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Received().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void InProcessPlayer::UpdatePosition() const {
  win::SendMessage(running_->window, PlayerWindow::kUpdatePosition, 0, 0);
}

}  // namespace tunedeck::testing
