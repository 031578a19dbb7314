// The state behind a platform stand-in, in the one shape every stand-in
// shares: a lock over the state, recording while a test face lives, failure
// plans, and the reset to defaults when the face goes.
//
// A stand-in's state has two parts:
// - Test: what a test face sets and reads (records, answers, failure plans,
//   and any production value a test may change). Its default-made value is
//   what production sees; Reset puts it back.
// - Kept: the stand-in's own production state that outlives test faces
//   (open handles, counters). Never reset.
//
// A test face calls StartRecording when it is made and Reset when it goes;
// only one may be alive at a time. Every access goes through Lock(), which
// holds the lock while the returned Access lives. Thread-safe.
//
// Process exit: a stand-in whose users still call it during exit, after
// function statics are gone, keeps its state in Everlasting<>().
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace stand_in {

struct NothingKept {};

// Makes chosen calls fail: the n-th from now once, or every call while set.
class FailurePlan {
 public:
  // The n-th call from now (1 = the next) fails, once.
  void FailNth(int n) { callsUntilFailure_ = n; }
  // While set, every call fails.
  void FailEvery(bool fail) { failEvery_ = fail; }
  // Counts one call; true when that call is to fail.
  bool NextCallFails() {
    if (failEvery_) return true;
    if (callsUntilFailure_ <= 0) return false;
    return --callsUntilFailure_ == 0;
  }

 private:
  int callsUntilFailure_ = 0;
  bool failEvery_ = false;
};

// Makes the next n calls fail. Needs no lock: for stand-ins whose calls run on
// any thread and keep no other state.
class FailureCountdown {
 public:
  void FailNext(std::uint32_t count) { left_ = count; }
  // Counts one call; true when that call is to fail.
  bool NextCallFails() {
    std::uint32_t left = left_.load();
    while (left > 0 && !left_.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
  }

 private:
  std::atomic<std::uint32_t> left_{0};
};

template <typename Test, typename Kept = NothingKept>
class StandIn {
 public:
  // The state under the lock, held for as long as this lives.
  class Access {
   public:
    explicit Access(StandIn& owner) : owner_(owner), lock_(owner.mutex_) {}

    Test& test() { return owner_.test_; }
    Kept& kept() { return owner_.kept_; }
    // True while a test face lives: calls are to be recorded.
    bool Recording() const { return owner_.recording_; }
    // The held lock, for waiting on a condition variable.
    std::unique_lock<std::mutex>& Lock() { return lock_; }

   private:
    StandIn& owner_;
    std::unique_lock<std::mutex> lock_;
  };

  Access Lock() { return Access(*this); }

  // From now on calls are recorded (a test face is alive).
  void StartRecording() {
    Access access = Lock();
    recording_ = true;
  }

  // Recording stops, and the test part is back to its defaults: records,
  // answers and failure plans are forgotten.
  void Reset() {
    Access access = Lock();
    recording_ = false;
    test_ = Test{};
  }

 private:
  std::mutex mutex_;
  bool recording_ = false;
  Test test_;
  Kept kept_;
};

// The process's one `State`, never destroyed (see above).
template <typename State>
State& Everlasting() {
  static State& state = *new State;
  return state;
}

}  // namespace stand_in
