// The metrics of the font a screen context draws text with.
//
// Production face. A context of the screen draws with the engine's text font,
// DejaVu Sans from the Debian package fonts-dejavu-core at 20 pixels (its em),
// so what is laid out with these metrics lines up with what the engine draws.
// The metrics are read through FreeType at each call. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/display/display_escape.h"

namespace display {

inline constexpr const char* kScreenFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr std::int32_t kScreenFontPixels = 20;

struct TEXTMETRICW {
  std::int32_t tmHeight = 0;  // tmAscent + tmDescent
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
};

// False, and `metrics` unchanged, for a null or released context, a null
// `metrics`, or a font file that cannot be read.
bool GetTextMetricsW(HDC context, TEXTMETRICW* metrics);

namespace detail {
// The screen font's metrics; nullopt when the font cannot be read.
std::optional<TEXTMETRICW> ReadScreenFontMetrics();
}  // namespace detail

}  // namespace display
