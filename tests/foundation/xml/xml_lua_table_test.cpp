// XmlDocument::ToLuaTable: the table form scripts read.
#include <gtest/gtest.h>

#include <string>

#include "foundation/url/url.h"
#include "foundation/xml/document_holder.h"
#include "foundation/xml/xml_document.h"
#include "platform/lua/state.h"
#include "tests/foundation/xml/temp_device.h"

using calvane::URL;
using calvane::XmlDocument;

namespace {

// Converts XML files into Lua tables and inspects them from the script side. A test writes a file,
// Load puts its table form into the global t, and Eval runs an expression over t and gives back
// type and text joined, so "number:3" and "string:3" stay distinct. Each test has a Lua state of
// its own, opened in SetUp and closed in TearDown, and Load replaces t on each call, so nothing
// carries over from an earlier file.
class XmlLuaTableTest : public TempDevice {
 protected:
  void SetUp() override {
    TempDevice::SetUp();
    L = CreateLuaState();
  }
  void TearDown() override {
    CloseLuaState(L);
    TempDevice::TearDown();
  }

  // Loads `name` into a new global table t; answers whether the stack stayed balanced.
  bool Load(const char16_t* name) {
    // The table is pushed twice: setglobal takes the copy for t, and the original stays on top as
    // the target that index -1 names.
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "t");
    const int top = lua_gettop(L);
    XmlDocument::ToLuaTable(URL(name), L, -1);
    const bool balanced = lua_gettop(L) == top;
    lua_pop(L, 1);
    return balanced;
  }

  // The value of a Lua expression as tostring gives it, with its type.
  std::string Eval(const std::string& expression) {
    const std::string chunk = "local v = " + expression + " return type(v) .. ':' .. tostring(v)";
    // A chunk that fails gives its error message as the result, so the failed expectation prints
    // what Lua complained about.
    if (luaL_dostring(L, chunk.c_str()) != 0) return lua_tostring(L, -1);
    // Copied before the pop, since Lua may collect the string once it is off the stack.
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
  }

  lua_State* L = nullptr;
};

TEST_F(XmlLuaTableTest, ElementsValuesAttributesAndRepeatedNames) {
  WriteUtf16("doc.xml",
             "<root a=\"1\" a=\"2\" b=\"x\">text<item>\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBD</item>"
             "<item>caf&#233;</item><item><sub/></item><single/></root>");
  ASSERT_TRUE(Load(u"doc.xml"));
  EXPECT_EQ(Eval("t.root._value"), "string:text");
  EXPECT_EQ(Eval("t.root._attribs.a"), "string:2");  // a later attribute replaces an earlier one
  EXPECT_EQ(Eval("t.root._attribs.b"), "string:x");
  // Three siblings of one name share one entry: an array counted from 1 with its size in _count,
  // so slot 4 is nil. The lone "single" below is stored directly, without _count.
  EXPECT_EQ(Eval("t.root.item._count"), "number:3");
  EXPECT_EQ(Eval("t.root.item[1]._value"), "string:\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBD");
  EXPECT_EQ(Eval("t.root.item[2]._value"), "string:caf\xC3\xA9");
  // type() already gives a string, so Eval reports "string:" followed by that string.
  EXPECT_EQ(Eval("type(t.root.item[3].sub)"), "string:table");
  EXPECT_EQ(Eval("t.root.item[4]"), "nil:nil");
  // An empty element still has a _value, the empty string, whereas a missing set of attributes
  // leaves no _attribs table at all.
  EXPECT_EQ(Eval("t.root.single._value"), "string:");
  EXPECT_EQ(Eval("t.root.single._count"), "nil:nil");
  EXPECT_EQ(Eval("t.root.single._attribs"), "nil:nil");
}

TEST_F(XmlLuaTableTest, TwoSiblingsMakeAnArrayOfTwo) {
  WriteUtf16("two.xml", "<r><i n='1'/><i n='2'/></r>");
  ASSERT_TRUE(Load(u"two.xml"));
  EXPECT_EQ(Eval("t.r.i._count"), "number:2");
  // Joining both attributes checks the order as well: "1" and "2" give "12", and swapped slots
  // would give "21".
  EXPECT_EQ(Eval("t.r.i[1]._attribs.n .. t.r.i[2]._attribs.n"), "string:12");
}

TEST_F(XmlLuaTableTest, ElementsNamedLikeTheTableFieldsDoNotBreakIt) {
  WriteUtf16("odd.xml", "<r><_value/><_attribs _count='x'/><_attribs/><_count/><_count/></r>");
  ASSERT_TRUE(Load(u"odd.xml"));
  // One such element and yet a count of 2, because r's own _value field already holds that name.
  // The other two names reach 2 with two elements each.
  EXPECT_EQ(Eval("t.r._value._count"), "number:2");
  EXPECT_EQ(Eval("t.r._attribs._count"), "number:2");
  EXPECT_EQ(Eval("t.r._count._count"), "number:2");
}

TEST_F(XmlLuaTableTest, UnreadableFilesLeaveTheTableUnchanged) {
  WriteUtf16("plain.xml", "<root/>", Mark::None);
  WriteUtf16("broken.xml", "<root>");
  for (const char16_t* name : {u"plain.xml", u"broken.xml", u"missing.xml"}) {
    // Load answers true even for a refused file: the stack has to stay balanced on failure too.
    ASSERT_TRUE(Load(name));
    EXPECT_EQ(Eval("next(t)"), "nil:nil");
  }
}

TEST_F(XmlLuaTableTest, SomethingOtherThanATableIsLeftAlone) {
  WriteUtf16("doc.xml", "<root/>");
  // A number stands where the table should be; it must be the only thing on the stack afterwards,
  // unchanged.
  lua_pushnumber(L, 5);
  XmlDocument::ToLuaTable(URL(u"doc.xml"), L, -1);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
}

TEST_F(XmlLuaTableTest, TheDeepestReadableDocumentConverts) {
  std::string text;
  for (int i = 0; i < calvane::kMaxXmlNesting; ++i) text += "<a>";
  text += "bottom";
  for (int i = 0; i < calvane::kMaxXmlNesting; ++i) text += "</a>";
  WriteUtf16("deep.xml", text);
  ASSERT_TRUE(Load(u"deep.xml"));
  // One ".a" per level: a limit of 2 would give "t.a.a._value". Each level holds a single element,
  // so no array index is needed.
  std::string path = "t";
  for (int i = 0; i < calvane::kMaxXmlNesting; ++i) path += ".a";
  EXPECT_EQ(Eval(path + "._value"), "string:bottom");
}

}  // namespace
