// XML documents as page scripts see them: loading a file as its root node or
// as a Lua table, walking nodes, optional attribute values, collections of
// nodes and the generator pair that shows such a collection in a list.
//
// Every node a script receives is its own heap copy sharing the document, so
// no node object ever points into a collection's storage.
#include <cstdint>
#include <memory>

#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/collections/collection.h"
#include "foundation/xml/xml_document.h"
#include "molvo/include/GeneratorBindings.h"
#include "molvo/include/XmlNodeGenerator.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

using calvane::XmlNode;
using swigrt::Class;
using swigrt::Owned;
using NodeCollection = ICollection<XmlNode>;
using SimpleNodeCollection = SimpleCollection<XmlNode>;

// --- the document functions ---
Owned<XmlNode> CreateDocument(const calvane::URL& location) {
  return {new XmlNode(calvane::XmlDocument::Create(location))};
}
int ToLuaTable(lua_State* L) {
  const calvane::URL& location = swigrt::ReadReference<calvane::URL>(L, 1);
  calvane::XmlDocument::ToLuaTable(location, L, 2);
  return 0;
}

// --- XmlNode ---
Owned<XmlNode> FirstChild(XmlNode& node) { return {new XmlNode(node.GetChild())}; }
Owned<XmlNode> NamedChild(XmlNode& node, BString name) { return {new XmlNode(node.GetChild(name))}; }
Owned<XmlNode> NextSibling(XmlNode& node) { return {new XmlNode(node.GetNextSibling())}; }
Owned<XmlNode> NamedSibling(XmlNode& node, BString name) { return {new XmlNode(node.GetNextSibling(name))}; }
int GetChild(lua_State* L) {
  return swigrt::DispatchByCount(
      L, "XmlNode_GetChild",
      {{1, swigrt::MethodWrapper<XmlNode, FirstChild>}, {2, swigrt::MethodWrapper<XmlNode, NamedChild>}});
}
int GetNextSibling(lua_State* L) {
  return swigrt::DispatchByCount(
      L, "XmlNode_GetNextSibling",
      {{1, swigrt::MethodWrapper<XmlNode, NextSibling>}, {2, swigrt::MethodWrapper<XmlNode, NamedSibling>}});
}
Owned<calvane::optional<BString>> GetAttributeAsString(XmlNode& node, BString name) {
  return {new calvane::optional<BString>(node.GetAttributeAsString(name))};
}
Owned<calvane::optional<bool>> GetAttributeAsBool(XmlNode& node, BString name) {
  return {new calvane::optional<bool>(node.GetAttributeAsBool(name))};
}

// --- optional values ---
template <class T>
bool HasValue(calvane::optional<T>& value) {
  return value.engaged;
}
template <class T>
T GetValue(calvane::optional<T>& value) {
  return value.GetValue();
}

// --- the collections ---
// The simple collection's item is a copy (a later AddItem may move the stored
// nodes); like every collection item it keeps the collection's userdata alive.
swigrt::SharedItem<std::shared_ptr<XmlNode>> GetItemCopy(SimpleNodeCollection& nodes, std::int32_t index) {
  const XmlNode* node = nodes.GetItem(index);
  return {node ? std::make_shared<XmlNode>(*node) : nullptr};
}
std::int32_t GetCount(SimpleNodeCollection& nodes) { return nodes.GetCount(); }
void AddItem(SimpleNodeCollection& nodes, const XmlNode& node) { nodes.AddItem(node); }
// The script's object holds one count; the collection outlives it while a generator holds another.
swigrt::Counted<SimpleNodeCollection> NewCollection() {
  return {boost::intrusive_ptr<SimpleNodeCollection>(new SimpleNodeCollection)};
}

void DefineClasses() {
  Class<calvane::XmlDocument>("XmlDocument", "calvane::XmlDocument *");

  Class<XmlNode>("XmlNode", "calvane::XmlNode *")
      .Method<&XmlNode::GetName>("GetName")
      .Method<&XmlNode::GetValue>("GetValue")
      .Method<GetChild>("GetChild")
      .Method<GetNextSibling>("GetNextSibling")
      .Method<&XmlNode::IsValid>("IsValid")
      .Method<GetAttributeAsString>("GetAttributeAsString")
      .Method<GetAttributeAsBool>("GetAttributeAsBool")
      .ReadOnly<&XmlNode::GetName>("Name")
      .ReadOnly<&XmlNode::GetValue>("Value");

  Class<calvane::optional<BString>>("optionalstring", "calvane::optional<Lumvik::string > *")
      .Method<HasValue<BString>>("HasValue")
      .Method<GetValue<BString>>("GetValue");
  // Without this class scripts could not read an attribute as a boolean at all.
  Class<calvane::optional<bool>>("optionalbool", "calvane::optional<bool > *")
      .Method<HasValue<bool>>("HasValue")
      .Method<GetValue<bool>>("GetValue");

  swigrt::NameType<ICollectionNotify>("ICollectionNotify *");
  Class<NodeCollection>("ICollectionXmlNode", "ICollection<calvane::XmlNode > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<XmlNode>>("GetItem");
  Class<SimpleNodeCollection>("SimpleCollectionXmlNode", "Lumvik::SimpleCollection<calvane::XmlNode > *")
      .Constructor(swigrt::FunctionWrapper<NewCollection>)
      .BaseClass<NodeCollection, ICollectionNotify>()
      .Method<GetCount>("GetCount")
      .Method<GetItemCopy>("GetItem")
      .Method<AddItem>("AddItem");

  molvo::DefineGeneratorPair<XmlNode>({"ItemGeneratorBaseXmlNode", "molvo::ItemGeneratorBase<calvane::XmlNode > *",
                                       "LibraryGeneratorXmlNode", "molvo::LibraryGenerator<calvane::XmlNode > *"});
}

}  // namespace

void DefineXmlClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  for (swig_type_info* type : {swigrt::TypeOf<calvane::XmlDocument>(), swigrt::TypeOf<XmlNode>(),
                               swigrt::TypeOf<calvane::optional<BString>>(), swigrt::TypeOf<calvane::optional<bool>>(),
                               swigrt::TypeOf<NodeCollection>(), swigrt::TypeOf<SimpleNodeCollection>()}) {
    module.types.push_back(type);
  }
  for (swig_type_info* type : molvo::GeneratorPairTypes<XmlNode>()) module.types.push_back(type);
  module.functions.insert(module.functions.end(), {{"XmlDocument_Create", swigrt::FunctionWrapper<CreateDocument>},
                                                   {"XmlDocument_ToLuaTable", swigrt::FunctionWrapper<ToLuaTable>}});
}

}  // namespace Lumvik::Bindings
