#include "foundation/xml/xml_document.h"

#include "foundation/xml/document_holder.h"

namespace calvane {

namespace {

using Node = rapidxml::xml_node<char>;

void PushName(lua_State* L, const rapidxml::xml_base<char>& item) { lua_pushlstring(L, item.name(), item.name_size()); }

void PushValue(lua_State* L, const rapidxml::xml_base<char>& item) {
  lua_pushlstring(L, item.value(), item.value_size());
}

// The "_count" of the entry at `index` when it is an array table made here, else 0.
lua_Number ArrayCount(lua_State* L, int index) {
  if (!lua_istable(L, index)) return 0;
  lua_pushliteral(L, "_count");
  lua_rawget(L, index);
  const lua_Number count = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
  lua_pop(L, 1);
  return count;
}

// Stores the table at `table` into the parent table at `parent` under the
// element's name, collecting sibling elements of one name in an array table.
void StoreUnderName(lua_State* L, int parent, int table, const Node& element) {
  PushName(L, element);
  lua_pushvalue(L, -1);
  lua_rawget(L, parent);  // name, existing
  const int existing = lua_gettop(L);
  if (lua_isnil(L, existing)) {
    lua_pop(L, 1);
    lua_pushvalue(L, table);
    lua_rawset(L, parent);
  } else if (const lua_Number count = ArrayCount(L, existing); count > 0) {
    lua_pushliteral(L, "_count");
    lua_pushnumber(L, count + 1);
    lua_rawset(L, existing);
    lua_pushvalue(L, table);
    lua_rawseti(L, existing, static_cast<int>(count + 1));
    lua_pop(L, 2);
  } else {
    lua_createtable(L, 2, 1);
    lua_pushliteral(L, "_count");
    lua_pushnumber(L, 2);
    lua_rawset(L, -3);
    lua_pushvalue(L, existing);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, table);
    lua_rawseti(L, -2, 2);
    lua_replace(L, existing);  // name, array
    lua_rawset(L, parent);
  }
}

// Converts `element` and its child elements into a new table stored into
// the table on top of the stack. Depth is bounded by kMaxXmlNesting.
void StoreElement(lua_State* L, const Node& element) {
  luaL_checkstack(L, 8, "XML nesting");
  const int parent = lua_gettop(L);
  lua_newtable(L);
  const int table = parent + 1;
  lua_pushliteral(L, "_value");
  PushValue(L, element);
  lua_rawset(L, table);
  if (const auto* attribute = element.first_attribute()) {
    lua_pushliteral(L, "_attribs");
    lua_newtable(L);
    for (; attribute; attribute = attribute->next_attribute()) {
      PushName(L, *attribute);
      PushValue(L, *attribute);
      lua_rawset(L, -3);
    }
    lua_rawset(L, table);
  }
  for (const Node* child = element.first_node(); child; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element) StoreElement(L, *child);
  }
  StoreUnderName(L, parent, table, element);
  lua_settop(L, parent);
}

}  // namespace

XmlNode XmlDocument::Create(const URL& location) {
  std::shared_ptr<XmlDocumentHolder> holder = LoadXmlDocument(location);
  if (!holder) return XmlNode();
  Node* first = holder->document.first_node();
  return first ? XmlNode(std::move(holder), first) : XmlNode();
}

void XmlDocument::ToLuaTable(const URL& location, lua_State* L, int index) {
  if (!lua_istable(L, index)) return;
  const int top = lua_gettop(L);
  const int table = index > 0 || index <= LUA_REGISTRYINDEX ? index : top + index + 1;
  const std::shared_ptr<XmlDocumentHolder> holder = LoadXmlDocument(location);
  const Node* root = holder ? RootElement(*holder) : nullptr;
  if (!root) return;
  luaL_checkstack(L, 1, "XML nesting");
  lua_pushvalue(L, table);
  StoreElement(L, *root);
  lua_settop(L, top);
}

}  // namespace calvane
