// Textures: engine images uploaded for drawing, and the resource cache that
// shares them by file and keeps persistent ones resident.
//
// A `TextureResource` keeps its pixels until it is first bound with a
// current OpenGL ES context; it is then uploaded into a power-of-two texture
// and `GetU`/`GetV` give the share of it the picture covers. Rows are taken
// bottom-up, as `Image::FlipVertical` leaves them. Textures are shared
// (`SPTextureResource`); the GL name is deleted with the last holder when its
// context is still current. UI thread (the rendering thread) only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "foundation/string/bstring.h"
#include "molvo_base/image.h"

namespace molvo {

class TextureResource {
 public:
  explicit TextureResource(const Image& image);
  ~TextureResource();
  TextureResource(const TextureResource&) = delete;
  TextureResource& operator=(const TextureResource&) = delete;

  std::uint32_t GetWidth() const { return width_; }
  std::uint32_t GetHeight() const { return height_; }
  // Binds the texture to GL_TEXTURE_2D, uploading it first; false when no
  // texture can be made (no current context).
  bool Bind();
  float GetU() const { return u_; }
  float GetV() const { return v_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> pixels_;  // RGBA, bottom-up; emptied after upload
  std::uint32_t name_ = 0;
  void* context_ = nullptr;  // the EGL context the name belongs to
  float u_ = 1.0f;
  float v_ = 1.0f;
};

using SPTextureResource = boost::shared_ptr<TextureResource>;

// A texture of `image`; false (and `texture` unchanged) for an empty image.
bool CreateTexture(const Image& image, SPTextureResource& texture);

// Decodes a picture file (PNG, JPEG, GIF or BMP) into `image`, rows bottom-up.
// `path` as for ResolveFilePath. False, and `image` unchanged, on failure.
bool LoadImageFile(const BString& path, Image& image);
// The same for a picture file's bytes.
bool LoadImageMemory(std::span<const std::uint8_t> bytes, Image& image);

class ResourceCache {
 public:
  static ResourceCache& Instance();

  // The texture of a picture file, shared by path while someone holds it;
  // null when it cannot be loaded.
  SPTextureResource GetTexture(const BString& path);
  // Loads the texture and keeps it until Destroy. False when it cannot be loaded.
  bool AddPersistentTexture(const BString& path);
  bool IsPersistent(const BString& path) const;
  // Drops every texture the cache holds.
  void Destroy();

 private:
  std::map<std::u16string, boost::weak_ptr<TextureResource>> shared_;
  std::map<std::u16string, SPTextureResource> persistent_;
};

}  // namespace molvo
