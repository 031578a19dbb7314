// Something a thread can wait on together with events (wait.h): it is
// signalled while its file descriptor is readable.
//
// Acquire is called once a wait has seen the descriptor readable; it takes
// what the waiter is owed (an auto-reset event resets itself there) and
// returns false when another waiter took it first, so the wait goes on.
#pragma once

namespace events {

class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual int PollDescriptor() const = 0;
  virtual bool Acquire() { return true; }
};

}  // namespace events
