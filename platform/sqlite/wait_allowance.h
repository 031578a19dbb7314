// How long SQLite calls wait for a database that another connection (of this
// or another process) holds locked.
//
// A connection's busy handler (Connection's BusyWait) is asked before each new
// try. By default a call waits up to kBusyWait in all (WaitUpTo), then fails
// as busy. A WaitAllowance is one bounded allowance that several calls share:
// together they wait at most its total, and once it is spent a call that
// meets a lock fails at once. A phase that must end in bounded time (the
// shell's start-up, which then goes on with defaults) has its calls draw on
// one, and asks RanOut afterwards whether some call failed for want of time.
//
// Threads: an allowance is used by one thread at a time.
#pragma once

#include <chrono>

namespace sqlite {

inline constexpr std::chrono::milliseconds kBusyWait{5000};

// One step of a call's wait of up to `limit` in all: sleeps the next delay of
// SQLite's schedule and answers 1, or answers 0 once the call has waited
// `limit` (`attempt` counts the steps before, from 0).
int WaitUpTo(std::chrono::milliseconds limit, int attempt);

class WaitAllowance {
 public:
  explicit WaitAllowance(std::chrono::milliseconds total) : left_(total) {}

  // One step of a call's wait, drawn on the allowance: 1 after a sleep, 0
  // when the allowance is spent.
  int Wait(int attempt);
  // Whether a call met a lock after the allowance was spent, and so failed.
  bool RanOut() const { return ranOut_; }

 private:
  std::chrono::steady_clock::duration left_;
  bool ranOut_ = false;
};

}  // namespace sqlite
