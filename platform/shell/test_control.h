// Test face of the shell-library stand-in (never called by the system
// itself): the visibility flag, and the recorded calls of shell_library.h
// with the picker's answer. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell_icons.h"

namespace shell::testing {

// What GetVisibilityFlag answers from now on; 0 is the production answer.
void SetVisibilityFlag(std::int32_t flag);

struct PickerCall {
  std::uint32_t recordSize;
  std::uint32_t owner;
  std::uint32_t bufferSize;
  std::u16string initialFolder;  // empty when none was given
  std::uint32_t flags;
};

struct ExecuteCall {
  std::uint32_t recordSize;
  std::uint32_t mask;
  std::uint32_t owner;
  std::u16string file;
  std::u16string parameters;
  std::int32_t show;
};

// While alive, calls are recorded; its end forgets records and answers.
class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The next pickers choose `path`; nullopt cancels them with `error`.
  void SetPickedFile(std::optional<std::u16string> path, std::uint32_t error = 1223);

  std::vector<std::uint32_t> MemoryRequests() const;
  int NewContactForms() const;
  std::vector<PickerCall> Pickers() const;
  std::vector<ExecuteCall> Executions() const;

  // SHGetFileInfoIcon answers `icon` for exactly this device path.
  void SetFileIcon(std::u16string devicePath, ShellIcon icon);
};

}  // namespace shell::testing
