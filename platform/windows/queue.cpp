// Per-thread message queues: post, send, get, peek, dispatch and timers.
#include "platform/windows/queue.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "platform/clock/clock.h"
#include "platform/windows/core.h"
#include "platform/windows/test_control.h"
#include "platform/windows/timer.h"
#include "platform/windows/window.h"

namespace win {

namespace detail {

namespace {

struct Registry {
  std::mutex lock;
  // Weak references, so the registry does not keep a queue alive after its thread ends; whoever
  // needs one locks it and must cope with null.
  std::map<DWORD, std::weak_ptr<Queue>> queues;
  DWORD nextThreadId = 1;
};

Registry& registry() {
  static Registry* instance = new Registry;  // threads may end after static destruction
  return *instance;
}

// `result` and `done` are guarded by the lock of the sender's queue, not the receiver's, because
// AwaitReply tests `done` under that lock. Without a replyTo nobody waits and the result is
// dropped.
void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  if (!sent->replyTo) return;
  std::lock_guard<std::mutex> lock(sent->replyTo->lock);
  sent->result = result;
  sent->done = true;
  sent->replyTo->Signal();
}

// Set once the thread's queue has been destroyed (a plain flag stays readable
// after the thread's other thread-local objects are gone).
thread_local bool threadQueueEnded = false;

// The calling thread's queue; ends with the thread: its windows go away and
// senders still waiting on it are released with 0.
struct ThreadQueue {
  QueuePtr queue = std::make_shared<Queue>();

  ThreadQueue() {
    std::lock_guard<std::mutex> lock(registry().lock);
    queue->threadId = registry().nextThreadId++;
    registry().queues.emplace(queue->threadId, queue);
  }

  ~ThreadQueue() {
    {
      // The queue leaves the registry first, so PostThreadMessage can no longer find it while the
      // windows are being taken down.
      std::lock_guard<std::mutex> lock(registry().lock);
      registry().queues.erase(queue->threadId);
    }
    for (auto& w : Snapshot()) {
      if (w->owner == queue) {
        Unpublish(*w);
        RemoveWindow(w->handle);
      }
    }
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
      std::lock_guard<std::mutex> lock(queue->lock);
      // Clearing `alive` and taking the unanswered messages happen under one lock. Enqueue and
      // QueueSent test `alive` under the same lock, so a sender is either among the orphans or
      // refused; none is left waiting on a queue nobody reads.
      queue->alive = false;
      orphans.swap(queue->sent);
      queue->posted.clear();
      queue->timers.clear();
    }
    // Complete locks the sender's queue, so this runs after our own lock is released; holding both
    // could deadlock with a thread taking them the other way round.
    for (auto& sent : orphans) Complete(sent, 0);
    threadQueueEnded = true;
  }
};

void HandleSent(const std::shared_ptr<SentMessage>& sent) {
  // The window is looked up again by handle because it may have been destroyed since the message
  // was queued. The sender is answered even then, with 0, or it would wait on.
  WindowPtr w = FindLocal(sent->msg.hwnd);
  LRESULT result = w ? CallProcedure(*w, sent->msg.message, sent->msg.wParam, sent->msg.lParam) : 0;
  Complete(sent, result);
}

// Handles every message sent to this thread; the caller holds `lock` on entry and exit.
void HandleAllSent(Queue& queue, std::unique_lock<std::mutex>& lock) {
  while (!queue.sent.empty()) {
    auto sent = std::move(queue.sent.front());
    // Taken off the queue before the lock is released: the procedure may itself retrieve or send,
    // which enters this loop again and must not find the same message. The lock has to be free
    // during the call because such nested calls take it too.
    queue.sent.pop_front();
    lock.unlock();
    HandleSent(sent);
    lock.lock();
  }
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = sysclock::GetTickCount();
  return msg;
}

// False means the owning thread has ended; the last error is left to the callers, which report
// different codes for a window and for a thread id.
bool Enqueue(Queue& queue, const MSG& msg) {
  std::lock_guard<std::mutex> lock(queue.lock);
  if (!queue.alive) return false;
  queue.posted.push_back(msg);
  queue.Signal();
  return true;
}

// A range of 0 and 0 means no range. Otherwise both ends are included: 0x100 to 0x102 passes 0x102
// but not 0x103.
bool Passes(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  if (window != 0 && MaskHandle(msg.hwnd) != MaskHandle(window)) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

// Caller holds the queue lock. The oldest message that passes the filter is taken; those skipped
// keep their place for a later call.
bool TakePosted(Queue& queue, MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Passes(*it, window, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) queue.posted.erase(it);
    return true;
  }
  return false;
}

// Has no `remove` flag because nothing is queued: WM_PAINT is made from the window's state and
// comes back on each retrieval until needsPaint is cleared elsewhere. The counter spares a
// snapshot of the window table when nothing needs painting.
bool TakePaint(Queue& queue, MSG* out, HWND window, UINT filterMin, UINT filterMax) {
  if (queue.windowsNeedingPaint.load() == 0) return false;
  for (auto& w : Snapshot()) {
    if (w->owner.get() != &queue || !w->needsPaint || !w->visible) continue;
    MSG msg = MakeMessage(w->handle, WM_PAINT, 0, 0);
    if (!Passes(msg, window, filterMin, filterMax)) continue;
    *out = msg;
    return true;
  }
  return false;
}

// Caller holds the queue lock.
bool TakeTimer(Queue& queue, MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  DWORD now = sysclock::GetTickCount();
  for (auto& timer : queue.timers) {
    // The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // now of 0x10 give 0x20, 32 ms elapsed.
    if (now - timer.startTick < timer.period) continue;
    MSG msg = MakeMessage(timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.callback));
    if (!Passes(msg, window, filterMin, filterMax)) continue;
    // The next period counts from now, not from when the tick was due, so missed ticks merge into
    // one. With period 100 and start 1000, a call at 1350 yields one tick and the next is due at
    // 1450. A peek without removal leaves the timer due.
    if (remove) timer.startTick = now;
    *out = msg;
    return true;
  }
  return false;
}

// Milliseconds until the next timer is due (caller holds the lock); -1 without timers.
long long UntilNextTimer(const Queue& queue) {
  if (queue.timers.empty()) return -1;
  DWORD now = sysclock::GetTickCount();
  long long best = -1;
  for (const auto& timer : queue.timers) {
    DWORD elapsed = now - timer.startTick;
    // Overdue timers count as 0 instead of wrapping to a huge unsigned value: with period 100, 30
    // elapsed leaves 70 and 130 elapsed leaves 0.
    long long left = elapsed >= timer.period ? 0 : static_cast<long long>(timer.period - elapsed);
    if (best < 0 || left < best) best = left;
  }
  return best;
}

// The common loop of GetMessage and PeekMessage. It returns false only when `wait` is false and
// nothing passes the filter; each wake-up starts again from the sent messages, which keeps the
// retrieval order.
bool Retrieve(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove, bool wait) {
  QueuePtr queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  for (;;) {
    HandleAllSent(*queue, lock);
    // Noted before the searches below. The lock is released around TakePaint, and a message
    // arriving in that gap changes the generation, so the wait further down returns at once
    // instead of sleeping over it.
    std::uint64_t seen = queue->generation;
    if (TakePosted(*queue, out, window, filterMin, filterMax, remove)) return true;
    // Quit is a flag, not a queued message, so posted messages that pass the filter come out
    // first. The filter is not applied to WM_QUIT itself, and a peek without removal leaves the
    // flag set for the next call.
    if (queue->quit) {
      *out = MakeMessage(0, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
      if (remove) queue->quit = false;
      return true;
    }
    lock.unlock();
    bool painted = TakePaint(*queue, out, window, filterMin, filterMax);
    lock.lock();
    if (painted) return true;
    if (TakeTimer(*queue, out, window, filterMin, filterMax, remove)) return true;
    if (!wait) return false;
    auto changed = [&] { return queue->generation != seen; };
    // -1 waits for a change alone, a positive value also wakes for the next timer, and 0 skips
    // both waits so that the loop looks again immediately.
    long long timeout = UntilNextTimer(*queue);
    if (timeout < 0) {
      queue->changed.wait(lock, changed);
    } else if (timeout > 0) {
      queue->changed.wait_for(lock, std::chrono::milliseconds(timeout), changed);
    }
  }
}

}  // namespace

QueuePtr CurrentQueue() {
  // Objects destroyed after the queue while the thread ends (a program's
  // statics, on its main thread) still stop their timers: they get an ended,
  // empty queue of their own.
  if (threadQueueEnded) {
    auto ended = std::make_shared<Queue>();
    ended->alive = false;
    return ended;
  }
  // Built on the thread's first call, which is also when it gets its id. Until then QueueOfThread
  // cannot find the thread.
  thread_local ThreadQueue mine;
  return mine.queue;
}

// Null for an unknown id and for an ended thread. The returned reference keeps the queue object
// valid, but its thread may still end before the caller uses it, so Enqueue checks `alive` again.
QueuePtr QueueOfThread(DWORD threadId) {
  std::lock_guard<std::mutex> lock(registry().lock);
  auto it = registry().queues.find(threadId);
  return it == registry().queues.end() ? nullptr : it->second.lock();
}

// Collects references under the registry lock so that callers can lock the queues one by one after
// it has been released.
std::vector<QueuePtr> AllQueues() {
  std::lock_guard<std::mutex> lock(registry().lock);
  std::vector<QueuePtr> all;
  for (auto& [id, weak] : registry().queues) {
    if (auto q = weak.lock()) all.push_back(std::move(q));
  }
  return all;
}

// Runs on the calling thread; getting to the owner's thread is the caller's job. An interceptor
// replaces the procedure entirely. The procedure is loaded once, so the null test and the call use
// the same pointer even if it is replaced in between.
LRESULT CallProcedure(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window.interceptor) return window.interceptor(MakeMessage(window.handle, message, wParam, lParam));
  WNDPROC procedure = window.procedure.load();
  return procedure ? procedure(window.handle, message, wParam, lParam) : 0;
}

namespace {

// Queues `message` as sent to the window's thread; null when that thread is gone.
std::shared_ptr<SentMessage> QueueSent(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam,
                                       QueuePtr replyTo) {
  auto sent = std::make_shared<SentMessage>();
  sent->msg = MakeMessage(window->handle, message, wParam, lParam);
  sent->replyTo = std::move(replyTo);
  std::lock_guard<std::mutex> lock(window->owner->lock);
  if (!window->owner->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  window->owner->sent.push_back(sent);
  window->owner->Signal();
  return sent;
}

// Waits for the answer to `sent`, handling what other threads send us
// meanwhile; false when `deadline` passes first.
bool AwaitReply(Queue& self, const SentMessage& sent, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock<std::mutex> lock(self.lock);
  // Wakes for incoming sent messages as well as for the answer: the thread we wait on may be
  // sending to us and cannot answer until we do.
  auto woken = [&] { return sent.done || !self.sent.empty(); };
  for (;;) {
    HandleAllSent(self, lock);
    if (sent.done) return true;
    if (!deadline) {
      self.changed.wait(lock, woken);
    } else if (!self.changed.wait_until(lock, *deadline, woken)) {
      return false;
    }
  }
}

}  // namespace

LRESULT SendLocal(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam, bool wait) {
  QueuePtr self = CurrentQueue();
  // A direct call, even when `wait` is false: on the owner's own thread the procedure has finished
  // before this returns, ahead of anything still queued.
  if (window->interceptor || window->owner == self) return CallProcedure(*window, message, wParam, lParam);
  auto sent = QueueSent(window, message, wParam, lParam, wait ? self : nullptr);
  if (!sent || !wait) return 0;
  AwaitReply(*self, *sent, std::nullopt);
  return sent->result;
}

bool SendLocalWithin(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam,
                     std::chrono::milliseconds limit, LRESULT* result) {
  QueuePtr self = CurrentQueue();
  if (window->interceptor || window->owner == self) {
    *result = CallProcedure(*window, message, wParam, lParam);
    return true;
  }
  auto sent = QueueSent(window, message, wParam, lParam, self);
  if (!sent) return false;
  // After a timeout the receiver still shares ownership of `sent`, so a late answer is written to
  // an object that outlives this call. `*result` is left untouched.
  if (!AwaitReply(*self, *sent, std::chrono::steady_clock::now() + limit)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  *result = sent->result;
  return true;
}

bool PostLocal(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam) {
  // An interceptor sees a post at once, on the posting thread, and its result is dropped; nothing
  // reaches the queue.
  if (window->interceptor) {
    window->interceptor(MakeMessage(window->handle, message, wParam, lParam));
    return true;
  }
  if (Enqueue(*window->owner, MakeMessage(window->handle, message, wParam, lParam))) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

void DropTimersOf(Queue& queue, HWND window) {
  std::lock_guard<std::mutex> lock(queue.lock);
  // Handles are compared as they are, so `window` must be in the form SetTimer stores, the
  // window's own handle.
  std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window; });
}

}  // namespace detail

using namespace detail;

namespace {

std::vector<WindowPtr> TopLevelWindows() {
  std::vector<WindowPtr> all = Snapshot();
  // Remote entries are proxies for windows of other processes; leaving them out keeps broadcasts
  // within this one.
  std::erase_if(all, [](const WindowPtr& w) { return w->parent != 0 || w->remote; });
  return all;
}

}  // namespace

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == 0) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  if (window == HWND_BROADCAST) {
    for (auto& w : TopLevelWindows()) PostLocal(w, message, wParam, lParam);
    return true;
  }
  WindowPtr w = FindLocal(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (w->remote) return PostRemote(*w->remote, message, wParam, lParam);
  return PostLocal(w, message, wParam, lParam);
}

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  QueuePtr queue = QueueOfThread(threadId);
  if (queue && Enqueue(*queue, MakeMessage(0, message, wParam, lParam))) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

void PostQuitMessage(int exitCode) {
  QueuePtr queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->lock);
  // A second call before WM_QUIT is retrieved overwrites the first: codes 1 and then 2 give a
  // single WM_QUIT with 2.
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->Signal();
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    for (auto& w : TopLevelWindows()) SendLocal(w, message, wParam, lParam, true);
    return 0;
  }
  WindowPtr w = FindLocal(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->remote) return SendRemote(*w->remote, message, wParam, lParam);
  return SendLocal(w, message, wParam, lParam, true);
}

LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT /*flags*/, UINT milliseconds,
                           DWORD_PTR* result) {
  WindowPtr w = FindLocal(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::chrono::milliseconds limit(milliseconds);
  LRESULT answer = 0;
  const bool answered = w->remote ? SendRemoteWithin(*w->remote, message, wParam, lParam, limit, &answer)
                                  : SendLocalWithin(w, message, wParam, lParam, limit, &answer);
  // The return value tells only whether an answer came, so a procedure that answers 0 gives a
  // return of 1 and a `*result` of 0.
  if (answered && result) *result = static_cast<DWORD_PTR>(answer);
  return answered ? 1 : 0;
}

bool SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = FindLocal(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Crosses as a post, since the peer's listener replies to a post without waiting for the
  // procedure. A WM_COPYDATA with a non-null lParam therefore fails here: its data is accepted
  // only with a send.
  if (w->remote) return PostRemote(*w->remote, message, wParam, lParam);
  SendLocal(w, message, wParam, lParam, false);
  return true;
}

bool GetMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  // A waiting Retrieve returns only once it has filled in a message, so its result needs no check.
  Retrieve(message, window, filterMin, filterMax, true, true);
  return message->message != WM_QUIT;
}

bool PeekMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return Retrieve(message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false);
}

bool TranslateMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN) return false;
  WPARAM key = message->wParam;
  WPARAM character;
  if (key >= 'A' && key <= 'Z') {
    // 'A' is 65, so 65 - 65 + 97 gives 97, 'a'. Shift and caps lock are not consulted.
    character = key - 'A' + 'a';
  } else if ((key >= '0' && key <= '9') || key == ' ') {
    character = key;
  } else {
    return false;
  }
  QueuePtr queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->lock);
  // Put at the front so that the character precedes messages already waiting, such as the key-up
  // of the same key.
  queue->posted.push_front(MakeMessage(message->hwnd, WM_CHAR, character, message->lParam));
  queue->Signal();
  return true;
}

LRESULT DispatchMessage(const MSG* message) {
  if (!message) return 0;
  // TakeTimer put the callback into lParam. It is called without looking up the window, so timers
  // without one work too, and it receives the current tick count, not the message's time.
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto callback = reinterpret_cast<TIMERPROC>(message->lParam);
    callback(message->hwnd, WM_TIMER, message->wParam, sysclock::GetTickCount());
    return 0;
  }
  WindowPtr w = FindLocal(message->hwnd);
  if (!w || w->remote) return 0;
  return CallProcedure(*w, message->message, message->wParam, message->lParam);
}

DWORD GetCurrentThreadId() { return CurrentQueue()->threadId; }

DWORD GetTickCount() { return sysclock::GetTickCount(); }

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT milliseconds, TIMERPROC callback) {
  // Shared by all threads and starting at 1, because 0 is the failure result.
  static std::atomic<UINT_PTR> nextThreadTimerId{1};
  QueuePtr queue = CurrentQueue();
  if (window != 0) {
    WindowPtr w = FindLocal(window);
    // A timer lives in the calling thread's queue and is produced by that thread's loop, so a
    // window of another thread or process is refused.
    if (!w || w->remote || w->owner != queue) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    window = w->handle;
  } else {
    // The caller's id is ignored without a window, so such a call makes a new timer instead of
    // replacing one.
    timerId = nextThreadTimerId.fetch_add(1);
  }
  Timer timer{window, timerId, std::max(milliseconds, USER_TIMER_MINIMUM), callback, sysclock::GetTickCount()};
  std::lock_guard<std::mutex> lock(queue->lock);
  // Setting an existing window and id again replaces the period and callback and restarts the
  // count from now.
  auto same = [&](const Timer& t) { return t.window == window && t.id == timerId; };
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(), same);
  if (it != queue->timers.end()) {
    *it = timer;
  } else {
    queue->timers.push_back(timer);
  }
  queue->Signal();
  return timerId;
}

bool KillTimer(HWND window, UINT_PTR timerId) {
  QueuePtr queue = CurrentQueue();
  // Brings the caller's handle to the form used for comparison with the stored one. Only the
  // calling thread's timers are searched, so another thread's timer is reported as not found.
  window = MaskHandle(window);
  std::lock_guard<std::mutex> lock(queue->lock);
  auto removed = std::erase_if(queue->timers, [&](const Timer& t) { return t.window == window && t.id == timerId; });
  if (removed == 0) SetLastError(ERROR_INVALID_PARAMETER);
  return removed != 0;
}

namespace testing {

// Retrieve sleeps in real time but judges timers by the system clock, which tests can change.
// Waking the queues makes waiting loops work out again what is due.
void WakeAllQueues() {
  for (auto& queue : AllQueues()) {
    std::lock_guard<std::mutex> lock(queue->lock);
    queue->Signal();
  }
}

}  // namespace testing

}  // namespace win
