#include "services/io/async_task.h"

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <semaphore>
#include <system_error>

#include "foundation/dispatch/dispatcher.h"
#include "molvo_base/debug.h"

namespace Lumvik::IO {

namespace {

// Nice values for the eight levels, from time-critical to idle.
constexpr int kNiceOfPriority[] = {-20, -10, -5, 0, 5, 10, 15, 19};

}  // namespace

void ApplyThreadPriority(TaskPriority priority) {
  if (priority < TaskPriority_TimeCritical || priority > TaskPriority_Idle || priority == TaskPriority_Normal) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceOfPriority[priority]);
}

bool AsyncTask::Start() {
  if (IsRunning()) return false;
  IntrusiveAddRef(this);
  // The thread waits until its handle is stored, so that it always finds
  // the handle when it was not cancelled.
  auto handleStored = std::make_shared<std::binary_semaphore>(0);
  std::thread* thread = nullptr;
  try {
    thread = new std::thread([this, handleStored, priority = priority_, run = ++runs_] {
      handleStored->acquire();
      ApplyThreadPriority(priority);
      ThreadBody(run, Run());
    });
  } catch (const std::system_error&) {
    IntrusiveReleaseNonNull(this);
    return false;
  }
  thread_.store(thread);
  handleStored->release();
  return true;
}

void AsyncTask::ThreadBody(std::uint64_t run, bool result) {
  if (IsRunning()) {
    Dispatcher::GetMain().Post([this, run, result] { Complete(run, result); });
  } else {
    IntrusiveReleaseNonNull(this);
  }
}

// Only the run that posted is completed: after a Cancel and a new Start the
// handle belongs to the new run, which completes on its own.
void AsyncTask::Complete(std::uint64_t run, bool result) {
  std::thread* thread = run == runs_ ? thread_.exchange(nullptr) : nullptr;
  if (thread) {
    thread->join();
    delete thread;
    OnComplete.Invoke(this, result);
  }
  IntrusiveReleaseNonNull(this);
}

void AsyncTask::Cancel() {
  if (std::thread* thread = thread_.exchange(nullptr)) {
    thread->join();
    delete thread;
  }
}

void AsyncTask::SetPriority(TaskPriority priority) {
  if (IsRunning()) molvo::Debug::AssertFailure("!m_hTaskThread", "imageloader", 69);
  priority_ = priority;
}

}  // namespace Lumvik::IO
