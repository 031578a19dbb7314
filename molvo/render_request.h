// The render request: the message an engine movie posts to its window when
// something it draws has changed, so that the shell, which renders only on
// demand, draws a frame. The shell's loop reads wParam as flags; the movie
// always asks with none (an ordinary request, honoured while the shell is on
// view). Constants only.
#pragma once

#include <cstdint>

namespace molvo {

inline constexpr std::uint32_t kRenderRequestMessage = 1933;
inline constexpr std::uintptr_t kOrdinaryRenderRequest = 0;

}  // namespace molvo
