// calvane::XmlDocument: loads UTF-16 XML files for the shell and for scripts.
//
// `Create` hands out the root node of a file (see xml_node.h);
// `ToLuaTable` copies a whole file into a Lua table for scripts. Files are
// read as document_holder.h describes; any failure (missing file, no
// byte-order mark, parse error, nesting too deep, exhausted memory) gives an
// empty node or leaves the table unchanged, and no exception leaves either.
//
// The Lua table form, one table per element:
//   { _value = "first text", _attribs = { name = "value", ... }, child = {...} }
// where a name used by several sibling elements holds an array table
// { _count = n, [1] = first, ..., [n] = last }. Keys and values are strings,
// except _count and the array indexes. UI thread, like every Lua state.
#pragma once

#include "foundation/url/url.h"
#include "foundation/xml/xml_node.h"
#include "platform/lua/lua.h"

namespace calvane {

class XmlDocument {
 public:
  // The document's first child node, or an empty node.
  static XmlNode Create(const URL& location);
  // Stores the root element into the table at `index` of L under its name;
  // nothing when the value there is not a table or the file cannot be read.
  static void ToLuaTable(const URL& location, lua_State* L, int index);
};

}  // namespace calvane
