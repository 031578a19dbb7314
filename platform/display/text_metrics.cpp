/*
 * Opens the screen font through FreeType, sizes it, turns its ascent and descent into whole pixels
 * and closes everything again, keeping nothing between calls.
 */
#include "platform/display/text_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace display::detail {

namespace {

// FreeType's 26.6 fixed point, rounded away from zero to whole pixels.
std::int32_t Pixels(FT_Pos value) { return static_cast<std::int32_t>(value >= 0 ? (value + 63) / 64 : value / 64); }

}  // namespace

std::optional<TEXTMETRICW> ReadScreenFontMetrics() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::nullopt;
  std::optional<TEXTMETRICW> metrics;
  FT_Face face = nullptr;
  if (FT_New_Face(library, kScreenFontFile, 0, &face) == 0) {
    // Width 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(face, 0, kScreenFontPixels) == 0) {
      TEXTMETRICW read;
      read.tmAscent = Pixels(face->size->metrics.ascender);
      // FreeType gives a descender below the baseline as negative; the sign is turned so that the
      // height is a plain sum.
      read.tmDescent = -Pixels(face->size->metrics.descender);
      read.tmHeight = read.tmAscent + read.tmDescent;
      metrics = read;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return metrics;
}

}  // namespace display::detail
