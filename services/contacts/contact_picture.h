// ContactPicture: a contact's picture made ready for the 3D interface: the
// engine texture and the part of it that shows the picture (left and top 0,
// right and bottom as 16.16 shares of the texture).
//
// Copies share the texture; the texture lives while any copy holds it. A
// PoomContact keeps one as its picture cache. UI thread only (textures are
// made and released there).
#pragma once

#include "molvo/texture.h"
#include "molvo_base/image.h"
#include "molvo_base/types.h"

namespace Lumvik::services::contacts {

class ContactPicture {
 public:
  molvo::SPTextureResource GetTexture() const { return m_Texture; }
  molvo::RectF GetUV() const { return m_UV; }
  bool HasTexture() const { return static_cast<bool>(m_Texture); }

  // Crops `image` to its centred square, grows it for a texture and takes
  // the texture. False when any step fails; the picture is then empty.
  bool MakeFrom(molvo::Image& image);

 private:
  void Clear();

  molvo::SPTextureResource m_Texture;
  molvo::RectF m_UV{0, 0, molvo::kFixedOne, molvo::kFixedOne};
};

}  // namespace Lumvik::services::contacts
