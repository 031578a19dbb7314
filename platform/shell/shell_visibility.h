// The shell library's visibility flag: whether the system counts the shell's
// window as shown although it is not the active window (a system screen in
// front of it that leaves it on view).
//
// Production face. On the Linux device nothing covers the shell, so the flag
// is 0 unless the test face sets it. Non-zero means visible. Thread-safe.
#pragma once

#include <cstdint>

namespace shell {

std::int32_t GetVisibilityFlag();

}  // namespace shell
