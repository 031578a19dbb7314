/*
 * Reads attributes of one element into typed values and builds its children recursively.
 * LoadObjects gives each child its own reader, and a child that calls LoadObjects on that reader
 * descends a level. The Required helpers turn a missing or unreadable value into
 * DeserializationError, which passes up through all open levels.
 */
#include "app/config/xml_deserializer.h"

#include <algorithm>
#include <limits>

namespace Lumvik {
namespace {

bool IsScanSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

}  // namespace

std::optional<std::int32_t> ScanDecimal(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsScanSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  // 2^31, the magnitude of the smallest 32-bit value. Clamping to it after each digit keeps the
  // 64-bit product from overflowing on long input. "-2147483648" stays exact, while "2147483648"
  // is cut to 2147483647 below.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = at;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text[at] - u'0'), kLimit);
  }
  // No digit was read, as in "", "-" or "abc"; " -12px" passes and gives -12.
  if (at == firstDigit) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : std::min<std::int64_t>(magnitude, kLimit - 1);
  return static_cast<std::int32_t>(value);
}

void XmlDeserializer::LoadObjects(IConfiguredObject& owner) {
  // The outer loop runs over kinds, so a Page (1) is attached before a Dialog (6) even if the
  // Dialog stands first in the file.
  for (std::int32_t code = 0; code < kConfiguredObjectKindCount; ++code) {
    const std::u16string_view kindName = ElementName(static_cast<ConfiguredObjectKind>(code));
    if (!m_Factory.Creates(kindName)) continue;
    const BString elementName(kindName.data(), static_cast<std::int32_t>(kindName.size()));
    for (calvane::XmlNode child = m_Element.GetChild(elementName); child.IsValid();
         child = child.GetNextSibling(elementName)) {
      BString name;
      child.ReadAttribute(u"Name", name);
      std::unique_ptr<IConfiguredObject> object = m_Factory.Create(kindName);
      XmlDeserializer reader(child, m_Factory);
      // Runs before the attach, so the owner receives only finished children. If it throws, this
      // object is destroyed and siblings attached earlier stay.
      object->Deserialize(reader);
      owner.AttachConfiguredObject(code, name, std::move(object));
    }
  }
}

BString XmlDeserializer::RequiredText(const char16_t* name) const {
  BString value;
  if (!m_Element.ReadAttribute(name, value)) throw DeserializationError();
  return value;
}

std::optional<calvane::URL> XmlDeserializer::OptionalLocation(const char16_t* name) const {
  BString text;
  if (!m_Element.ReadAttribute(name, text)) return std::nullopt;
  calvane::URL location(text);
  // Text that parses to an empty location counts as absent, so RequiredLocation throws for it too.
  if (location.GetType() == calvane::URL::Empty) return std::nullopt;
  return location;
}

calvane::URL XmlDeserializer::RequiredLocation(const char16_t* name) const {
  std::optional<calvane::URL> location = OptionalLocation(name);
  if (!location) throw DeserializationError();
  return *location;
}

bool XmlDeserializer::OptionalBool(const char16_t* name, bool absent) const {
  // Preset so that an absent attribute leaves the default in place.
  bool value = absent;
  m_Element.ReadAttributeAsBool(name, value);
  return value;
}

std::int32_t XmlDeserializer::RequiredInteger(const char16_t* name) const {
  const std::optional<std::int32_t> value = ScanDecimal(RequiredText(name).view());
  if (!value) throw DeserializationError();
  return *value;
}

void XmlDeserializer::ReadMolvoPath(calvane::URL& path) { path = RequiredLocation(u"MolvoPath"); }

void XmlDeserializer::ReadComponentReference(calvane::URL& path, BString& component, bool& smartComponent) {
  path = RequiredLocation(u"MolvoPath");
  component = RequiredText(u"Component");
  smartComponent = OptionalBool(u"SmartComponent", false);
}

void XmlDeserializer::ReadPage(std::int32_t& order, bool& isDefault, BString& packageName, BString& title,
                               calvane::URL& externalScriptPath, bool& visibility) {
  // Outputs are assigned one by one: a missing PackageName throws with order and isDefault already
  // changed.
  order = RequiredInteger(u"Order");
  isDefault = OptionalBool(u"Default", false);
  packageName = RequiredText(u"PackageName");
  // An absent Title leaves the caller's text, whereas an absent ExternalScriptPath overwrites its
  // output with an empty location.
  ReadTitle(title);
  externalScriptPath = OptionalLocation(u"ExternalScriptPath").value_or(calvane::URL());
  visibility = OptionalBool(u"Visibility", true);
}

void XmlDeserializer::ReadPackageName(BString& packageName) { packageName = RequiredText(u"PackageName"); }

bool XmlDeserializer::ReadTitle(BString& title) { return m_Element.ReadAttribute(u"Title", title); }

void XmlDeserializer::ReadPath(calvane::URL& path) { path = RequiredLocation(u"Path"); }

}  // namespace Lumvik
