/*
 * Keeps one rendered line together with its inputs; an empty or failed result is kept too, as
 * null, instead of being retried each frame.
 */
#include "molvo/text_texture.h"

namespace molvo {

const SPTextureResource& TextTexture::Get(const BString& text, const TextLayout& layout) {
  if (made_ && text == text_ && layout == layout_) return texture_;
  made_ = true;
  text_ = text;
  layout_ = layout;
  ++redraws_;
  texture_.reset();
  Image image;
  if (text.length() > 0 && RenderText(text.view(), layout, image)) CreateTexture(image, texture_);
  return texture_;
}

}  // namespace molvo
