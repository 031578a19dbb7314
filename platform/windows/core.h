// Internal state of the window layer: the process-wide window table and the
// per-thread message queues. Not part of the public faces.
//
// Locking: the table lock guards the table and window fields that are not
// atomics; a queue's lock guards that queue. The table lock is never taken
// while a queue lock is held. Procedures are always called with no lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/types.h"

namespace win::detail {

struct Queue;

struct WindowClassRecord {
  std::u16string name;
  WNDPROC procedure = nullptr;
  UINT style = 0;
};

// A window of another process, reached through its socket.
struct RemoteTarget {
  std::string socketPath;
  DWORD processId = 0;
  DWORD threadId = 0;
};

struct Window {
  HWND handle = 0;
  std::u16string className;
  std::u16string title;  // table lock
  DWORD style = 0;       // table lock
  DWORD exStyle = 0;     // table lock
  HWND parent = 0;
  RECT rect;                     // table lock
  std::shared_ptr<Queue> owner;  // null for remote windows
  std::atomic<WNDPROC> procedure{nullptr};
  std::atomic<LONG_PTR> userData{0};
  std::atomic<bool> visible{false};
  std::atomic<bool> needsPaint{false};
  bool destroying = false;  // owner thread only
  // Set for a stand-in window: receives every message on arrival instead of queueing.
  std::function<LRESULT(const MSG&)> interceptor;
  std::shared_ptr<RemoteTarget> remote;  // set for a window of another process
  std::string publishedPath;             // socket of a published window (table lock)
};

using WindowPtr = std::shared_ptr<Window>;

// A message sent to another thread, waiting for its result.
struct SentMessage {
  MSG msg;
  LRESULT result = 0;
  bool done = false;               // guarded by replyTo->lock
  std::shared_ptr<Queue> replyTo;  // null when nobody waits
};

struct Timer {
  HWND window = 0;
  UINT_PTR id = 0;
  UINT period = 0;
  TIMERPROC callback = nullptr;
  DWORD startTick = 0;
};

struct Queue {
  DWORD threadId = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t generation = 0;  // bumped on every change a waiting loop must see
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  std::atomic<int> windowsNeedingPaint{0};

  // Caller holds `lock`.
  void Signal() {
    ++generation;
    changed.notify_all();
  }
};

using QueuePtr = std::shared_ptr<Queue>;

// --- table --------------------------------------------------------------------
WindowPtr FindLocal(HWND window);  // also finds remote proxies; null when gone
HWND MaskHandle(HWND window);
std::vector<WindowPtr> Snapshot();  // all windows in creation order
std::mutex& TableLock();
HWND InsertWindow(const WindowPtr& window);
void RemoveWindow(HWND window);
// The proxy handle for a remote window (one per socket).
HWND ProxyFor(const std::shared_ptr<RemoteTarget>& target, const std::u16string& className,
              const std::u16string& title);
bool ClassNameEquals(const std::u16string& a, const std::u16string& b);
void SetNeedsPaint(Window& window, bool needed);

// --- queues -------------------------------------------------------------------
QueuePtr CurrentQueue();
QueuePtr QueueOfThread(DWORD threadId);
std::vector<QueuePtr> AllQueues();
// Calls the window's procedure (or its interceptor) now, on the calling thread.
LRESULT CallProcedure(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends to a local window from the calling thread (direct on the owner thread).
LRESULT SendLocal(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam, bool wait);
// Sends and waits at most `limit`; false (ERROR_TIMEOUT) when no answer came in time.
bool SendLocalWithin(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam,
                     std::chrono::milliseconds limit, LRESULT* result);
bool PostLocal(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam);
void DropTimersOf(Queue& queue, HWND window);

// --- registered messages ---------------------------------------------------------
// The name of a registered message number (empty for other numbers).
std::u16string RegisteredMessageName(UINT message);

// --- remote (remote.cpp) -----------------------------------------------------------
void Publish(const WindowPtr& window);
void Unpublish(Window& window);
HWND FindRemote(const std::u16string* className, const std::u16string* title);
bool RemoteAlive(const RemoteTarget& target);
LRESULT SendRemote(const RemoteTarget& target, UINT message, WPARAM wParam, LPARAM lParam);
bool SendRemoteWithin(const RemoteTarget& target, UINT message, WPARAM wParam, LPARAM lParam,
                      std::chrono::milliseconds limit, LRESULT* result);
bool PostRemote(const RemoteTarget& target, UINT message, WPARAM wParam, LPARAM lParam);
bool ForegroundRemote(const RemoteTarget& target);

// --- text helpers ---------------------------------------------------------------
std::u16string FromNullable(LPCWSTR text);
int CopyOut(const std::u16string& text, WCHAR* buffer, int capacity);

}  // namespace win::detail
