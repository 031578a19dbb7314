// The values the shell and its Today-screen companions agree on.
//
// ShellCloseGuard: a WM_CLOSE closes the shell window only when its wParam
// and lParam carry this pair; any other WM_CLOSE is ignored. The liveness
// reply: the shell answers "WMLumvikAppPing" with lParam ^ kShellPingReply,
// so a companion can tell a live shell from a stray window. Header only,
// constants only.
#pragma once

#include <cstdint>

namespace Lumvik {

struct ShellCloseGuard {
  static constexpr std::uint32_t kWParam = 0x4C6D7643;  // "CvmL"
  static constexpr std::uint32_t kLParam = 0x65736F6C;  // "lose"

  static constexpr bool Matches(std::uintptr_t wParam, std::intptr_t lParam) {
    return wParam == kWParam && static_cast<std::uintptr_t>(lParam) == kLParam;
  }
};

inline constexpr std::uint32_t kShellPingReply = 0x5A17C0DE;

}  // namespace Lumvik
