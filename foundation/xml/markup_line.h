// The line of a position in a markup text, for messages a person reads: where
// a parser stopped, where a script's text begins. The parsers write into the
// text they parse, so positions are counted in an untouched copy. Pure
// function.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace calvane {

// The 1-based line of the byte at `offset` of `text` (past its end: its last line).
inline std::size_t LineAt(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

}  // namespace calvane
