// Fonts: how a text component describes its font, and the faces that
// measure and rasterise text with it through FreeType.
//
// Every description draws with DejaVu Sans from the Debian package
// fonts-dejavu-core (its fixed path, kFontFolder): the face names are kept as
// given, bold and italic pick the family's bold and oblique files, underline
// and strikeout add their lines. `height` is the font's size in engine pixels
// (its em). Faces are opened once and kept with their sized glyphs for the
// life of the process; a missing font file is reported once (stderr and the
// engine trace) and such text measures 0 and draws nothing.
//
// Text is 16-bit (UTF-16); an unpaired surrogate draws as U+FFFD. Glyphs are
// laid out on a line by their hinted advances, without kerning, so a width is
// the sum of the advances. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/string/bstring.h"
#include "molvo_base/image.h"
#include "molvo_base/types.h"

namespace molvo {

inline constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

struct FontDescription {
  BString faceName = BString(u"DejaVu Sans");
  BString alternateFaceName;
  std::int32_t height = 20;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;

  bool operator==(const FontDescription&) const = default;
};

enum class TextAlignment { Left, Centre, Right };

// The width in engine pixels of `text` drawn in `font`.
std::int32_t MeasureText(std::u16string_view text, const FontDescription& font);

// What a rendered line looks like in its box.
struct TextLayout {
  FontDescription font;
  TextAlignment alignment = TextAlignment::Left;
  Color color{255, 255, 255, 255};
  std::int32_t width = 0;   // the box in engine pixels; the text is clipped to it
  std::int32_t height = 0;  // the line is centred vertically in it

  bool operator==(const TextLayout&) const = default;
};

// Draws `text` into a picture of the box's size (transparent where there is
// no ink, `color` scaled by coverage where there is). False, and `image`
// unchanged, when the box is empty or larger than a texture may be, or the
// font cannot be had.
bool RenderText(std::u16string_view text, const TextLayout& layout, Image& image);

}  // namespace molvo
