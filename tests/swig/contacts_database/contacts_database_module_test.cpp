// Page scripts using "contacts_database_svc" on a test movie of the engine
// stand-in: looking contacts up, the property family, property collections,
// deleting, favourites shown through the generator, the store's change
// events, and contacts and properties a script keeps while their sources
// change or go.
#include <gtest/gtest.h>

#include <string>

#include "foundation/binding/binding.h"
#include "foundation/binding/script_module.h"
#include "molvo/list.h"
#include "platform/pim/test_control.h"
#include "services/contacts/contact_field_table.h"
#include "services/contacts/poom_database.h"
#include "swig/contacts_database/contacts_database_module.h"
#include "swig/core/core_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/script_list.h"
#include "tests/support/shell_fixture.h"

namespace {

using namespace Lumvik::services::contacts;
using swigtest::ExpectGlobals;
using swigtest::RunLua;

// Checks the contacts module from Lua scripts that run in a movie's own state, against a test
// store that C++ can also change directly. Tests add contacts natively, pass an id to the script
// as a global, and compare the globals the script leaves behind. Changes made in the store are
// posted, so the UI thread's queue has to run before a script sees the event. Script objects, then
// the movie, then the contact database must go in that order at the end. A derived parameterised
// fixture covers contacts and properties kept past a change or a collection.
class ContactsModuleTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    pim::testing::TestControl::Reopen();
    // The state belongs to the movie, so it is borrowed here and not closed by this class. L must
    // not be used once the movie is released.
    L = movie_->GetLuaState();
    ASSERT_TRUE(L);
    lua_pushcfunction(L, Lumvik::Bindings::Open);
    lua_call(L, 0, 0);
    Lumvik::PreloadScriptModule(L, "contacts_database_svc", Lumvik::Bindings::OpenContactsDatabase);
    ASSERT_EQ(RunLua(L, "require 'contacts_database_svc'\ndb = ContactDatabase_Instance()"), "");
  }
  // The order is what matters. The script's db reference is dropped and collected while the state
  // still runs, releasing the movie ends the remaining script objects, and only then is the
  // database destroyed. Results that outlived the database would be released against an object
  // that is gone. The store is reopened last, after nothing here uses it.
  void TearDown() override {
    ASSERT_EQ(RunLua(L, "db = nil; collectgarbage(); collectgarbage()"), "");
    movie_ = {};  // the script's contacts and results go with its state
    DestroyContactDatabaseForTesting();
    pim::testing::TestControl::Reopen();
    ShellTest::TearDown();
  }

  // Stores a contact natively and returns its id. The database instance must exist first, because
  // the property ids of named fields such as QorFavorite are looked up right after. The texts are
  // taken by value so they can be moved into the property list. The favourite flag is written only
  // when true: an ordinary contact has no such property at all, and scripts read that as false.
  pim::Oid Add(std::vector<std::pair<ContactPropertyID, std::u16string>> texts, bool favourite = false) {
    PoomDatabase::Instance();  // creates the named properties
    std::vector<pim::PropValue> values;
    for (auto& [id, text] : texts) values.push_back({GetContactField(id).propertyId, false, std::move(text)});
    if (favourite) values.push_back({GetContactField(QorFavorite).propertyId, false, true});
    return control_.AddContact(std::move(values));
  }
  // The id is passed as text, so scripts can join it to other strings and no digit depends on how
  // Lua formats numbers.
  void SetGlobal(const char* name, pim::Oid oid) {
    lua_pushstring(L, std::to_string(oid).c_str());
    lua_setglobal(L, name);
  }

  lua_State* L = nullptr;
  // Edits the store without going through the script or its db object, which is how the tests
  // produce changes a script did not make itself.
  pim::testing::TestControl control_;
};

// GetContactByID reads the digits a text starts with: the id followed by "abc" finds Ann, while
// "abc" followed by the id gives nil.
TEST_F(ContactsModuleTest, FindsContactsByTheNumberATextStartsWith) {
  SetGlobal("oid", Add({{FirstName, u"Ann"}, {BusinessAddressPostalCode, u"8000"}}));
  ASSERT_EQ(RunLua(L,
                   "local c = db:GetContactByID(oid .. 'abc')\n"
                   "found = c.FirstName:GetValue() .. c.ID\n"
                   "letters = tostring(db:GetContactByID('abc' .. oid))\n"
                   "constants = ContactPropertyID_Ringtone .. ',' .. ContactPropertyID_QorFavorite .. ',' ..\n"
                   "  ContactPropertyID_NumProperties .. ',' .. ContactPropertyID_ID"),
            "");
  lua_getglobal(L, "oid");
  // The text is copied into a std::string before the pop, since Lua only promises the pointer
  // while the value is on the stack. The id is known only at run time, so the expected "Ann" plus
  // id is built here.
  const std::string oid = lua_tostring(L, -1);
  lua_pop(L, 1);
  ExpectGlobals(L, {{"letters", "nil"}, {"constants", "23,69,70,0"}});
  EXPECT_EQ(swigtest::Global(L, "found"), "Ann" + oid);
}

TEST_F(ContactsModuleTest, PropertyFamilyKeepsItsNamesAndReadOnlyFields) {
  SetGlobal("oid", Add({{FirstName, u"Ann"}, {BusinessAddressPostalCode, u"8000"}, {SMS, u"+41"}}));
  // One field can go by several names: the attribute BusinessPostalCode and the getter
  // GetBusinessAddressPostalCode both read 8000, hence "80008000". A title that was not stored
  // gives a holder without a value whose GetValue is an empty text, not an error.
  ASSERT_EQ(RunLua(L,
                   "c = db:GetContactByID(oid)\n"
                   "postal = c.BusinessPostalCode:GetValue() .. c:GetBusinessAddressPostalCode():GetValue()\n"
                   "local noTitle = c:GetTitle()\n"
                   "title = tostring(noTitle:HasValue()) .. '[' .. noTitle:GetValue() .. ']'\n"
                   "c.IMAddress1 = 'ann@im'\n"
                   "c:SetEmail1Address('ann@mail')\n"
                   "c.RingTone = 'bell'"),
            "");
  // The address is read through a newly fetched contact, so assigning an attribute reaches the
  // store without a separate save. The same is shown for the favourite flag, false before the
  // assignment and true in a fresh contact after it. The misspelt Anniversay is the name scripts
  // must use.
  ASSERT_EQ(RunLua(L,
                   "written = db:GetContactByID(oid):GetIM1Address():GetValue() .. c.EmailAddress1:GetValue() ..\n"
                   "  c:GetRingTone():GetValue() .. swig_type(c.Anniversay) .. c.SMS:GetValue()\n"
                   "favourite = tostring(c.IsQorFavorite)\n"
                   "c.IsQorFavorite = true\n"
                   "favourite = favourite .. tostring(db:GetContactByID(oid):IsQorFavoriteScript())"),
            "");
  ExpectGlobals(L, {{"postal", "80008000"},
                    {"title", "false[]"},
                    {"written", "ann@imann@mailbellcalvane::optional<boost::gregorian::date > *+41"},
                    {"favourite", "falsetrue"}});
  // SMS can be read but not assigned, and the same goes for DisplayName. Passing a contact where
  // SetProps wants a collection is reported as argument 2, because the contact before the colon is
  // argument 1.
  swigtest::ExpectErrors(L, {{"c.SMS = '1'", "This variable is immutable"},
                             {"c.DisplayName = 'A'", "This variable is immutable"},
                             {"c:SetProps(c)", "Invalid argument 2"}});
}

TEST_F(ContactsModuleTest, PropertyCollectionsReadWriteAndDropEmptyEntries) {
  SetGlobal("oid", Add({{FirstName, u"Jo"}}));
  // Only the first name is stored, so GetProps fills property 2 and leaves 1 and 3 empty.
  // ClearEmptyProperties drops those two, and "12trueJo" reads as one entry left, with id 2, a
  // string, "Jo". The script lets go of its three properties before reading, so the collection has
  // to keep them alive itself. Asking the text for a boolean raises an error, which pcall turns
  // into false.
  ASSERT_EQ(RunLua(L,
                   "c = db:GetContactByID(oid)\n"
                   "local props = ContactPropertyCollection_CreateInstance()\n"
                   "local one, two, three = ContactProperty(1), ContactProperty(2), ContactProperty(3)\n"
                   "fresh = ContactProperty(5):GetPropertyID() .. tostring(ContactProperty(5):HasValue())\n"
                   "props:AddProperty(one); props:AddItem(two); props:AddProperty(three)\n"
                   "one, two, three = nil, nil, nil; collectgarbage()\n"
                   "read = c:GetProps(props)\n"
                   "props:ClearEmptyProperties()\n"
                   "local left = props:GetItem(0)\n"
                   "kept = props:GetCount() .. left:GetPropertyID() .. tostring(left:IsString()) .. left:GetString()\n"
                   "bad, message = pcall(left.GetBool, left)\n"
                   "local null = ContactPropertyCollection_CreateInstance()\n"
                   "null:AddItem(nil)\n"
                   "results = c:SetProps(null) .. c:SetProps(props)"),
            "");
  // "30" is two results joined: SetProps answers 3 for the collection holding a nil entry and 0
  // for the one with the first name.
  ExpectGlobals(L, {{"fresh", "5false"}, {"read", "0"}, {"kept", "12trueJo"}, {"bad", "false"}, {"results", "30"}});
}

TEST_F(ContactsModuleTest, AFlagOfAnotherKindRaisesTheGettersError) {
  // Add also brings up the database, so the flag's named property id exists before it is saved for
  // restoring.
  SetGlobal("oid", Add({{FirstName, u"Jo"}}));
  // The favourite flag read where a text is stored: the error of every getter of the wrong kind.
  const std::uint32_t flagId = GetContactField(QorFavorite).propertyId;
  // From here until the id is put back, reading the favourite flag fetches the first name, a text,
  // and so meets a value of the wrong kind.
  SetNamedPropertyId(QorFavorite, GetContactField(FirstName).propertyId);
  const std::string ran = RunLua(L,
                                 "local c = db:GetContactByID(oid)\n"
                                 "local flagged, flagError = pcall(function() return c.IsQorFavorite end)\n"
                                 "local props = ContactPropertyCollection_CreateInstance()\n"
                                 "props:AddItem(ContactProperty(2))\n"
                                 "c:GetProps(props)\n"
                                 "local text = props:GetItem(0)\n"
                                 "local _, getterError = pcall(text.GetBool, text)\n"
                                 "sameError = tostring(flagged) .. tostring(flagError == getterError)");
  // The field table outlives this test, so the id is restored before the first assertion. A failed
  // ASSERT returns at once and would otherwise leave the flag pointing at the first name for later
  // tests.
  SetNamedPropertyId(QorFavorite, flagId);
  ASSERT_EQ(ran, "");
  ExpectGlobals(L, {{"sameError", "falsetrue"}});
}

// Any whole number makes a property; one without a field (NumProperties, the
// id of "no property") reads nothing and cannot be written, and the contact
// stays writable.
TEST_F(ContactsModuleTest, APropertyOfAnyIdIsMadeButOnlyFieldsAreReadOrWritten) {
  SetGlobal("oid", Add({{FirstName, u"Jo"}}));
  // A fraction is cut off, so 2.75 makes property 2, while 69, 70, -3 and 500 are kept as given.
  // Reading ids 70 and 500 leaves them without a value but does not fail the call: the result is
  // still 0 and the first name beside them is filled.
  ASSERT_EQ(RunLua(L,
                   "local made = {}\n"
                   "for _, id in ipairs({5, 2.75, 69, 70, -3, 500}) do\n"
                   "  local p = ContactProperty(id)\n"
                   "  made[#made + 1] = p:GetPropertyID() .. tostring(p:HasValue())\n"
                   "end\n"
                   "ids = table.concat(made, ',')\n"
                   "local c = db:GetContactByID(oid)\n"
                   "local props = ContactPropertyCollection_CreateInstance()\n"
                   "props:AddItem(ContactProperty(ContactPropertyID_NumProperties))\n"
                   "props:AddItem(ContactProperty(500))\n"
                   "props:AddItem(ContactProperty(ContactPropertyID_FirstName))\n"
                   "read = c:GetProps(props) .. tostring(props:GetItem(0):HasValue()) .. "
                   "tostring(props:GetItem(1):HasValue()) .. props:GetItem(2):GetString()\n"
                   "local unknown = ContactPropertyCollection_CreateInstance()\n"
                   "unknown:AddItem(ContactProperty(70))\n"
                   "written = c:SetProps(unknown)\n"
                   "c.FirstName = 'Joe'\n"
                   "written = written .. db:GetContactByID(oid).FirstName:GetValue()"),
            "");
  // "2Joe" is the answer 2 for writing property 70, followed by the first name read back. The
  // refused write did not stop the next assignment on the same contact.
  ExpectGlobals(
      L, {{"ids", "5false,2false,69false,70false,-3false,500false"}, {"read", "0falsefalseJo"}, {"written", "2Joe"}});
}

TEST_F(ContactsModuleTest, DeletingGivesAnHResultObject) {
  SetGlobal("oid", Add({{FirstName, u"Ann"}}));
  // The global unstored first holds the contact and is then overwritten by the result of the
  // second Delete, while stored keeps the result of the first. The same contact object is
  // therefore deleted twice.
  ASSERT_EQ(RunLua(L,
                   "unstored = db:GetContactByID(oid)\n"
                   "stored = unstored:Delete()\n"
                   "unstored = unstored:Delete()\n"
                   "kind = swig_type(unstored)\n"
                   "gone = tostring(db:GetContactByID(oid))"),
            "");
  ExpectGlobals(L, {{"kind", "HRESULT *"}, {"gone", "nil"}});
  // Reads the number inside a script's HRESULT object. If the global is not such an object the
  // fallback is 1, which equals neither expected value, so a missing result fails the test. The
  // value is copied before the pop.
  const auto result = [&](const char* name) {
    lua_getglobal(L, name);
    const swig_lua_userdata* record = swigrt::ToRecord(L, -1);
    const std::uint32_t value = record ? *static_cast<const std::uint32_t*>(record->ptr) : 1;
    lua_pop(L, 1);
    return value;
  };
  EXPECT_EQ(result("stored"), 0u);
  // 0x80070057 is the Windows code E_INVALIDARG, given because the contact is no longer in the
  // store.
  EXPECT_EQ(result("unstored"), 0x80070057u);
}

TEST_F(ContactsModuleTest, FavouritesFeedAListThroughTheGeneratorAndChangesReachTheScript) {
  Add({{FirstName, u"Ann"}}, true);
  const pim::Oid bo = Add({{FirstName, u"Bo"}}, true);
  Add({{FirstName, u"Cy"}});
  molvo::List list(u"list");
  swigtest::ShowScriptList(L, list, movie_.get());
  // The joined condition finds Cy or Ann, so index 1 holds a contact and index 2, past the end,
  // gives nil. The generator receives a result that no script variable holds, and the collection
  // right after it makes sure the generator keeps that result alive by itself.
  ASSERT_EQ(
      RunLua(
          L,
          "local favourites = ContactWhereCondition()\n"
          "favourites:SetCondition('QorFavorite', 0, true)\n"
          "local named = ContactWhereCondition()\n"
          "named:SetCondition('FirstName', 0, 'Ann')\n"
          "local either = ContactWhereCondition()\n"
          "either:SetCondition('FirstName', 0, 'Cy')\n"
          "either:Join(1, named)\n"
          "local found = db:Select(either, nil)\n"
          "joined = tostring(found:GetItem(1) ~= nil) .. tostring(found:GetItem(2) ~= nil)\n"
          "generator = LibraryGeneratorPoomContact(db:Select(favourites, nil), molvo.movie, 'Main', 1)\n"
          "made = ''\n"
          "generator.ItemCreated:Connect(function(item, entry) made = made .. item.FirstName:GetValue() .. ';' end)\n"
          "list:SetGenerator(generator)\n"
          "collectgarbage()\n"
          "changed = ''\n"
          "db.OnContactChanged:Connect(function(contact) changed = changed .. contact.FirstName:GetValue() end)"),
      "");
  // The items are made during this update, and the handler records them as "Ann;Bo;". Cy is not a
  // favourite and must not appear.
  list.Update();
  ExpectGlobals(L, {{"joined", "truefalse"}, {"made", "Ann;Bo;"}});
  control_.EditContact(bo, {{GetContactField(LastName).propertyId, false, std::u16string(u"Lee")}});
  EXPECT_EQ(swigtest::Global(L, "changed"), "");  // posted, not yet run
  // The handler appends to changed, so waiting for any text and then comparing with "Bo" would
  // also show a wrong contact's name.
  ASSERT_TRUE(ui_.RunUntil([&] { return swigtest::Global(L, "changed") != ""; }));
  EXPECT_EQ(swigtest::Global(L, "changed"), "Bo");
  // The list and the script both let go of the generator here, while the native list still exists,
  // so the result it holds can be collected before the database is destroyed.
  ASSERT_EQ(RunLua(L, "list:SetGenerator(nil); generator = nil"), "");
}

// A field name that is not the store's is no error, and it cannot change
// what a query finds: the store rejects the restriction and every contact
// is listed.
TEST_F(ContactsModuleTest, AConditionOnAFieldTheStoreDoesNotHaveListsEveryContact) {
  Add({{FirstName, u"Ann"}, {LastName, u"Lee"}});
  Add({{FirstName, u"Bo"}, {LastName, u"Moss"}});
  // Two contacts are stored, so a count of 2 means the whole list and 1 would mean some
  // restriction still applied. The condition on Moss alone would match just Bo. Both selects made
  // after an unknown field name give 2, hence "22".
  ASSERT_EQ(RunLua(L,
                   "local condition = ContactWhereCondition()\n"
                   "condition:SetCondition('LastName', 0, 'Moss')\n"
                   "condition:SetCondition('FirstName] = \"Bo\" OR [LastName', 0, 'nobody')\n"
                   "found = db:Select(condition, nil):GetCount()\n"
                   "condition:SetCondition('Shoesize', 0, 44)\n"
                   "found = found .. db:Select(condition, nil):GetCount()"),
            "");
  ExpectGlobals(L, {{"found", "22"}});
}

// What changes the store behind the script's back before the kept object is used.
enum StoreChange { kNoChange, kAddCy, kEditAnn, kDeleteAnn };

// A kept contact or property reads its last values whatever happens to the
// result, collection or event it came from; a contact deleted from the
// store reads nothing new and cannot be deleted again (1: DoesNotExist).
class ContactsKeptObjectTest : public ContactsModuleTest,
                               public ::testing::WithParamInterface<swigtest::NamedKeptCase> {};

// Ann is added before the case's script runs, so item 0 of a full select is Ann. The native change
// runs from the afterChange callback, between keeping the object and reading it.
TEST_P(ContactsKeptObjectTest, ReadsItsLastValues) {
  const pim::Oid ann = Add({{FirstName, u"Ann"}});
  swigtest::ExpectKept(
      L, GetParam().kept, {.afterChange = [&] {
        const int change = GetParam().nativeChange;
        if (change == kAddCy) Add({{FirstName, u"Cy"}});
        if (change == kEditAnn)
          control_.EditContact(ann, {{GetContactField(LastName).propertyId, false, std::u16string(u"Lee")}});
        if (change == kDeleteAnn) control_.DeleteContact(ann);
        // Store changes arrive as posted work. Without running the queue here, results would not
        // have refreshed and event handlers would not have set kept by the time it is read.
        ui_.RunPending();
      }});
  ASSERT_EQ(RunLua(L, "result, kept, props = nil, nil, nil"), "");  // results go before the database
}

// "AnnCy" comes from one select: the result picks up the added contact at index 1 without a new
// query. The two deletion cases differ in what was read beforehand. In DeletedByTheScript the
// first name was never fetched, so it has no value afterwards. In DeletedInTheStore it was read
// once, so "Ann" is still returned, although the result now gives nil at index 0. Both answer 1 to
// a further Delete.
INSTANTIATE_TEST_SUITE_P(
    Contacts, ContactsKeptObjectTest,
    ::testing::Values(
        swigtest::NamedKeptCase{"FromAResultThatRefreshes",
                                {"result = db:Select(nil, nil); kept = result:GetItem(0)", "",
                                 "kept.FirstName:GetValue() .. result:GetItem(1).FirstName:GetValue()", "AnnCy"},
                                kAddCy},
        swigtest::NamedKeptCase{"FromAResultThatIsCollected",
                                {"kept = db:Select(nil, nil):GetItem(0)", "", "kept.FirstName:GetValue()", "Ann"}},
        swigtest::NamedKeptCase{
            "FromOnContactCreated",
            {"db.OnContactCreated:Connect(function(c) kept = c end)", "", "kept.FirstName:GetValue()", "Cy"},
            kAddCy},
        swigtest::NamedKeptCase{"FromOnContactChanged",
                                {"db.OnContactChanged:Connect(function(c) kept = c end)", "",
                                 "kept.FirstName:GetValue() .. kept.LastName:GetValue()", "AnnLee"},
                                kEditAnn},
        swigtest::NamedKeptCase{"DeletedByTheScript",
                                {"result = db:Select(nil, nil); kept = result:GetItem(0)", "db:Delete(kept)",
                                 "tostring(kept.FirstName:HasValue()) .. db:Delete(kept)", "false1"}},
        swigtest::NamedKeptCase{
            "DeletedInTheStore",
            {"result = db:Select(nil, nil); kept = result:GetItem(0); read = kept.FirstName:GetValue()", "",
             "kept.FirstName:GetValue() .. tostring(result:GetItem(0)) .. db:Delete(kept)", "Annnil1"},
            kDeleteAnn},
        swigtest::NamedKeptCase{
            "ItsEventAfterTheContactIsCollected",
            {"kept = db:Select(nil, nil):GetItem(0).ContactChanged", "", "kept:Connect(function() end)", "true"}},
        swigtest::NamedKeptCase{"PropertyAfterItsCollectionIsCollected",
                                {"local props = ContactPropertyCollection_CreateInstance()\n"
                                 "props:AddProperty(ContactProperty(ContactPropertyID_FirstName))\n"
                                 "db:Select(nil, nil):GetItem(0):GetProps(props)\n"
                                 "kept = props:GetItem(0)",
                                 "", "kept:GetString()", "Ann"}},
        swigtest::NamedKeptCase{
            "PropertyAfterClearEmptyProperties",
            {"props = ContactPropertyCollection_CreateInstance()\n"
             "props:AddProperty(ContactProperty(ContactPropertyID_Title))\n"
             "kept = props:GetItem(0)",
             "props:ClearEmptyProperties()", "kept:GetPropertyID() .. tostring(kept:HasValue())", "1false"}}),
    swigtest::KeptCaseName);

}  // namespace
