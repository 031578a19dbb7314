// The queue of calls that any thread posts and one owning thread runs.
//
// Workers hand results to the UI thread by posting a call; every post fires
// the wake-up slot once (the shell's slot posts WM_QUEUE_WAKEUP to its main
// window) and the window procedure runs one call per wake-up with
// DispatchOne. Calls run in posting order, outside the queue lock, so a call
// may post again (it then runs on a later wake-up). Records carry an id:
// objects that post take one id with NewId and Cancel it in their destructor,
// so calls bound to them never run after they are gone.
//
// Post, NewId and Cancel are thread-safe; DispatchOne and DispatchAll run on
// the owning thread. The process-wide table (Register, Find, GetMain) has a
// lock of its own; the system uses key 0 for the main dispatcher.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace dispatch_detail {
struct RecordQueue;
}

// The message that wakes the UI thread for one posted call.
inline constexpr unsigned WM_QUEUE_WAKEUP = 1026;

class Dispatcher {
 public:
  using Call = std::function<void()>;
  using WakeUp = std::function<void()>;

  Dispatcher();
  virtual ~Dispatcher();  // discards pending records without running them
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // --- process-wide table ---
  // Enters `dispatcher` under key 0; null is ignored and a present key 0 is kept.
  static void Register(Dispatcher* dispatcher);
  static void Unregister();
  static Dispatcher* Find();
  // Throws std::runtime_error when no dispatcher is registered.
  static Dispatcher& GetMain();

  // The slot every post fires, under the queue lock; set before posting starts.
  void ConnectWakeUp(WakeUp slot);
  void DisconnectWakeUp();

  std::int32_t NewId();

  template <typename Callable>
  std::int32_t Post(Callable&& call) {
    return Append(nullptr, Call(std::forward<Callable>(call)));
  }
  template <typename Callable>
  std::int32_t Post(std::int32_t id, Callable&& call) {
    return Append(&id, Call(std::forward<Callable>(call)));
  }

  // Pending records of `id` are skipped when their turn comes.
  void Cancel(std::int32_t id);
  // Runs the oldest pending record, if any; returns whether one was taken.
  bool DispatchOne();
  void DispatchAll();
  bool HasPending();

 protected:
  // Blocks (on the wait lock and condition) until a record is pending or `stop` holds.
  void WaitForWork(const std::function<bool()>& stop);
  // Wakes WaitForWork after `change` ran under the wait lock.
  void NotifyWaiters(const std::function<void()>& change);

 private:
  std::int32_t Append(const std::int32_t* id, Call call);

  WakeUp wakeUp_;
  std::mutex queueLock_;
  std::mutex waitLock_;
  std::condition_variable condition_;
  std::atomic<int> waiters_{0};
  std::unique_ptr<dispatch_detail::RecordQueue> pending_;
  std::int32_t nextId_ = 0;
};

// A dispatcher that runs its own queue on a thread of its own. The thread
// takes no asynchronous signals (they stay for the threads that wait for
// them), only those of its own faults.
//
// The process has one, made and started during static initialisation and
// stopped at exit (Process); nothing in the shell posts to it. A child made by
// fork has no copy of its thread and leaves it alone at exit.
class CWorkerThread : public Dispatcher {
 public:
  CWorkerThread() = default;
  ~CWorkerThread() override;

  // The process-wide worker, running from start to exit.
  static CWorkerThread& Process();

  // Starts the thread when none runs.
  void Start();
  // Stops and joins the thread; records still pending stay queued.
  void Stop();
  bool IsRunning();

 private:
  void Run();

  std::mutex startLock_;
  bool running_ = false;  // guarded by the wait lock
  std::thread thread_;
};
