// Lumvik::PreloadImage: a texture kept resident (`PreloadImage` element).
//
// Path is read from the file; a relative location is made absolute against
// the program's folder, any other is kept as written. Keeps no children.
// Owned by the application; UI thread.
#pragma once

#include "app/config/configured_object.h"
#include "foundation/url/url.h"

namespace Lumvik {

class PreloadImage final : public IConfiguredObject {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::PreloadImage;

  void Deserialize(IDeserializer& reader) override;
  const calvane::URL& GetPath() const { return m_Path; }

 private:
  calvane::URL m_Path;
};

}  // namespace Lumvik
