// What the core module puts into a movie's globals: every global function,
// constructor and constant it is known for (constants in their order), no
// other name, and the type records its signatures name.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/binding/binding.h"
#include "swig/core/core_module.h"
#include "tests/swig/core/core_module_fixture.h"

namespace {

// Both global tests below read these tables: the first compares them as a set with what Open adds
// to a bare state, the second asks from a script whether each name here is a function. A function
// added to the module or taken out of it needs the same change here, or the first test reports its
// name as unexpected or missing. The order within this list does not matter, because the names end
// up in a std::set.
const std::vector<std::string> kFunctions = {"NumberUtilities_GetDigit",
                                             "Time_GetMinutesBetweenTheseTwoTimes",
                                             "Time_GetNow",
                                             "Shell_NavigateTo",
                                             "Shell_ComposeMessage",
                                             "Shell_PickPicture",
                                             "Shell_HaveDRMRightsToFile",
                                             "Shell_GetOnNavigateTo",
                                             "Navigation_SerializeToURLParameter",
                                             "Navigation_DeserializeFromURLParameter",
                                             "Application_Instance",
                                             "XmlDocument_Create",
                                             "XmlDocument_ToLuaTable",
                                             "PhoneMakeCall"};

// To Lua a constructor is just another global function, so the script test demands the type
// 'function' for these names as well. Names are compared with their case: "Time" and "timer" are
// two separate entries.
const std::vector<std::string> kConstructors = {"Softkey",
                                                "Time",
                                                "timer",
                                                "HttpFileDownloader",
                                                "SimpleCollectionXmlNode",
                                                "LibraryGeneratorDialogItem",
                                                "LibraryGeneratorXmlNode"};

// Besides: the grouped-list generators of dialog items, and the engine's
// location classes, whose type records the module shares (a state without the
// engine's bindings still gets their constructors).
const std::vector<std::string> kGroupedListAndEngineConstructors = {
    "SequentialLibraryGeneratorDialogItem", "LUASequentialGeneratorDialogItem", "Vector3F", "URL", "WebURL"};

// Scripts see no enumeration as such, only flat number globals whose name joins the enumeration,
// an underscore and the value. {"Operator", {{"LT", 3}}} stands for a global Operator_LT that
// equals 3.
struct EnumerationValues {
  // The prefix without its underscore, which ConstantNames and the script test add when they build
  // the global's name.
  const char* enumeration;
  // Name and number of each value, in the order the module defines them. The first test compares
  // the names as a sequence, so moving a pair breaks it; the numbers are compared only by the
  // script test.
  std::vector<std::pair<const char*, int>> values;
};

// The order of the enumerations counts as much as that of their values, since the whole table is
// flattened into one sequence. The numbers are written out because they can't be taken from the
// position: ShellLocation starts with Clock at 1, and NavigatorMode holds 1, 2 and 4. Value names
// may repeat, as Success and Default do, because the prefix keeps the globals apart.
const std::vector<EnumerationValues> kConstants = {
    {"Operator", {{"Equals", 0}, {"DoesNotEqual", 1}, {"Like", 2}, {"LT", 3}, {"GT", 4}, {"LTE", 5}, {"GTE", 6}}},
    {"BooleanOperator", {{"And", 0}, {"Or", 1}}},
    {"SortDirection", {{"Ascending", 0}, {"Descending", 1}}},
    {"DatabaseOperationResult",
     {{"Success", 0},
      {"DoesNotExist", 1},
      {"DuplicateEntry", 2},
      {"NoPrimaryKey", 3},
      {"BadField", 4},
      {"InvalidOperation", 5},
      {"Unknown", 6}}},
    {"TimeFormatOptions", {{"Default", 0}, {"ExcludeTimeMarker", 1}}},
    {"DateFormatOptions",
     {{"Default", 0}, {"UseShortDate", 1}, {"UseLongDate", 2}, {"UseDayOfWeek", 3}, {"UseYearMonth", 4}}},
    {"ShellLocation",
     {{"Clock", 1},
      {"Alarm", 2},
      {"CalendarAgendaView", 3},
      {"CalendarDayView", 4},
      {"CalendarWeekView", 5},
      {"CalendarMonthView", 6},
      {"CalendarYearView", 7},
      {"VoiceMail", 8},
      {"Email", 9},
      {"EmailCreateMessage", 10},
      {"EmailAddAccount", 11},
      {"EmailNewMessage", 12},
      {"EmailReadMessage", 13},
      {"Messaging", 14},
      {"MessagingComposeSMS", 15},
      {"MessagingReadMessage", 16},
      {"MissedCallLog", 17},
      {"WiFi", 18},
      {"Dialer", 19},
      {"PhoneSettings", 20},
      {"Bluetooth", 21},
      {"Sound", 22},
      {"Settings", 23},
      {"NewContact", 24},
      {"ContactList", 25},
      {"Opera", 26},
      {"Album", 27},
      {"Camera", 28},
      {"SIMManager", 29},
      {"Sonvek", 30},
      {"MuteExe", 31}}},
    {"NavigateDirection",
     {{"None", 0}, {"Refresh", 1}, {"Left", 2}, {"Right", 3}, {"Front", 4}, {"Back", 5}, {"Arbitrary", 6}}},
    {"DialogType", {{"Custom", 0}, {"Simple", 1}}},
    {"DialogExitType", {{"OK", 0}, {"Cancel", 1}, {"Other", 2}}},
    {"WheelDirection", {{"Clockwise", 0}, {"CounterClockwise", 1}}},
    {"NavigatorMode", {{"VerticalSwipe", 1}, {"HorizontalSwipe", 2}, {"Wheel", 4}}},
    {"InputPanel", {{"Keyboard", 0}}},
    {"ScreenOrientation", {{"Portrait", 0}, {"Landscape", 1}}},
    {"FileDownloadStatus", {{"Success", 0}, {"Failed", 1}, {"NotModified", 2}}},
    {"Lifetime", {{"Application", 0}, {"Permanent", 1}}},
};

// Readable names; the four engine types without one by their mangled names.
const std::vector<std::string> kTypes = {"IBinarySerializable *",
                                         "ICollectionNotify *",
                                         "ICollection<Lumvik::DialogItem > *",
                                         "ICollection<calvane::XmlNode > *",
                                         "LuaFunction *",
                                         "Lumvik::Application *",
                                         "Lumvik::Dialog *",
                                         "Lumvik::DialogExitType *",
                                         "Lumvik::DialogItem *",
                                         "Lumvik::DialogItemCollection *",
                                         "Lumvik::DialogManager *",
                                         "Lumvik::DialogRequest *",
                                         "Lumvik::DialogResult *",
                                         "Lumvik::DialogType *",
                                         "Lumvik::InputPanel *",
                                         "Lumvik::Log::IScopedLog *",
                                         "Lumvik::NavigateDirection *",
                                         "Lumvik::Navigation *",
                                         "Lumvik::Page *",
                                         "Lumvik::PageGroup *",
                                         "Lumvik::Request *",
                                         "Lumvik::ScreenOrientation *",
                                         "Lumvik::Services::DateFormatOptions *",
                                         "Lumvik::Services::HTTP::FileDownloadStatus *",
                                         "Lumvik::Services::HTTP::HttpFileDownloader *",
                                         "Lumvik::Services::Lifetime *",
                                         "Lumvik::Services::Navigator::Navigator *",
                                         "Lumvik::Services::Navigator::NavigatorMode *",
                                         "Lumvik::Services::Navigator::WheelDirection *",
                                         "Lumvik::Services::Navigator::WheelEvent *",
                                         "Lumvik::Services::NumberUtilities *",
                                         "Lumvik::Services::Shell *",
                                         "Lumvik::Services::ShellLocation *",
                                         "Lumvik::Services::Store *",
                                         "Lumvik::Services::Time *",
                                         "Lumvik::Services::TimeFormatOptions *",
                                         "Lumvik::Services::Vintrel::Vintrel *",
                                         "Lumvik::SimpleCollection<calvane::XmlNode > *",
                                         "Lumvik::SimplePtrCollection<Lumvik::DialogItem > *",
                                         "Lumvik::Softkey *",
                                         "Lumvik::database::BooleanOperator *",
                                         "Lumvik::database::DatabaseOperationResult *",
                                         "Lumvik::database::ISortBy *",
                                         "Lumvik::database::IWhereCondition *",
                                         "Lumvik::database::Operator *",
                                         "Lumvik::database::SortDirection *",
                                         "URL *",
                                         "__int64 *",
                                         "boost::gregorian::date *",
                                         "boost::shared_ptr<Lumvik::database::IWhereCondition > *",
                                         "calvane::ILUAMapIterator<int,Lumvik::Page > *|ILUAMapIteratorIntPage *",
                                         "calvane::URL *",
                                         "calvane::WebURL *",
                                         "calvane::XmlDocument *",
                                         "calvane::XmlNode *",
                                         "calvane::detail::ILuaEvent *",
                                         "calvane::optional<Lumvik::string > *",
                                         "calvane::optional<bool > *",
                                         "calvane::timer *",
                                         "molvo::Asset *",
                                         "molvo::Component *",
                                         "molvo::Group *",
                                         "molvo::IGenerator *",
                                         "molvo::IItemGenerator *",
                                         "molvo::ILibraryGenerator *",
                                         "_p_molvo__IListItem",
                                         "_p_molvo__ISequentialItemGenerator",
                                         "molvo::ItemGeneratorBase<Lumvik::DialogItem > *",
                                         "molvo::ItemGeneratorBase<calvane::XmlNode > *",
                                         "molvo::LibraryGenerator<Lumvik::DialogItem > *",
                                         "molvo::LibraryGenerator<calvane::XmlNode > *",
                                         "molvo::Movie *",
                                         "_p_molvo__Node",
                                         "_p_molvo__SceneGraphObject",
                                         "out_param<bool > *",
                                         "unsigned __int64 *|Lumvik::Services::HTTP::RequestID *"};

// Flattens kConstants row by row, so the result starts with Operator_Equals, Operator_DoesNotEqual
// and ends with Lifetime_Permanent. The vector keeps the table's order, which a set would lose.
std::vector<std::string> ConstantNames() {
  std::vector<std::string> names;
  for (const EnumerationValues& enumeration : kConstants) {
    for (const auto& [value, number] : enumeration.values)
      names.push_back(std::string(enumeration.enumeration) + "_" + value);
  }
  return names;
}

// Collects the string keys of the state's global table and leaves the Lua stack as it found it, so
// it can be called before and after Open on the same state.
std::set<std::string> GlobalNames(lua_State* L) {
  std::set<std::string> names;
  // A nil key asks lua_next for the first entry; without it the call would take whatever lies on
  // top of the stack as the key to go on from.
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // Drops the value but leaves the key on top, because the next lua_next needs it to find its
    // place in the table.
    lua_pop(L, 1);
    // The type is checked before lua_tostring, which turns a number key into a string in place and
    // would then confuse lua_next. Keys that are not strings are skipped.
    if (lua_type(L, -1) == LUA_TSTRING) names.insert(lua_tostring(L, -1));
  }
  // When lua_next returns 0 it has popped the last key and pushed nothing, so there is nothing
  // left to pop here.
  return names;
}

TEST(CoreModuleOpen, AddsExactlyItsGlobalsAndConstantsInTheirOrder) {
  // A bare state rather than the movie's: here the engine has registered nothing, so Vector3F, URL
  // and WebURL show up among the names that Open adds.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // Taken after luaL_openlibs and before Open, so that the standard library's names, such as print
  // or table, are not counted as the module's.
  const std::set<std::string> before = GlobalNames(L);
  lua_pushcfunction(L, Lumvik::Bindings::Open);
  lua_call(L, 0, 0);
  std::set<std::string> added;
  for (const std::string& name : GlobalNames(L)) {
    if (!before.count(name)) added.insert(name);
  }
  // Three helpers for handling wrapped objects come with the module's own names. The scripts in
  // these tests use swig_type to read an object's type name and swig_equals to compare two
  // objects.
  std::set<std::string> expected = {"swig_type", "swig_equals", "swig_disown"};
  // The loop runs over pointers to the three lists, so no vector is copied.
  for (const auto* names : {&kFunctions, &kConstructors, &kGroupedListAndEngineConstructors})
    expected.insert(names->begin(), names->end());
  const std::vector<std::string> constants = ConstantNames();
  // Guards the table itself: a row lost or doubled here would otherwise look like a fault of the
  // module. The sixteen enumerations add up to 81, 31 of them from ShellLocation.
  ASSERT_EQ(constants.size(), 81u);
  expected.insert(constants.begin(), constants.end());
  std::vector<std::string> unexpected, missing;
  // set_difference needs sorted input, which a std::set gives by its iteration order. Taking the
  // difference both ways makes a failure print just the names that are wrong, not two long sets.
  std::ranges::set_difference(added, expected, std::back_inserter(unexpected));
  std::ranges::set_difference(expected, added, std::back_inserter(missing));
  EXPECT_EQ(unexpected, std::vector<std::string>());
  EXPECT_EQ(missing, std::vector<std::string>());

  std::vector<std::string> inOrder;
  // A Lua table keeps no order, so the order of the constants is read from the module's definition
  // instead of from the state.
  for (const swigrt::Constant& constant : Lumvik::Bindings::CoreModuleDefinition().constants)
    inOrder.push_back(constant.name);
  EXPECT_EQ(inOrder, constants);
  lua_close(L);
}

// Works on the definition alone and needs no Lua state. The check goes one way: each name in
// kTypes must have a record, while a record that kTypes does not list is let through.
TEST(CoreModuleOpen, NamesEveryTypeItsSignaturesUse) {
  std::set<std::string> names;
  for (const swig_type_info* type : Lumvik::Bindings::CoreModuleDefinition().types) {
    // Both spellings go into one set, so an entry of kTypes may use either: "Lumvik::Page *" is
    // found by str, "_p_molvo__Node" by name. A str that joins several spellings with '|' is
    // stored whole, so its entry must list them all in the same order.
    names.insert(type->str);
    names.insert(type->name);
  }
  ASSERT_EQ(kTypes.size(), 76u);
  // EXPECT instead of ASSERT lets the loop run on, so one run reports all the missing types.
  for (const std::string& type : kTypes) EXPECT_TRUE(names.count(type)) << type;
}

// Adds nothing to the fixture; it only gives the test a suite name of its own.
class CoreGlobalsTest : public CoreModuleTest {};

// Builds one Lua script out of the tables and runs it in a movie's state. This checks what the
// first test can't: that the names are reachable from a script, with the right type and number.
TEST_F(CoreGlobalsTest, MovieScriptSeesFunctionsConstructorsAndConstantValues) {
  // The script gathers failures in the global `missing` instead of stopping at the first one.
  // `need` goes through _G[name], so an absent global gives the type 'nil' and is noted like one
  // of a wrong type.
  std::string check =
      "missing = ''\nlocal function need(name, kind) if type(_G[name]) ~= kind then missing = missing .. name .. ' ' "
      "end end\n";
  // kGroupedListAndEngineConstructors is left out here; the first test covers those names.
  for (const auto* names : {&kFunctions, &kConstructors}) {
    for (const std::string& name : *names) check += "need('" + name + "', 'function')\n";
  }
  for (const EnumerationValues& enumeration : kConstants) {
    for (const auto& [value, number] : enumeration.values) {
      // For the pair LT and 3 this writes: if Operator_LT ~= 3 then missing = missing ..
      // 'Operator_LT ' end. An undefined constant is nil, which also differs from 3, so it needs
      // no check of its own.
      check += "if " + std::string(enumeration.enumeration) + "_" + value + " ~= " + std::to_string(number) +
               " then missing = missing .. '" + enumeration.enumeration + "_" + value + " ' end\n";
    }
  }
  // Names that must stay undefined: ShellLocation has no value Custom, and the classes Application
  // and Navigation have no global of their own, although Application_Instance exists.
  check +=
      "if ShellLocation_Custom ~= nil or Application ~= nil or Navigation ~= nil then missing = missing .. 'extra' end";
  // Script returns the error text, empty on success. A script that fails to compile or run would
  // leave `missing` incomplete, so the test stops here in that case.
  ASSERT_EQ(Script(check), "");
  EXPECT_EQ(Value("missing"), "");
}

}  // namespace
