#include "foundation/dispatch/dispatcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>
#include <map>
#include <stdexcept>

namespace dispatch_detail {

struct Record {
  std::int32_t id;
  mutable bool active;
  mutable Dispatcher::Call call;
};

namespace mi = boost::multi_index;

// Insertion order first; all records of one id through the hashed view.
struct RecordQueue
    : mi::multi_index_container<
          Record,
          mi::indexed_by<mi::sequenced<>, mi::hashed_non_unique<mi::member<Record, std::int32_t, &Record::id>>>> {};

}  // namespace dispatch_detail

namespace {

struct Table {
  std::mutex lock;
  std::map<std::int32_t, Dispatcher*> entries;
};

// Never destroyed: objects that cancel their calls in their destructors may
// end during the process's exit.
Table& table() {
  static Table& instance = *new Table;
  return instance;
}

constexpr std::int32_t kMainKey = 0;

// Every signal but those that a thread's own faults raise.
sigset_t AsynchronousSignals() {
  sigset_t signals;
  sigfillset(&signals);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&signals, fault);
  return signals;
}

// The process-wide worker: made and started during static initialisation,
// stopped and deleted at exit. A child made by fork has no copy of the thread
// (the worker's condition would wait for it for ever), so it leaves it be.
struct ProcessWorker {
  ProcessWorker() : worker(new CWorkerThread), madeBy(::getpid()) { worker->Start(); }
  ~ProcessWorker() {
    if (::getpid() == madeBy) delete worker;
  }
  CWorkerThread* worker;
  pid_t madeBy;
};

ProcessWorker processWorker;

}  // namespace

Dispatcher::Dispatcher() : pending_(std::make_unique<dispatch_detail::RecordQueue>()) {}

Dispatcher::~Dispatcher() = default;

void Dispatcher::Register(Dispatcher* dispatcher) {
  if (!dispatcher) return;
  std::lock_guard<std::mutex> lock(table().lock);
  table().entries.emplace(kMainKey, dispatcher);
}

void Dispatcher::Unregister() {
  std::lock_guard<std::mutex> lock(table().lock);
  table().entries.erase(kMainKey);
}

Dispatcher* Dispatcher::Find() {
  std::lock_guard<std::mutex> lock(table().lock);
  auto it = table().entries.find(kMainKey);
  return it == table().entries.end() ? nullptr : it->second;
}

Dispatcher& Dispatcher::GetMain() {
  Dispatcher* main = Find();
  if (!main) throw std::runtime_error("No main dispatcher is registered.");
  return *main;
}

void Dispatcher::ConnectWakeUp(WakeUp slot) {
  std::lock_guard<std::mutex> lock(queueLock_);
  wakeUp_ = std::move(slot);
}

void Dispatcher::DisconnectWakeUp() { ConnectWakeUp(nullptr); }

std::int32_t Dispatcher::NewId() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return nextId_++;
}

std::int32_t Dispatcher::Append(const std::int32_t* id, Call call) {
  std::int32_t used;
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    used = id ? *id : nextId_++;
    wasEmpty = pending_->empty();
    pending_->push_back(dispatch_detail::Record{used, true, std::move(call)});
    if (wakeUp_) wakeUp_();
  }
  // A waiter counts itself before it looks at the queue, so once we have held
  // the wait lock it either sees this record or is already waiting. The
  // notify comes after the lock is left, so the woken thread does not block
  // on it again. A record queued behind others needs none: the owner does not
  // wait while the first of them is pending, and whoever queued that one woke
  // it (a burst of posts from a worker costs one wake-up).
  if (wasEmpty && waiters_.load() > 0) {
    { std::lock_guard<std::mutex> lock(waitLock_); }
    condition_.notify_all();
  }
  return used;
}

void Dispatcher::Cancel(std::int32_t id) {
  std::lock_guard<std::mutex> lock(queueLock_);
  auto [first, last] = pending_->get<1>().equal_range(id);
  for (; first != last; ++first) first->active = false;
}

bool Dispatcher::DispatchOne() {
  Call call;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (pending_->empty()) return false;
    auto oldest = pending_->begin();
    if (oldest->active) call = std::move(oldest->call);
    pending_->pop_front();
  }
  if (call) call();
  return true;
}

void Dispatcher::DispatchAll() {
  while (DispatchOne()) {
  }
}

bool Dispatcher::HasPending() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return !pending_->empty();
}

void Dispatcher::WaitForWork(const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(waitLock_);
  ++waiters_;
  condition_.wait(lock, [&] { return stop() || HasPending(); });
  --waiters_;
}

void Dispatcher::NotifyWaiters(const std::function<void()>& change) {
  std::lock_guard<std::mutex> lock(waitLock_);
  change();
  condition_.notify_all();
}

CWorkerThread::~CWorkerThread() { Stop(); }

CWorkerThread& CWorkerThread::Process() { return *processWorker.worker; }

void CWorkerThread::Start() {
  std::lock_guard<std::mutex> lock(startLock_);
  if (thread_.joinable()) return;
  NotifyWaiters([this] { running_ = true; });
  // The new thread inherits the mask that is in force while it is made.
  sigset_t previous;
  const sigset_t asynchronous = AsynchronousSignals();
  pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void CWorkerThread::Stop() {
  std::lock_guard<std::mutex> lock(startLock_);
  if (!thread_.joinable()) return;
  NotifyWaiters([this] { running_ = false; });
  thread_.join();
}

bool CWorkerThread::IsRunning() {
  std::lock_guard<std::mutex> lock(startLock_);
  return thread_.joinable();
}

void CWorkerThread::Run() {
  for (;;) {
    bool stopped = false;
    WaitForWork([&] { return stopped = !running_; });
    if (stopped) return;
    DispatchAll();
  }
}
