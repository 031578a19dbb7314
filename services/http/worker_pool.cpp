/*
 * Runs jobs from one shared queue, with a single lock guarding the queue, the thread list, the
 * idle count and the stop flag.
 */
#include "services/http/worker_pool.h"

namespace Lumvik::Services {

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
  std::list<Worker> workers;
  std::deque<Job> dropped;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopping = true;
    dropped.swap(m_Jobs);
    // Swapping moves no list node, so each thread's reference to its Worker stays valid until the
    // join, made outside the lock that threads need to finish.
    workers.swap(m_Workers);
  }
  m_Changed.notify_all();
  for (Worker& worker : workers) worker.thread.join();
}

void WorkerPool::Run(Job job) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Stopping) return;
  JoinEnded();
  m_Jobs.push_back(std::move(job));
  // A notified thread counts as idle until it wakes, so jobs already queued claim idle threads
  // first: with one idle and one job waiting, this job makes two, 1 > 1 fails and a new thread
  // starts.
  if (m_Idle > static_cast<int>(m_Jobs.size()) - 1) {
    m_Changed.notify_one();
    return;
  }
  Worker& worker = m_Workers.emplace_back();
  worker.thread = std::thread([this, &worker] { Serve(worker); });
}

bool WorkerPool::Stopping() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Stopping;
}

void WorkerPool::Serve(Worker& self) {
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    ++m_Idle;
    const bool woken = m_Changed.wait_for(lock, kIdleLinger, [this] { return m_Stopping || !m_Jobs.empty(); });
    --m_Idle;
    if (!woken || m_Stopping) break;
    Job job = std::move(m_Jobs.front());
    m_Jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the pool is told it is idle again
    lock.lock();
  }
  // Set under the lock as the last step, so JoinEnded only waits for a thread already leaving.
  self.ended = true;
}

void WorkerPool::JoinEnded() {
  m_Workers.remove_if([](Worker& worker) {
    if (!worker.ended) return false;
    worker.thread.join();
    return true;
  });
}

}  // namespace Lumvik::Services
