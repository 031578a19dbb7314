// Page scripts reading XML files, filling query conditions and sort orders,
// and showing XML nodes in an engine list, through the core module.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <boost/make_shared.hpp>

#include "foundation/binding/binding.h"
#include "molvo/list.h"
#include "platform/text/utf.h"
#include "services/database/exception.h"
#include "services/database/shared_condition.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/script_list.h"
#include "tests/swig/core/core_module_fixture.h"

namespace {

using Lumvik::database::BooleanOperator;
using Lumvik::database::IWhereCondition;
using Lumvik::database::Operator;

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-16\"?>"
    "<feeds version=\"2\" live=\"True\">"
    "<feed name=\"one\">first</feed><feed name=\"two\"/><other/><feed name=\"three\"/>"
    "</feeds>";

class XmlScriptTest : public CoreModuleTest {
 protected:
  void SetUp() override {
    CoreModuleTest::SetUp();
    WriteFile("feeds.xml", kDocument, true);
    WriteFile("plain.xml", kDocument, false);
    ASSERT_EQ(Script("function Feeds()\n"  // a new collection of the feed nodes of feeds.xml
                     "  local nodes = SimpleCollectionXmlNode()\n"
                     "  local feed = XmlDocument_Create(URL('\\\\feeds.xml')):GetChild('feed')\n"
                     "  while feed:IsValid() do nodes:AddItem(feed) feed = feed:GetNextSibling('feed') end\n"
                     "  return nodes\n"
                     "end"),
              "");
  }
  // `utf8` as UTF-16 little-endian, with or without its byte-order mark.
  void WriteFile(const std::string& name, const std::string& utf8, bool mark) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
};

TEST_F(XmlScriptTest, ScriptWalksADocumentAndReadsAttributes) {
  ASSERT_EQ(Script("local root = XmlDocument_Create(URL('\\\\feeds.xml'))\n"
                   "local first = root:GetChild('feed')\n"
                   "walk = root.Name .. ' ' .. first:GetAttributeAsString('name'):GetValue() .. ' ' .. first.Value\n"
                   "  .. ' ' .. first:GetNextSibling('feed'):GetAttributeAsString('name'):GetValue()\n"
                   "  .. ' ' .. first:GetNextSibling():GetNextSibling().Name\n"
                   "  .. ' ' .. swig_type(root:GetChild())\n"
                   "local missing = root:GetAttributeAsString('colour')\n"
                   "absent = tostring(missing:HasValue()) .. '[' .. missing:GetValue() .. ']'\n"
                   "  .. tostring(root:GetChild('nothing'):IsValid())\n"
                   "local live, none = root:GetAttributeAsBool('live'), root:GetAttributeAsBool('colour')\n"
                   "flags = tostring(live:HasValue()) .. tostring(live:GetValue()) .. tostring(none:HasValue())\n"
                   "local web = XmlDocument_Create(WebURL('\\\\feeds.xml'))\n"
                   "viaWeb = swig_type(web) .. ' ' .. tostring(web:IsValid())\n"
                   "local plain = XmlDocument_Create(URL('\\\\plain.xml'))\n"
                   "unmarked = tostring(plain:IsValid()) .. tostring(plain:GetChild():IsValid())\n"
                   "  .. tostring(XmlDocument_Create(URL('\\\\gone.xml')):IsValid())"),
            "");
  swigtest::ExpectGlobals(L, {{"walk", "feeds one first two other calvane::XmlNode *"},
                              {"absent", "false[]false"},
                              {"flags", "truetruefalse"},
                              {"viaWeb", "calvane::XmlNode * false"},
                              {"unmarked", "falsefalsefalse"}});
  swigtest::ExpectErrors(L, {{"local root = XmlDocument_Create(URL('\\\\feeds.xml')) root:GetChild('a', 'b')",
                              "No matching function for overloaded 'XmlNode_GetChild'"},
                             {"local root = XmlDocument_Create(URL('\\\\feeds.xml')) root:GetNextSibling('a', 'b')",
                              "No matching function for overloaded 'XmlNode_GetNextSibling'"},
                             {"local root = XmlDocument_Create(URL('\\\\feeds.xml')) root.Name = 'x'",
                              "Attempt to set immutable variable: Name"},
                             {"XmlDocument_Create(Time())", "Invalid argument 1"}});
}

TEST_F(XmlScriptTest, ScriptCopiesADocumentIntoATable) {
  ASSERT_EQ(Script("local t = {}\n"
                   "XmlDocument_ToLuaTable(URL('\\\\feeds.xml'), t)\n"
                   "copied = t.feeds._attribs.version .. ' ' .. t.feeds.feed._count .. ' ' .. t.feeds.feed[1]._value\n"
                   "local untouched = {}\n"
                   "XmlDocument_ToLuaTable(URL('\\\\plain.xml'), untouched)\n"
                   "empty = tostring(next(untouched))"),
            "");
  swigtest::ExpectGlobals(L, {{"copied", "2 3 first"}, {"empty", "nil"}});
}

// The collection's item is the script's own copy: it stays whole while the
// collection grows (and moves what it stores), and it keeps the document
// alive after every other node object is gone, and the collection until the
// item itself goes.
TEST_F(XmlScriptTest, CollectionItemsAreCopiesThatOutliveGrowthAndTheDocument) {
  ASSERT_EQ(Script("nodes = SimpleCollectionXmlNode()\n"
                   "do\n"
                   "  local root = XmlDocument_Create(URL('\\\\feeds.xml'))\n"
                   "  nodes:AddItem(root:GetChild('feed'))\n"
                   "end\n"
                   "first = nodes:GetItem(0)\n"
                   "local feed = nodes:GetItem(0)\n"
                   "for i = 1, 100 do nodes:AddItem(feed) end\n"
                   "collectgarbage('collect')\n"
                   "grown = nodes:GetCount() .. ' ' .. first:GetAttributeAsString('name'):GetValue()\n"
                   "  .. ' ' .. tostring(nodes:GetItem(101)) .. ' ' .. tostring(nodes:GetItem(-1))\n"
                   "  .. ' ' .. tostring(swig_equals(first, nodes:GetItem(0)))\n"
                   "watched = setmetatable({nodes}, {__mode = 'v'})\n"
                   "nodes = nil\n"
                   "collectgarbage('collect')\n"
                   "kept = first.Value .. ' ' .. first:GetNextSibling().Name .. ' ' .. tostring(watched[1] ~= nil)"),
            "");
  ASSERT_EQ(Script("first = nil; collectgarbage('collect'); collectgarbage('collect'); gone = tostring(watched[1])"),
            "");
  swigtest::ExpectGlobals(L, {{"grown", "101 one nil nil false"}, {"kept", "first feed true"}, {"gone", "nil"}});
}

TEST_F(XmlScriptTest, ScriptFeedsAListWithXmlNodes) {
  molvo::List list(u"list");
  swigtest::ShowScriptList(L, list, movie_.get());
  ASSERT_EQ(Script("local nodes = Feeds()\n"
                   "generator = LibraryGeneratorXmlNode(nodes, molvo.movie, 'Main', 1)\n"
                   "made = ''\n"
                   "generator.ItemCreated:Connect(function(node, entry)\n"
                   "  made = made .. node:GetAttributeAsString('name'):GetValue() .. ';'\n"
                   "  lastEntry = entry\n"
                   "end)\n"
                   "list:SetGenerator(generator)\n"
                   "facts = generator:GetData(0):GetAttributeAsString('name'):GetValue()\n"
                   "  .. ' ' .. generator.Collection:GetItem(2):GetAttributeAsString('name'):GetValue()\n"
                   "  .. ' ' .. swig_type(generator.Collection)"),
            "");
  list.Update();
  swigtest::ExpectGlobals(L, {{"made", "one;two;three;"}, {"facts", "one three ICollection<calvane::XmlNode > *"}});
  ASSERT_EQ(Script("shown = generator:GetDataForItem(lastEntry):GetAttributeAsString('name'):GetValue()"), "");
  EXPECT_EQ(Value("shown"), "three");
  swigtest::ExpectErrors(
      L, {{"LibraryGeneratorXmlNode(Time(), molvo.movie, 'Main', 1)", "Invalid argument 1"},
          {"LibraryGeneratorXmlNode(SimpleCollectionXmlNode(), Time(), 'Main', 1)", "Invalid argument 2"}});
  ASSERT_EQ(Script("list:SetGenerator(nil)"), "");
}

// What a script keeps of a list of nodes (data items, nodes and entries its
// handlers got, the collection, an event face) after the generator is rebound
// or dropped with its collection and the garbage collected: nodes and the
// collection read as before, an entry the generator destroyed is a clean
// error, and a face still connects.
TEST_F(XmlScriptTest, WhatAScriptKeepsOfANodeListOutlivesItsGeneratorAndCollection) {
  molvo::List list(u"list");
  swigtest::ShowScriptList(L, list, movie_.get());
  ASSERT_EQ(
      Script("function Show()\n"
             "  nodes = Feeds()\n"
             "  generator = LibraryGeneratorXmlNode(nodes, molvo.movie, 'Main', 1)\n"
             "  generator.ItemCreated:Connect(function(node, entry) createdNode, createdEntry = node, entry end)\n"
             "  list:SetGenerator(generator)\n"
             "end\n"
             "function Drop() list:SetGenerator(nil) generator, nodes = nil, nil end\n"
             "function Rebind() generator.Collection = SimpleCollectionXmlNode() nodes = nil end\n"
             "function Name(node) return node:GetAttributeAsString('name'):GetValue() end"),
      "");
  const swigtest::KeptCase cases[] = {
      {"kept = generator:GetData(0)", "Rebind()", "Name(kept)", "one"},
      {"kept = generator:GetData(1)", "Drop()", "Name(kept)", "two"},
      {"kept = generator:GetDataForItem(createdEntry)", "Drop()", "Name(kept)", "three"},
      {"kept = createdNode", "Rebind()", "Name(kept)", "three"},
      {"kept = createdNode", "Drop()", "Name(kept)", "three"},
      {"kept = generator.Collection", "Drop()", "Name(kept:GetItem(0))", "one"},
      {"kept = createdEntry", "Rebind()", "kept:GetComponent()", "error: Invalid argument 1"},
      {"kept = createdEntry", "Drop()", "kept:GetComponent()", "error: Invalid argument 1"},
      {"kept = generator.ItemCreated", "Drop()", "kept:Connect(print)", "true"},
  };
  const auto forgetCreated = [this] { ASSERT_EQ(Script("createdNode, createdEntry = nil, nil"), ""); };
  for (const swigtest::KeptCase& c : cases) {
    ASSERT_EQ(Script("Show()"), "");
    list.Update();
    swigtest::ExpectKept(L, c, {.afterChange = forgetCreated});
    ASSERT_EQ(Script("Drop() kept = nil collectgarbage('collect')"), "");
  }

  // A data item keeps the generator it came from alive until the item goes.
  ASSERT_EQ(Script("Show()"), "");
  list.Update();
  swigtest::ExpectKept(L,
                       {{"kept = generator:GetData(2)\nwatched = setmetatable({generator}, {__mode = 'v'})", "Drop()",
                         "tostring(watched[1] ~= nil) .. ' ' .. Name(kept)", "true three"},
                        {"kept = nil", "", "tostring(watched[1])", "nil"}},
                       {.afterChange = forgetCreated});
}

// A condition of a database module: records the form each call chose.
class FakeCondition : public Lumvik::database::SharedWhereCondition {
 public:
  void SetCondition(BString field, Operator op, bool value) override {
    Note(field, op, value ? "bool true" : "bool false");
  }
  void SetCondition(BString field, Operator op, long value) override {
    Note(field, op, "int " + std::to_string(value));
  }
  void SetCondition(BString field, Operator op, boost::gregorian::date value) override {
    Note(field, op, "date " + std::to_string(value.year()));
  }
  void SetCondition(BString field, Operator op, BString value) override {
    Note(field, op, "text [" + text::Utf16ToUtf8(value.view()) + "]");
  }
  std::string log;

 protected:
  void JoinWith(BooleanOperator op, const boost::shared_ptr<IWhereCondition>& other) override {
    log += "join " + std::to_string(op) + (dynamic_cast<FakeCondition*>(other.get()) ? " fake;" : ";");
  }

 private:
  void Note(const BString& field, Operator op, const std::string& form) {
    log += text::Utf16ToUtf8(field.view()) + " " + std::to_string(op) + " " + form + ";";
  }
};

class QueryScriptTest : public CoreModuleTest {
 protected:
  void SetUp() override {
    CoreModuleTest::SetUp();
    static const bool defined = [] {
      swigrt::Class<FakeCondition>("FakeCondition", "FakeCondition *").BaseClass<IWhereCondition>();
      return true;
    }();
    (void)defined;
    Push("a", a_.get());
    Push("b", b_.get());
    Push("plain", &plain_);
    swigrt::PushObject(L, &sort_, swigrt::TypeOf<Lumvik::database::ISortBy>(), false);
    lua_setglobal(L, "sort");
    swigrt::PushObject(L, &day_, swigrt::TypeOf<boost::gregorian::date>(), false);
    lua_setglobal(L, "day");
  }
  void Push(const char* name, FakeCondition* condition) {
    swigrt::PushObject(L, condition, swigrt::TypeOf<FakeCondition>(), false);
    lua_setglobal(L, name);
  }

  boost::shared_ptr<FakeCondition> a_ = boost::make_shared<FakeCondition>();
  boost::shared_ptr<FakeCondition> b_ = boost::make_shared<FakeCondition>();
  FakeCondition plain_;  // not in shared ownership
  Lumvik::database::ISortBy sort_;
  boost::gregorian::date day_{2024, 2, 29};
};

TEST_F(QueryScriptTest, SetConditionChoosesItsFormByTheValue) {
  ASSERT_EQ(Script("a:SetCondition('Due', Operator_LT, day)\n"
                   "a:SetCondition('Flag', Operator_Equals, true)\n"
                   "a:SetCondition('Flag', Operator_Equals, false)\n"
                   "a:SetCondition('Count', Operator_GT, '42')\n"
                   "a:SetCondition('Count', Operator_GT, 2.75)\n"
                   "a:SetCondition('Count', Operator_GT, 1)\n"
                   "a:SetCondition('Name', Operator_Like, 'Ann')\n"
                   "a:SetCondition('Name', Operator_Like, nil)\n"
                   "a:SetCondition(12, Operator_DoesNotEqual, '4x')"),
            "");
  EXPECT_EQ(a_->log,
            "Due 3 date 2024;Flag 0 bool true;Flag 0 bool false;Count 4 int 42;Count 4 int 2;Count 4 int 1;"
            "Name 2 text [Ann];Name 2 text [];12 1 text [4x];");
  swigtest::ExpectErrors(
      L, {{"a:SetCondition('Due', Operator_LT)", "No matching function for overloaded 'IWhereCondition_SetCondition'"},
          {"a:SetCondition('Due', Operator_LT, 1, 2)",
           "No matching function for overloaded 'IWhereCondition_SetCondition'"},
          {"a.SetCondition(day, 'Due', Operator_LT, 1)", "Invalid argument 1"}});
  ASSERT_EQ(Script("sort:SORTBY('LastName', SortDirection_Descending)"), "");
  EXPECT_EQ(sort_.m_Field, u"LastName");
  EXPECT_EQ(sort_.m_Direction, Lumvik::database::Descending);
}

TEST_F(QueryScriptTest, JoinSharesTheOtherConditionAndRefusesToJoinAConditionIntoItself) {
  ASSERT_EQ(Script("a:Join(BooleanOperator_Or, b)\n"
                   "a:Join(BooleanOperator_And, nil)"),
            "");
  EXPECT_EQ(a_->log, "join 1 fake;");
  EXPECT_EQ(b_.use_count(), 2) << "a holds b in shared ownership";
  swigtest::ExpectErrors(L, {{"a:Join(BooleanOperator_And, a)", "A condition cannot be joined into itself"},
                             {"b:Join(BooleanOperator_And, a)", "A condition cannot be joined into itself"},
                             {"a:Join(BooleanOperator_And, plain)", "Join needs a condition that can be shared"},
                             {"a:Join(BooleanOperator_And, sort)", "Invalid argument 3"}});
  EXPECT_EQ(a_->log, "join 1 fake;");
  EXPECT_EQ(b_->log, "");
  // The native join refuses the same cycle.
  EXPECT_THROW(b_->Join(Lumvik::database::And, a_), Lumvik::Exception);
}

}  // namespace
