// Page scripts reading the call history through "call_log_database_svc":
// selecting with a filter and a cap, the records' faces, the result's vector
// face with its index errors, deletion, and a list of recent calls with the
// names of their contacts, read from the contact objects when
// "contacts_database_svc" is loaded too, and records and contacts that a
// script keeps while their results change or go.
#include <gtest/gtest.h>

#include <string>

#include "app/launch/script_modules.h"
#include "foundation/binding/binding.h"
#include "platform/edb/test_control.h"
#include "platform/lua/state.h"
#include "services/contacts/poom_contact.h"
#include "swig/call_log_database/call_log_database_module.h"
#include "swig/contacts_database/contacts_database_module.h"
#include "swig/core/core_module.h"
#include "tests/support/call_log_fixture.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/time_zone.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::RunLua;

// Checks how Lua page scripts see the call log: the tests run script text that leaves its findings
// in globals, and C++ then compares those globals as text. The fixture stores one contact and
// three calls, opens the bindings and leaves the database object in the global db for later
// scripts. The expected values rest on that data and on results listing the newest call first:
// outgoing at 120, missed at 60, incoming at 0. The two 425 calls match Ann, while 555-0199
// matches nobody. A derived parameterised fixture reuses this setup for objects that outlive their
// result.
class CallLogModuleTest : public CallLogFixture {
 protected:
  // The order matters: the calls are stored before a script can select them, and the module is
  // preloaded before the script requires it. RunLua hands a script error back as text, so a failed
  // require stops the test here instead of letting it go on without db.
  void SetUp() override {
    CallLogFixture::SetUp();
    AddContact(u"Ann", u"+1 (425) 555-0101");
    calls_.Add(Calls::Incoming(u"555-0199", 0, 45));
    calls_.Add(Calls::Missed(u"425-555-0101", 60));
    calls_.Add(Calls::Outgoing(u"425 555 0101", 120, 30));
    L = CreateLuaState();
    // lua_call is unprotected, so an error raised while opening the bindings would reach Lua's
    // panic handler and end the process, not just fail one test. It takes no arguments and keeps
    // no results, which leaves the stack as it was.
    lua_pushcfunction(L, Lumvik::Bindings::Open);
    lua_call(L, 0, 0);
    // Only the call log module is offered here. A test whose script reads contact objects has to
    // preload "contacts_database_svc" itself before requiring it.
    Lumvik::PreloadScriptModule(L, "call_log_database_svc", Lumvik::Bindings::kCallLogDatabaseModule.open);
    ASSERT_EQ(RunLua(L, "require 'call_log_database_svc'\ndb = CallLogDatabase()"), "");
  }
  void TearDown() override {
    // Closing the state finalises whatever scripts still hold, such as db and kept records, so it
    // comes before the base fixture's own teardown.
    CloseLuaState(L);
    CallLogFixture::TearDown();
  }
  lua_State* L = nullptr;
};

// With three calls stored, the uncapped query gives 3 and a cap of 2 gives 2. The cap is set once
// through the method and once through the attribute, and both read back what was written. A cap of
// 0 does not mean "no records": the missed-call query that follows it still finds its one call.
TEST_F(CallLogModuleTest, SelectsWithAFilterAndACap) {
  ASSERT_EQ(RunLua(L,
                   "all = db:Select(nil, nil):GetCount()\n"
                   "db:SetLastNumberOfCalls(10)\n"
                   "capped = db:GetLastNumberOfCalls()\n"
                   "db.LastNumberOfCalls = 2\n"
                   "attribute = db.LastNumberOfCalls\n"
                   "firstTwo = db:Select(nil, nil):size()\n"
                   "db.LastNumberOfCalls = 0\n"
                   "local missed = CallLogWhereCondition()\n"
                   "missed:SetCondition('filter', Operator_Equals, CallLogWhereCondition_Missed)\n"
                   "local result = db:Select(missed, nil)\n"
                   "missedCount = result:GetCount()\n"
                   "missedKind = result:GetItem(0):IOMMissedCall()\n"
                   "constants = CallLogWhereCondition_All .. CallLogWhereCondition_Incoming .. "
                   "CallLogWhereCondition_Outgoing\n"
                   "kind = swig_type(result)"),
            "");
  // Globals are compared in their text form, so booleans read "true" and numbers lose their type.
  // "023" is three constants joined: All is 0, Incoming is 2 and Outgoing is 3.
  ExpectGlobals(L, {{"all", "3"},
                    {"capped", "10"},
                    {"attribute", "2"},
                    {"firstTwo", "2"},
                    {"missedCount", "1"},
                    {"missedKind", "true"},
                    {"constants", "023"},
                    {"kind", "Lumvik::SimplePtrQueryResult<Lumvik::database::CallLogContact > *"}});
}

TEST_F(CallLogModuleTest, RecordsShowTheirCallAndContact) {
  // The zone has to be in force before the script reads a start time. In the POSIX notation the
  // sign is reversed, so "XST-2" lies two hours ahead of UTC.
  const TimeZone zone("XST-2");
  // Item 0 is the newest call, the outgoing one, and item 2 the oldest, from a number without a
  // contact. The global named hour holds the start minute: the call began at 120 seconds, which
  // gives 2, and a shift by whole hours leaves the minute alone.
  ASSERT_EQ(
      RunLua(L,
             "local result = db:Select(nil, nil)\n"
             "local outgoing, stranger = result:GetItem(0), result:GetItem(2)\n"
             "number = outgoing:GetNumber():GetValue()\n"
             "flags = tostring(outgoing:IOMOutgoingCall()) .. tostring(outgoing:GetOutgoing()) .. "
             "tostring(outgoing:GetConnected()) .. tostring(outgoing:GetEnded()) .. tostring(outgoing:GetRoaming())\n"
             "hour = outgoing:GetStartTime():GetMinute()\n"
             "noName = outgoing:GetName():HasValue()\n"
             "matched = outgoing:GetPoomContact():HasValue()\n"
             "strangerMatched = stranger:GetPoomContact():HasValue()\n"
             "strangerValue = stranger:GetPoomContact():GetValue()\n"
             "contact = outgoing:GetPoomContact():GetValue()"),
      "");
  // The flags read in order outgoing, outgoing, connected, ended and roaming, so only the last is
  // false. An empty contact holder answers GetValue with nil and raises no error, so a script may
  // ask for the value without testing HasValue first.
  ExpectGlobals(L, {{"number", "425 555 0101"},
                    {"flags", "truetruetruetruefalse"},
                    {"hour", "2"},
                    {"noName", "false"},
                    {"matched", "true"},
                    {"strangerMatched", "false"},
                    {"strangerValue", "nil"}});
  // The contact crosses as "contacts_database_svc"'s class; its name is read natively here.
  lua_getglobal(L, "contact");
  auto* contact = swigrt::ReadPointer<Lumvik::services::contacts::PoomContact>(L, -1);
  // The pointer stays usable after the pop because the global "contact" still refers to the
  // object. The pop only restores the stack.
  lua_pop(L, 1);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->GetFirstName().value, BString(u"Ann"));
}

// Two selects give separate results, so clearing other leaves result with its three records. other
// then grows to incoming, outgoing, and its first entry is replaced by the missed call. After
// result is dropped and collected, those entries and first must still read their numbers, which
// shows that a record does not depend on the result it was taken from.
TEST_F(CallLogModuleTest, TheResultsVectorChecksItsIndexes) {
  ASSERT_EQ(RunLua(L,
                   "result = db:Select(nil, nil)\n"
                   "other = db:Select(nil, nil)\n"
                   "other:clear()\n"
                   "emptied = tostring(other:empty()) .. other:GetCount()\n"
                   "other:push_back(result:back())\n"
                   "other:AddItem(result:front())\n"
                   "other:__setitem(0, result:__getitem(1))\n"
                   "local first = result:__getitem(0)\n"
                   "result = nil\n"
                   "collectgarbage(); collectgarbage()\n"
                   "kept = first:GetNumber():GetValue() .. ',' .. other:__getitem(0):GetNumber():GetValue() .. ',' .. "
                   "other:back():GetNumber():GetValue()\n"
                   "other:push_back(nil)\n"
                   "other:AddItem(nil)\n"
                   "nilEntry = tostring(other:back()) .. ',' .. tostring(other:GetItem(2)) .. ',' .. "
                   "tostring(other:__getitem(3)) .. ',' .. other:GetCount() .. ',' .. other:size()\n"
                   "other:__setitem(0, nil)\n"
                   "nilEntry = nilEntry .. ',' .. tostring(other:front())\n"
                   "other:pop_back()\n"
                   "other:pop_back()\n"
                   "other:pop_back()\n"
                   "size = other:size()\n"
                   "big = other:max_size() > 2^31"),
            "");
  // Two nil entries bring other from 2 to 4, and they count like records: GetCount and size both
  // say 4, and reading them gives nil, not an error. Three pop_back calls then leave 1.
  ExpectGlobals(L, {{"emptied", "true0"},
                    {"kept", "425 555 0101,425-555-0101,425 555 0101"},
                    {"nilEntry", "nil,nil,nil,4,4,nil"},
                    {"size", "1"},
                    {"big", "true"}});
  // Valid indexes run from 0 to size minus 1, so with three records both 3 and -1 are refused, for
  // reading and for writing, even when the value written is nil. Arguments are counted with the
  // object itself as number 1: a wrong value after a colon call is argument 2, while calling
  // db.Select with a dot and a record in place of db makes it argument 1.
  ExpectErrors(
      L, {{"local r = db:Select(nil, nil); r:__getitem(r:size())", "SWIG_IndexError:in vector::__getitem__()"},
          {"local r = db:Select(nil, nil); r:__getitem(-1)", "SWIG_IndexError:in vector::__getitem__()"},
          {"local r = db:Select(nil, nil); r:__setitem(3, r:front())", "SWIG_IndexError:in vector::__setitem__()"},
          {"local r = db:Select(nil, nil); r:clear(); r:front()", "SWIG_IndexError:in vector::front()"},
          {"local r = db:Select(nil, nil); r:__setitem(r:size(), nil)", "SWIG_IndexError:in vector::__setitem__()"},
          {"local r = db:Select(nil, nil); r:__setitem(-1, nil)", "SWIG_IndexError:in vector::__setitem__()"},
          {"local r = db:Select(nil, nil); r:push_back(db)", "Invalid argument 2"},
          {"local r = db:Select(nil, nil); r:AddItem(db)", "Invalid argument 2"},
          {"local r = db:Select(nil, nil); db.Select(r:GetItem(0), nil, nil)", "Invalid argument 1"},
          {"local r = db:Select(nil, nil); db.DeleteAll(r:GetItem(0))", "Invalid argument 1"},
          {"db:Select(db, nil)", "Invalid argument 2"},
          {"db:Select(nil, nil).QueryOutDated = 1", "This variable is immutable"}});
}

TEST_F(CallLogModuleTest, ConditionErrorsAndDeletionReachScripts) {
  ExpectErrors(L, {{"CallLogWhereCondition():SetCondition('Filter', Operator_GT, 1)", "Unexpected Operator"},
                   {"CallLogWhereCondition():SetCondition('Kind', Operator_Equals, 1)",
                    "Unexpected FieldName for CallLog Queries"}});
  // Insert and Update each answer 5, joined to "55". Deleting item 1 gives 0 and deleting it again
  // gives 6. The second GetItem(1) therefore still yields the deleted record: had the result
  // closed the gap, the incoming call would have moved to index 1 and been deleted with 0. A new
  // select shows the 2 calls left.
  ASSERT_EQ(RunLua(L,
                   "local result = db:Select(nil, nil)\n"
                   "refused = db:Insert(result:GetItem(0)) .. db:Update(result:GetItem(0))\n"
                   "deleted = db:Delete(result:GetItem(1))\n"
                   "again = db:Delete(result:GetItem(1))\n"
                   "left = db:Select(nil, nil):GetCount()\n"
                   "db:DeleteAll()\n"
                   "none = db:Select(nil, nil):GetCount()"),
            "");
  ExpectGlobals(L, {{"refused", "55"}, {"deleted", "0"}, {"again", "6"}, {"left", "2"}, {"none", "0"}});
}

TEST_F(CallLogModuleTest, RecentCallsListWithContactNames) {
  // What a page does: the latest calls with the contact's name, else the number.
  ASSERT_EQ(RunLua(L,
                   "db.LastNumberOfCalls = 3\n"
                   "local result = db:Select(nil, nil)\n"
                   "local lines = {}\n"
                   "for i = 0, result:GetCount() - 1 do\n"
                   "  local call = result:GetItem(i)\n"
                   "  local contact = call:GetPoomContact()\n"
                   "  lines[#lines + 1] = contact:HasValue() and 'contact' or call:GetNumber():GetValue()\n"
                   "end\n"
                   "list = table.concat(lines, ';')"),
            "");
  // The missed and outgoing numbers are written differently from each other and from the contact's
  // "+1 (425) 555-0101", yet both match it. Only 555-0199 falls back to its number.
  ExpectGlobals(L, {{"list", "contact;contact;555-0199"}});
}

TEST_F(CallLogModuleTest, RecentCallsShowTheirContactsOwnNames) {
  // The setup has already required the call log module, so this also shows that the contacts
  // module may be loaded second and still give its methods to contacts reached through a call.
  Lumvik::PreloadScriptModule(L, "contacts_database_svc", Lumvik::Bindings::kContactsDatabaseModule.open);
  ASSERT_EQ(RunLua(L,
                   "require 'contacts_database_svc'\n"
                   "local result = db:Select(nil, nil)\n"
                   "local lines = {}\n"
                   "for i = 0, result:GetCount() - 1 do\n"
                   "  local call = result:GetItem(i)\n"
                   "  local matched = call:GetPoomContact()\n"
                   "  if matched:HasValue() then\n"
                   "    local contact = matched:GetValue()\n"
                   "    lines[#lines + 1] = contact:GetFirstName():GetValue() .. ' ' .. "
                   "contact.MobileTelephoneNumber:GetValue()\n"
                   "  else\n"
                   "    lines[#lines + 1] = call:GetNumber():GetValue()\n"
                   "  end\n"
                   "end\n"
                   "list = table.concat(lines, ';')\n"
                   "local kept = result:GetItem(0):GetPoomContact():GetValue()\n"
                   "result = nil\n"
                   "collectgarbage()\n"
                   "keptName = kept.FirstName:GetValue()  -- the contact outlives the result it came from\n"
                   "kind = swig_type(kept)"),
            "");
  ExpectGlobals(L, {{"list", "Ann +1 (425) 555-0101;Ann +1 (425) 555-0101;555-0199"},
                    {"keptName", "Ann"},
                    {"kind", "PoomContact *"}});
}

// A kept record (or its matched contact) reads its values whatever the
// script does to the result it came from; one deleted from the log can no
// longer be deleted (6: Unknown).
class CallLogKeptObjectTest : public CallLogModuleTest,
                              public ::testing::WithParamInterface<swigtest::NamedKeptCase> {};

// Each case runs on a new fixture, so one that empties the log does not disturb the next. The
// contacts module is loaded for all of them because some cases read the matched contact's fields
// from script.
TEST_P(CallLogKeptObjectTest, ReadsItsLastValues) {
  Lumvik::PreloadScriptModule(L, "contacts_database_svc", Lumvik::Bindings::kContactsDatabaseModule.open);
  ASSERT_EQ(RunLua(L, "require 'contacts_database_svc'"), "");
  swigtest::ExpectKept(L, GetParam().kept);
}

// Each case lists the script that keeps the object, the change made to its source, the expression
// read afterwards and the expected text. An empty change leaves only the collection to survive. In
// AcrossSetItem, slot 0 is overwritten with the incoming call, but kept still reads the outgoing
// number, so replacing an entry does not alter the record it held. After a deletion the number
// stays readable and deleting again gives 6, whether the record went alone or through DeleteAll.
INSTANTIATE_TEST_SUITE_P(
    Records, CallLogKeptObjectTest,
    ::testing::Values(
        swigtest::NamedKeptCase{"AcrossClear",
                                {"result = db:Select(nil, nil); kept = result:GetItem(0)", "result:clear()",
                                 "kept:GetNumber():GetValue()", "425 555 0101"}},
        swigtest::NamedKeptCase{"AcrossPopBack",
                                {"result = db:Select(nil, nil); kept = result:back()", "result:pop_back()",
                                 "kept:GetNumber():GetValue()", "555-0199"}},
        swigtest::NamedKeptCase{
            "AcrossSetItem",
            {"result = db:Select(nil, nil); kept = result:__getitem(0)", "result:__setitem(0, result:__getitem(2))",
             "kept:GetNumber():GetValue()", "425 555 0101"}},
        swigtest::NamedKeptCase{
            "AfterItsResultIsCollected",
            {"kept = db:Select(nil, nil):GetItem(1)", "", "kept:GetNumber():GetValue()", "425-555-0101"}},
        swigtest::NamedKeptCase{"AfterADeletion",
                                {"kept = db:Select(nil, nil):GetItem(1)", "db:Delete(kept)",
                                 "kept:GetNumber():GetValue() .. ',' .. db:Delete(kept)", "425-555-0101,6"}},
        swigtest::NamedKeptCase{"AfterDeleteAll",
                                {"kept = db:Select(nil, nil):GetItem(2)", "db:DeleteAll()",
                                 "kept:GetNumber():GetValue() .. ',' .. db:Delete(kept)", "555-0199,6"}},
        swigtest::NamedKeptCase{"MatchedContactAfterItsRecordIsCollected",
                                {"kept = db:Select(nil, nil):GetItem(0):GetPoomContact():GetValue()", "",
                                 "kept.FirstName:GetValue()", "Ann"}},
        swigtest::NamedKeptCase{"ContactHolderAfterItsRecordIsCleared",
                                {"result = db:Select(nil, nil); kept = result:GetItem(0):GetPoomContact()",
                                 "result:clear(); result = nil", "kept:GetValue().FirstName:GetValue()", "Ann"}}),
    swigtest::KeptCaseName);

}  // namespace
