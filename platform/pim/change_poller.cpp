#include "platform/pim/change_poller.h"

#include <map>
#include <mutex>

#include "platform/pim/store.h"
#include "platform/sqlite/sqlite.h"
#include "platform/windows/timer.h"

namespace pim::detail {
namespace {

constexpr win::UINT kPollMs = 500;

// The store each timer polls; timers carry no context of their own.
struct Polled {
  std::mutex lock;
  std::map<win::UINT_PTR, std::shared_ptr<Store>> stores;
};

Polled& PolledStores() {
  static Polled polled;
  return polled;
}

void OnTick(win::HWND, win::UINT, win::UINT_PTR timer, win::DWORD) {
  std::shared_ptr<Store> store;
  {
    Polled& polled = PolledStores();
    std::lock_guard guard(polled.lock);
    const auto found = polled.stores.find(timer);
    if (found == polled.stores.end()) return;
    store = found->second;
  }
  try {
    store->TakeOutsideChanges();
  } catch (const sqlite::Error&) {
    // the file is busy or failing: look again at the next tick
  }
}

}  // namespace

ChangePoller::ChangePoller(std::shared_ptr<Store> store) : timer_(win::SetTimer(0, 0, kPollMs, &OnTick)) {
  if (timer_ == 0) return;
  Polled& polled = PolledStores();
  std::lock_guard guard(polled.lock);
  polled.stores[timer_] = std::move(store);
}

ChangePoller::~ChangePoller() {
  if (timer_ == 0) return;
  win::KillTimer(0, timer_);
  Polled& polled = PolledStores();
  std::lock_guard guard(polled.lock);
  polled.stores.erase(timer_);
}

}  // namespace pim::detail
