#include <atomic>

#include "platform/shell/shell_visibility.h"
#include "platform/shell/test_control.h"

namespace shell {
namespace {

std::atomic<std::int32_t>& VisibilityFlag() {
  static std::atomic<std::int32_t> flag{0};
  return flag;
}

}  // namespace

std::int32_t GetVisibilityFlag() { return VisibilityFlag().load(); }

namespace testing {

void SetVisibilityFlag(std::int32_t flag) { VisibilityFlag().store(flag); }

}  // namespace testing
}  // namespace shell
