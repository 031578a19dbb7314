// Lumvik::IO::AsyncTask: a counted piece of slow work that runs on a thread
// of its own and reports its end on the UI thread.
//
// Start runs Run on a new thread; when Run returns, the completion is posted
// to the main Dispatcher and fires OnComplete(task, Run's result) on the UI
// thread; a script handler receives the task as an object of its own script
// type holding one reference (GetScriptObject), so a handler may keep it. Cancel takes the thread away and joins it (no
// time-out), and no OnComplete follows for that run; Run must therefore never wait on the UI thread. A running thread
// holds one reference to the task, dropped after the completion (or at once when the run was cancelled).
//
// Start, Cancel, the priority and OnComplete belong to the UI thread; Run
// runs on the task's thread and may ask IsCancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "foundation/script/event.h"
#include "foundation/script/intrusive.h"
#include "foundation/script/script_object.h"

namespace Lumvik::IO {

// The platform's thread priority levels.
enum TaskPriority : std::int32_t {
  TaskPriority_TimeCritical = 0,
  TaskPriority_Highest = 1,
  TaskPriority_AboveNormal = 2,
  TaskPriority_Normal = 3,
  TaskPriority_BelowNormal = 4,
  TaskPriority_Lowest = 5,
  TaskPriority_AboveIdle = 6,
  TaskPriority_Idle = 7,
};

// Gives the calling thread `priority` as far as the system lets it (raising
// it needs the right to do so; a refusal leaves the thread as it is).
void ApplyThreadPriority(TaskPriority priority);

class AsyncTask : public IntrusiveCounted {
 public:
  AsyncTask() = default;
  // A run holds a reference until it has been joined, so no thread is left at destruction.
  ~AsyncTask() override = default;
  AsyncTask(const AsyncTask&) = delete;
  AsyncTask& operator=(const AsyncTask&) = delete;

  // False when a thread already runs, or none could be made.
  bool Start();
  void Cancel();
  bool IsRunning() const { return thread_.load() != nullptr; }

  TaskPriority GetPriority() const { return priority_; }
  // Reports a broken assertion when a thread runs, and stores the value all the same.
  void SetPriority(TaskPriority priority);

  // The task as an object of its own script type that holds one reference
  // to it (calvane::ScriptCounted); each call makes a new one.
  virtual calvane::SwigScriptObject GetScriptObject() = 0;

  calvane::event<void(AsyncTask*, bool)> OnComplete;

 protected:
  explicit AsyncTask(TaskPriority priority) : priority_(priority) {}

  // The work, on the task's thread.
  virtual bool Run() = 0;
  // Whether Cancel has taken the thread away (any thread).
  bool IsCancelled() const { return !IsRunning(); }

 private:
  void ThreadBody(std::uint64_t run, bool result);
  void Complete(std::uint64_t run, bool result);

  std::atomic<std::thread*> thread_{nullptr};
  std::uint64_t runs_ = 0;  // runs started; UI thread only
  TaskPriority priority_ = TaskPriority_Normal;
};

}  // namespace Lumvik::IO

// Handlers receive a task as its GetScriptObject says.
template <>
struct calvane::ScriptType<Lumvik::IO::AsyncTask> : calvane::ScriptTypeSlot<Lumvik::IO::AsyncTask> {};
