/*
 * Decodes picture files into bottom-up images, uploads them to GL on first use and shares the
 * textures by path. GetTexture runs the whole load, but the upload waits for the first Bind, so
 * loading needs no GL context. The cache holds ordinary textures weakly and persistent ones
 * strongly.
 */
#include "molvo/texture.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

#include "molvo/file_path.h"
#include "platform/imaging/codecs.h"

namespace molvo {

TextureResource::TextureResource(const Image& image)
    : width_(image.GetWidth()), height_(image.GetHeight()), pixels_(image.GetPixels()) {}

TextureResource::~TextureResource() {
  // A texture name means something only in its own context; under another one the same number
  // could belong to a different texture.
  if (name_ && eglGetCurrentContext() == context_) glDeleteTextures(1, &name_);
}

bool TextureResource::Bind() {
  EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) return false;
  if (name_ && context_ == current) {
    glBindTexture(GL_TEXTURE_2D, name_);
    return true;
  }
  // The pixels are dropped after the upload, so a texture already uploaded in one context answers
  // false in another.
  if (pixels_.empty() || width_ == 0 || height_ == 0) return false;
  const std::uint32_t textureWidth = PowerOfTwoAtLeast(width_), textureHeight = PowerOfTwoAtLeast(height_);
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Storage is allocated at the rounded-up size, then the picture fills the corner at (0, 0).
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  context_ = current;
  // A picture 240 wide in a texture 256 wide gives 240 / 256 = 0.9375.
  u_ = static_cast<float>(width_) / textureWidth;
  v_ = static_cast<float>(height_) / textureHeight;
  pixels_.clear();
  pixels_.shrink_to_fit();
  return true;
}

bool CreateTexture(const Image& image, SPTextureResource& texture) {
  if (image.GetWidth() == 0 || image.GetHeight() == 0) return false;
  texture.reset(new TextureResource(image));
  return true;
}

bool LoadImageFile(const BString& path, Image& image) {
  const auto file = ResolveFilePath(path.view());
  const auto bytes = file ? ReadWholeFile(*file) : std::nullopt;
  return bytes && LoadImageMemory(*bytes, image);
}

bool LoadImageMemory(std::span<const std::uint8_t> bytes, Image& image) {
  const auto container = imaging::codecs::Recognise(bytes);
  imaging::Pixels decoded, argb;
  if (!container || imaging::Failed(imaging::codecs::Decode(*container, bytes, 0, 0, decoded))) return false;
  const imaging::Pixels* pixels = &decoded;
  if (decoded.format != imaging::PixelFormat::Format32bppARGB) {
    // Scaling to the same size serves only to convert the pixel format.
    if (imaging::Failed(imaging::ScaleBilinear(decoded, decoded.width, decoded.height,
                                               imaging::PixelFormat::Format32bppARGB, argb))) {
      return false;
    }
    pixels = &argb;
  }
  // Work is done on a local image, so `image` stays untouched when a step fails.
  Image loaded;
  if (!loaded.LoadMemory(pixels->bytes.data(), pixels->width, pixels->height, 32)) return false;
  loaded.FlipVertical();
  image = std::move(loaded);
  return true;
}

// Never destroyed: the application destroys the cache's contents during
// process exit, after function statics would be gone.
ResourceCache& ResourceCache::Instance() {
  static ResourceCache& cache = *new ResourceCache;
  return cache;
}

// Keys are the path's exact text, so two spellings of one file give two textures. An expired weak
// entry is loaded again and replaced; failures are not remembered, so each call tries the file
// anew.
SPTextureResource ResourceCache::GetTexture(const BString& path) {
  const std::u16string key(path.view());
  if (auto found = persistent_.find(key); found != persistent_.end()) return found->second;
  if (auto found = shared_.find(key); found != shared_.end()) {
    if (SPTextureResource texture = found->second.lock()) return texture;
  }
  Image image;
  SPTextureResource texture;
  if (!LoadImageFile(path, image) || !CreateTexture(image, texture)) return SPTextureResource();
  shared_[key] = texture;
  return texture;
}

// Going through GetTexture lets a texture that is already in use become persistent without a
// second load.
bool ResourceCache::AddPersistentTexture(const BString& path) {
  SPTextureResource texture = GetTexture(path);
  if (!texture) return false;
  persistent_[std::u16string(path.view())] = texture;
  return true;
}

bool ResourceCache::IsPersistent(const BString& path) const {
  return persistent_.count(std::u16string(path.view())) > 0;
}

// Textures still held elsewhere live on, but a later GetTexture loads a fresh copy.
void ResourceCache::Destroy() {
  persistent_.clear();
  shared_.clear();
}

}  // namespace molvo
