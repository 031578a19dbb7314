// StoreTrace: the music library store's diagnostics, one line each on the
// debug output: "TDDB: " and the formatted message (at most 250 units). A
// format that does not fit its arguments writes the bare format. Any thread.
#pragma once

#include <array>
#include <span>

#include "foundation/string/formatter.h"

namespace Lumvik::Services::Tunedeck::Library {

void StoreTraceList(const char16_t* format, std::span<const formatting::Argument> arguments);

template <class... Args>
void StoreTrace(const char16_t* format, const Args&... args) {
  const std::array<formatting::Argument, sizeof...(Args)> arguments{formatting::Argument(args)...};
  StoreTraceList(format, arguments);
}

}  // namespace Lumvik::Services::Tunedeck::Library
