// Events of the phone's kernel: unnamed ones inside a process, named ones
// shared by every process of the user (the Today item, the shell, the
// programs that ask the Today item to close or restart the shell, tests).
//
// A named event is a FIFO in the runtime folder of the window layer (mode
// 0700, only this user), its file name the event name with every byte other
// than a letter, digit, '_', '-' or '.' written as %XX.
// Set leaves a byte in it, Reset drains it, so an event stays set until it is
// reset, and setting a set event changes nothing. An auto-reset event is
// reset by the one wait that it ends (wait.h); a manual-reset event stays set
// for every waiter until Reset. An unnamed event is a pipe of this process.
// Events are movable, not copyable; the descriptors close with the object.
// Thread-safe: any thread may set, reset or wait.
#pragma once

#include <memory>
#include <string_view>

#include "platform/events/waitable.h"

namespace events {

enum class ResetMode { kAuto, kManual };

class Event final : public Waitable {
 public:
  // An event of this process only; starts reset. Null when no pipe can be made.
  static std::unique_ptr<Event> CreateUnnamed(ResetMode mode);
  // Creates the named event, or opens it when it exists (it keeps its state).
  // Null when the name is empty or unusable or the runtime folder is not safe.
  static std::unique_ptr<Event> CreateNamed(std::u16string_view name, ResetMode mode);

  ~Event() override;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  int PollDescriptor() const override { return readFd_; }
  bool Acquire() override;

 private:
  Event(int readFd, int writeFd, ResetMode mode);
  // Takes one byte when there is one; false when the event was not set.
  bool TakeOne();

  int readFd_;
  int writeFd_;  // the same as readFd_ for a named event
  ResetMode mode_;
};

}  // namespace events
