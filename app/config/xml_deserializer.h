// Lumvik::XmlDeserializer: reads one element of lumvik.xml.
//
// LoadObjects walks the element's children once per kind, in kind-code order
// (configured_object.h), and within a kind in document order. For each child
// it reads `Name` (empty when absent), makes a new object through the
// factory, lets the object deserialize itself over that child (so its own
// children come first) and hands it to the owner with its kind code and name.
// Children of other names, and of kinds the factory does not create, are
// skipped with all their content.
//
// Attribute values (names are case-sensitive):
//  - boolean: "true" in any letter case is true, any other text false;
//  - integer: one signed decimal number as a "%d" scan reads it (leading
//    white space and a sign allowed, text after it ignored; values beyond
//    32 bits saturate); no number is a DeserializationError;
//  - location: the text as a calvane::URL; one that parses empty is absent;
//  - text: as written.
//
// A deserializer borrows its node and factory for one load; UI thread.
#pragma once

#include <cstdint>
#include <optional>

#include "app/config/configured_object_factory.h"
#include "app/config/deserializer.h"
#include "foundation/xml/xml_node.h"

namespace Lumvik {

class XmlDeserializer final : public IDeserializer {
 public:
  XmlDeserializer(const calvane::XmlNode& element, const ConfiguredObjectFactory& factory)
      : m_Element(element), m_Factory(factory) {}

  void LoadObjects(IConfiguredObject& owner) override;
  void ReadMolvoPath(calvane::URL& path) override;
  void ReadComponentReference(calvane::URL& path, BString& component, bool& smartComponent) override;
  void ReadPage(std::int32_t& order, bool& isDefault, BString& packageName, BString& title,
                calvane::URL& externalScriptPath, bool& visibility) override;
  void ReadPackageName(BString& packageName) override;
  bool ReadTitle(BString& title) override;
  void ReadPath(calvane::URL& path) override;

 private:
  BString RequiredText(const char16_t* name) const;
  calvane::URL RequiredLocation(const char16_t* name) const;
  std::optional<calvane::URL> OptionalLocation(const char16_t* name) const;
  bool OptionalBool(const char16_t* name, bool absent) const;
  std::int32_t RequiredInteger(const char16_t* name) const;

  const calvane::XmlNode& m_Element;
  const ConfiguredObjectFactory& m_Factory;
};

// The number a "%d" scan reads from the start of `text`; none when it reads none.
std::optional<std::int32_t> ScanDecimal(std::u16string_view text);

}  // namespace Lumvik
