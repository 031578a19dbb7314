// WorkerPool: runs jobs on threads of its own, so that a caller that starts
// one job after another does not pay for a new thread each time.
//
// A job goes to an idle thread when there is one and to a new thread
// otherwise, so a job that blocks (a slow network) never holds up the next.
// A thread with nothing to do waits kIdleLinger for the next job and then
// ends. Stop (and the destructor) lets the running jobs finish (they watch
// Stopping()), drops the jobs not started yet and joins every thread: no
// thread outlives its pool, and no job runs after Stop. Run and Stopping are
// thread-safe; Stop is not to be called from a job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Lumvik::Services {

class WorkerPool {
 public:
  using Job = std::function<void()>;
  static constexpr auto kIdleLinger = std::chrono::seconds(2);

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Ignored once stopping.
  void Run(Job job);
  void Stop();
  // True once the pool is being destroyed; long jobs should then return.
  bool Stopping() const;

 private:
  struct Worker {
    std::thread thread;
    bool ended = false;
  };

  void Serve(Worker& self);
  // Under the lock: joins the threads that have ended.
  void JoinEnded();

  mutable std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::deque<Job> m_Jobs;
  std::list<Worker> m_Workers;
  int m_Idle = 0;
  bool m_Stopping = false;
};

}  // namespace Lumvik::Services
