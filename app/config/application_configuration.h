// Lumvik::ApplicationConfiguration: the loaded page description file.
//
// Load reads lumvik.xml (UTF-16 with its byte-order mark, see
// foundation/xml/document_holder.h); Apply hands the root element, whatever
// its name, to the application object through an XmlDeserializer: the
// application reads `MolvoPath` and loads the root's children with itself as
// owner. Nothing is written back. A missing, unreadable, unparsable or too
// deeply nested file makes Load answer false; Apply throws what the objects'
// Deserialize throws (DeserializationError, location errors) and leaves the
// objects attached so far with their owners.
//
// The configuration keeps its document until it is destroyed or loaded
// again. UI thread.
#pragma once

#include <string>
#include <string_view>

#include "app/config/configured_object_factory.h"
#include "foundation/url/url.h"
#include "foundation/xml/xml_node.h"

namespace Lumvik {

class ApplicationConfiguration {
 public:
  // True when the file was read and has a root element.
  bool Load(const calvane::URL& location);
  // Why the last Load answered false, for a person ("is empty", "does not
  // parse: ... at line 3", see foundation/xml/document_holder.h); empty after
  // a successful Load.
  const std::string& Problem() const { return m_Problem; }
  // The same over the 16-bit units of a file already in memory (mark first).
  bool LoadUnits(std::u16string_view fileUnits);
  // Deserializes `application` over the root element; nothing before a successful Load.
  void Apply(IConfiguredObject& application, const ConfiguredObjectFactory& factory) const;

 private:
  calvane::XmlNode m_Root;
  std::string m_Problem;
};

}  // namespace Lumvik
