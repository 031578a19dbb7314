// Brings changes that other processes make to the contacts store into this
// one: a timer of the thread that made the poller asks the store, twice a
// second, to take in what another connection committed to its file, so the
// store's sinks hear of it on that thread.
//
// Made and destroyed on the same thread, whose loop dispatches its timers
// (the UI thread). The poller keeps the store alive while it lives.
#pragma once

#include <memory>

#include "platform/windows/types.h"

namespace pim::detail {

class Store;

class ChangePoller {
 public:
  explicit ChangePoller(std::shared_ptr<Store> store);
  ~ChangePoller();
  ChangePoller(const ChangePoller&) = delete;
  ChangePoller& operator=(const ChangePoller&) = delete;

 private:
  win::UINT_PTR timer_ = 0;
};

}  // namespace pim::detail
