// DebugPrintf and KernelDebugPrintf: one formatted line straight to the debug
// output, for code that does not use a logger.
//
// The format is the system's type-checked formatter (foundation/string/
// formatter.h; %s takes 16-bit or UTF-8 text). The result is cut to 253 units
// so that it, "\r\n" and a terminator fit in 256. Any thread.
#pragma once

#include <array>
#include <span>

#include "foundation/string/formatter.h"

namespace Lumvik::Log {

enum class DebugChannel { Output, Kernel };

void DebugPrintList(DebugChannel channel, const char16_t* format, std::span<const formatting::Argument> arguments);

}  // namespace Lumvik::Log

template <class... Args>
void DebugPrintf(const char16_t* format, const Args&... args) {
  const std::array<formatting::Argument, sizeof...(Args)> arguments{formatting::Argument(args)...};
  Lumvik::Log::DebugPrintList(Lumvik::Log::DebugChannel::Output, format, arguments);
}

template <class... Args>
void KernelDebugPrintf(const char16_t* format, const Args&... args) {
  const std::array<formatting::Argument, sizeof...(Args)> arguments{formatting::Argument(args)...};
  Lumvik::Log::DebugPrintList(Lumvik::Log::DebugChannel::Kernel, format, arguments);
}
