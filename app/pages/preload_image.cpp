/*
 * Reads an image's path into a local and stores only the resolved result.
 */
#include "app/pages/preload_image.h"

#include "app/config/deserializer.h"
#include "app/config/program_folder.h"

namespace Lumvik {

void PreloadImage::Deserialize(IDeserializer& reader) {
  calvane::URL path;
  reader.ReadPath(path);
  m_Path = ResolveIfRelative(path);
}

}  // namespace Lumvik
