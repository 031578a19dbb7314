// calvane::XmlNode, one node of a loaded XML document.
//
// A node shares ownership of its document (see document_holder.h): copies
// may outlive the node they were copied from and the XmlNode that
// XmlDocument::Create returned; the document goes with the last of them.
// An empty node (IsValid false) answers empty names and values, empty nodes
// and absent attributes. Names match exactly (case-sensitive, whole name);
// an empty name matches any node or attribute.
//
// A node is read on one thread at a time; copies may be destroyed anywhere.
#pragma once

#include <memory>

#include "foundation/script/script_object.h"
#include "foundation/script/script_value.h"
#include "foundation/string/bstring.h"
#include "foundation/string/optional.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}  // namespace rapidxml

namespace calvane {

struct XmlDocumentHolder;

class XmlNode {
 public:
  using Node = rapidxml::xml_node<char>;

  XmlNode() = default;
  XmlNode(std::shared_ptr<const XmlDocumentHolder> document, Node* node)
      : m_document(std::move(document)), m_node(node) {}
  XmlNode(const XmlNode&) = default;
  XmlNode(XmlNode&&) noexcept = default;
  XmlNode& operator=(const XmlNode&) = default;
  XmlNode& operator=(XmlNode&&) noexcept = default;
  virtual ~XmlNode() = default;

  bool IsValid() const { return m_node != nullptr; }
  // The element name; empty for data nodes.
  BString GetName() const;
  // A data node's text, or an element's first run of character data.
  BString GetValue() const;
  // The first child (of any kind without a name, so a data node when text
  // comes first), or the first child element with that name.
  XmlNode GetChild(const BString& name = BString()) const;
  // The same over the following siblings.
  XmlNode GetNextSibling(const BString& name = BString()) const;

  // The value of the first attribute with that name (the first attribute
  // of all for an empty name); out is untouched when there is none.
  bool ReadAttribute(const BString& name, BString& out) const;
  calvane::optional<BString> GetAttributeAsString(const BString& name) const;
  // True exactly when the value is "true" in any letter case.
  bool ReadAttributeAsBool(const BString& name, bool& out) const;
  calvane::optional<bool> GetAttributeAsBool(const BString& name) const;

 private:
  XmlNode Related(Node* node) const { return node ? XmlNode(m_document, node) : XmlNode(); }

  std::shared_ptr<const XmlDocumentHolder> m_document;
  Node* m_node = nullptr;
};

}  // namespace calvane

// Nodes are script-visible: list generators hand them to script handlers,
// each handler its own copy (a node is a value that shares its document), so
// a node a handler keeps outlives the collection it came from.
template <>
struct calvane::ScriptType<calvane::XmlNode> : calvane::ScriptTypeSlot<calvane::XmlNode> {};
template <>
struct calvane::ScriptValue<calvane::XmlNode*> {
  static void Push(lua_State* L, const calvane::XmlNode* node) {
    (node ? ScriptOwned(ScriptType<XmlNode>::record, new XmlNode(*node)) : SwigScriptObject{}).Push(L);
  }
};
