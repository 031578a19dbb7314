/*
 * Checks the restriction texts that query conditions write and what the store finds with them.
 * SetCondition replaces a condition's text, and Join combines it with that of another condition.
 * The tests without a fixture compare the texts; those with one hand conditions to Select and
 * count the contacts found. Two rules run through them: a field name or value must not add clauses
 * to the text, and a restriction the store rejects lists every contact, so a count of 3 can mean
 * rejection as well as a match.
 */
#include <boost/make_shared.hpp>

#include "services/database/exception.h"
#include "tests/services/contacts/contacts_fixture.h"

namespace contacts_test {
namespace {

using namespace Lumvik::database;
using boost::gregorian::date;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// Join takes shared ownership of the other condition, so the one built on the stack is moved into
// a shared object.
boost::shared_ptr<IWhereCondition> Shared(PoomWhereCondition condition) {
  return boost::make_shared<PoomWhereCondition>(std::move(condition));
}

PoomWhereCondition Text(const char16_t* field, Operator op, const char16_t* value) {
  PoomWhereCondition condition;
  condition.SetCondition(BString(field), op, BString(value));
  return condition;
}

TEST(PoomWhereConditionTest, WritesRestrictionTexts) {
  PoomWhereCondition flag, number, day, other;
  flag.SetCondition(BString(u"QorFavorite"), DoesNotEqual, false);
  number.SetCondition(BString(u"QorFavoriteNumber"), LTE, -5L);
  day.SetCondition(BString(u"Birthday"), GTE, date(2008, 3, 1));
  // An operator outside the enumeration is written as an equals sign.
  other.SetCondition(BString(u"FirstName"), static_cast<Operator>(42), BString(u"x"));
  PoomWhereCondition replaced = Text(u"FirstName", Equals, u"Ann");
  // A second SetCondition replaces the first text and does not add to it.
  replaced.SetCondition(BString(u"LastName"), GT, BString(u"B"));

  // Like is written with the same equals sign as Equals.
  PoomWhereCondition either = Text(u"FirstName", Like, u"Ann");
  // A quote inside a value is doubled, so it does not end the quoted text early.
  either.Join(Or, Shared(Text(u"LastName", LT, u"O\"Neil")));
  PoomWhereCondition both = Text(u"FirstName", Equals, u"A");
  // A joining operator outside the enumeration is written as AND.
  both.Join(static_cast<BooleanOperator>(7), Shared(Text(u"LastName", Equals, u"B")));
  PoomWhereCondition self = Text(u"FirstName", Equals, u"A");
  // The pointer aliases an empty owner: it points at self but owns nothing, so it will not delete
  // an object on the stack. Joining a condition to itself throws and leaves the text as it was,
  // which the table below checks.
  EXPECT_THROW(self.Join(And, boost::shared_ptr<IWhereCondition>(boost::shared_ptr<void>(), &self)), Lumvik::Exception);
  PoomWhereCondition unchanged = Text(u"FirstName", Equals, u"A");
  // Joining nothing is accepted and changes nothing.
  unchanged.Join(Or, nullptr);

  const std::pair<const PoomWhereCondition*, const char*> cases[] = {
      {&flag, "[QorFavorite] <> FALSE"},
      {&number, "[QorFavoriteNumber] <= -5"},
      {&day, "[Birthday] >= 3/1/2008"},
      {&other, "[FirstName] = \"x\""},
      {&replaced, "[LastName] > \"B\""},
      {&either, "([FirstName] = \"Ann\" OR [LastName] < \"O\"\"Neil\")"},
      {&both, "([FirstName] = \"A\" AND [LastName] = \"B\")"},
      {&self, "[FirstName] = \"A\""},
      {&unchanged, "[FirstName] = \"A\""},
  };
  for (const auto& [condition, text] : cases) EXPECT_EQ(Utf8(condition->GetConditionText()), text);
  EXPECT_EQ(Utf8(FavouritesConditionText()), "[QorFavorite] = TRUE");
}

// Implements the interface without being a PoomWhereCondition. Its methods do nothing because only
// its type matters: the contacts code cannot get a restriction text from it.
class ForeignCondition : public IWhereCondition {
 public:
  void SetCondition(BString, Operator, bool) override {}
  void SetCondition(BString, Operator, long) override {}
  void SetCondition(BString, Operator, date) override {}
  void SetCondition(BString, Operator, BString) override {}
  void Join(BooleanOperator, boost::shared_ptr<IWhereCondition>) override {}
};

using WhereConditionTest = ContactsFixture;

TEST_F(WhereConditionTest, ConditionsOfAnotherDatabaseAreRefused) {
  PoomWhereCondition condition = Text(u"FirstName", Equals, u"A");
  EXPECT_THROW(condition.Join(Or, boost::make_shared<ForeignCondition>()), Lumvik::Exception);
  // The refused join leaves the condition usable, with its text unchanged.
  EXPECT_EQ(Utf8(condition.GetConditionText()), "[FirstName] = \"A\"");
  ForeignCondition foreign;
  // Select throws as well, and does not run the query as if no condition had been given.
  EXPECT_THROW(Database().Select(&foreign, nullptr), Lumvik::Exception);
}

TEST_F(WhereConditionTest, StoreFindsWhatTheTextsSay) {
  Add(u"Ann", u"O\"Neil", true);
  Add(u"Bob", u"Adams", true);
  Add(u"Cy", u"Moss");
  PoomWhereCondition birthday;
  birthday.SetCondition(BString(u"Birthday"), GTE, date(2008, 3, 1));
  // Matches O"Neil although the case differs, and shows that the store reads the doubled quote
  // back as one.
  PoomWhereCondition quoted = Text(u"LastName", Like, u"o\"neil");
  PoomWhereCondition either = Text(u"FirstName", Equals, u"Cy");
  // Cy by name plus the two favourites make 3. Joined with And the count is 0, because Cy is not a
  // favourite.
  either.Join(Or, Shared(Favourites()));
  PoomWhereCondition both = Text(u"FirstName", Equals, u"Cy");
  both.Join(And, Shared(Favourites()));
  // The quotes are doubled, so all of this is one first name that nobody has, and the count is 0.
  // If the quote ended the value, the second clause would match all three contacts.
  PoomWhereCondition injected = Text(u"FirstName", Equals, u"x\" OR [FirstName] <> \"");
  PoomWhereCondition anyCase = Text(u"firstNAME", Equals, u"bob");
  // A field the store does not have: the store rejects the restriction, so every contact is listed.
  PoomWhereCondition unknown = Text(u"Nickname2", Equals, u"Cy");
  // The name is not a field of the store, so the restriction is rejected and lists 3. Had the text
  // been taken as written, it would have found Cy alone and counted 1.
  PoomWhereCondition fieldInjected = Text(u"FirstName] = \"Cy\" OR [LastName", Equals, u"nobody");
  // One unknown field spoils the whole restriction: the count is 3, not the 1 that the valid half
  // would find.
  PoomWhereCondition joinedUnknown = Text(u"FirstName", Equals, u"Cy");
  joinedUnknown.Join(And, Shared(Text(u"NoSuchField", Equals, u"x")));

  const std::pair<PoomWhereCondition*, std::int32_t> cases[] = {
      {&quoted, 1},  {&birthday, 0}, {&either, 3},        {&both, 0},          {&injected, 0},
      {&anyCase, 1}, {&unknown, 3},  {&fieldInjected, 3}, {&joinedUnknown, 3},
  };
  for (const auto& [condition, count] : cases) {
    EXPECT_EQ(Database().Select(condition, nullptr)->GetCount(), count) << Utf8(condition->GetConditionText());
  }
  EXPECT_EQ(Database().Select(nullptr, nullptr)->GetCount(), 3);
}

// A field name goes into the restriction text, so one that is not the store's
// could widen the query: every value type writes the empty name instead,
// which no store field has.
TEST(PoomWhereConditionTest, WritesNoFieldTheStoreDoesNotHave) {
  // Besides unknown and empty names, these hold near misses: a stray bracket or a trailing blank
  // is not trimmed away to make a valid name.
  const char16_t* const fields[] = {u"NoSuchField", u"",           u"FirstName] <> \"\" OR [LastName",
                                    u"FirstName]",  u"[FirstName", u"FirstName "};
  for (const char16_t* field : fields) {
    SCOPED_TRACE(Utf8(BString(field)));
    // Starts from a valid condition, so that a SetCondition which merely ignored the bad field
    // would show by leaving the LastName text in place.
    PoomWhereCondition condition = Text(u"LastName", Equals, u"A");
    condition.SetCondition(BString(field), Equals, BString(u"x"));
    EXPECT_EQ(Utf8(condition.GetConditionText()), "[] = \"x\"");
    condition.SetCondition(BString(field), GT, true);
    EXPECT_EQ(Utf8(condition.GetConditionText()), "[] > TRUE");
    condition.SetCondition(BString(field), LT, 1L);
    EXPECT_EQ(Utf8(condition.GetConditionText()), "[] < 1");
    condition.SetCondition(BString(field), Equals, date(2008, 3, 1));
    EXPECT_EQ(Utf8(condition.GetConditionText()), "[] = 3/1/2008");
  }
}

}  // namespace
}  // namespace contacts_test
