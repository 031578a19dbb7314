// The picture of a text component's line as a texture, made again only when
// the text or its layout (font, size, box, alignment, colour) changes.
//
// Kept by the component it draws; the stage asks for it at each frame. The
// redraw count tells tests and tools how often the line was rasterised.
// UI thread (the rendering thread) only.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"
#include "molvo/font.h"
#include "molvo/texture.h"

namespace molvo {

class TextTexture {
 public:
  // The texture of `text` laid out as `layout`; null when nothing shows (no
  // text, an empty box, no font).
  const SPTextureResource& Get(const BString& text, const TextLayout& layout);
  std::uint32_t GetRedrawCount() const { return redraws_; }

 private:
  bool made_ = false;
  BString text_;
  TextLayout layout_;
  SPTextureResource texture_;
  std::uint32_t redraws_ = 0;
};

}  // namespace molvo
