/*
 * Reads a parsed node's names, values, attributes and neighbours, turning the parser's UTF-8 into
 * BString and search names from UTF-16 into UTF-8. Every attribute getter ends in ReadAttribute,
 * so an absent attribute is decided in one place. Nodes handed back come from Related, which
 * passes on the share in the document.
 */
#include "foundation/xml/xml_node.h"

#include <string>

#include "foundation/xml/document_holder.h"
#include "platform/text/utf.h"

namespace calvane {

namespace {

// The parser's form of a name: UTF-8, or null (any name) for an empty one.
struct NameKey {
  explicit NameKey(const BString& name) : utf8(text::Utf16ToUtf8(name.view())) {}
  // The pointer leads into utf8, so the key must stay alive until the search call has returned.
  const char* Pointer() const { return utf8.empty() ? nullptr : utf8.data(); }
  std::size_t Size() const { return utf8.size(); }
  std::string utf8;
};

BString Text(const char* units, std::size_t size) { return size == 0 ? BString() : __UTF8ToBString(units, size); }

}  // namespace

BString XmlNode::GetName() const { return m_node ? Text(m_node->name(), m_node->name_size()) : BString(); }

BString XmlNode::GetValue() const { return m_node ? Text(m_node->value(), m_node->value_size()) : BString(); }

XmlNode XmlNode::GetChild(const BString& name) const {
  if (!m_node) return XmlNode();
  const NameKey key(name);
  return Related(m_node->first_node(key.Pointer(), key.Size()));
}

XmlNode XmlNode::GetNextSibling(const BString& name) const {
  // rapidxml asserts that a node has a parent before it looks for siblings, so a parentless node
  // is answered here.
  if (!m_node || !m_node->parent()) return XmlNode();
  const NameKey key(name);
  return Related(m_node->next_sibling(key.Pointer(), key.Size()));
}

bool XmlNode::ReadAttribute(const BString& name, BString& out) const {
  if (!m_node) return false;
  const NameKey key(name);
  const auto* attribute = m_node->first_attribute(key.Pointer(), key.Size());
  if (!attribute) return false;
  out = Text(attribute->value(), attribute->value_size());
  return true;
}

calvane::optional<BString> XmlNode::GetAttributeAsString(const BString& name) const {
  BString value;
  if (!ReadAttribute(name, value)) return {};
  return value;
}

bool XmlNode::ReadAttributeAsBool(const BString& name, bool& out) const {
  BString value;
  if (!ReadAttribute(name, value)) return false;
  // The return value tells only that the attribute exists: "TRUE" sets out to true and "1" sets it
  // to false, and both return true.
  out = value.caselessEqual(BString(u"true"));
  return true;
}

calvane::optional<bool> XmlNode::GetAttributeAsBool(const BString& name) const {
  bool value = false;
  if (!ReadAttributeAsBool(name, value)) return {};
  return value;
}

}  // namespace calvane
