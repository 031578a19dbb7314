/*
 * Exercises the parsing of filter texts such as [FirstName] = "ann" and the matching of the result
 * against a contact's stored values. Tests hand Parse a text and the Field lookup, which turns a
 * bracketed name into a property id. A refused text tests as false, while an accepted one gives a
 * restriction whose Matches is asked about a StoredProps. Contact keeps its values under the same
 * ids that Field returns, so a name in a text reaches its value through the id.
 */
#include "platform/pim/restriction.h"

#include <gtest/gtest.h>

namespace {

using pim::FileTime;
using pim::PropId;
using pim::Restriction;
using pim::StoredProps;

constexpr PropId kFirst = 0x0082001F;
constexpr PropId kLast = 0x0084001F;
constexpr PropId kBirthday = 0x00F00040;
constexpr PropId kFavourite = 0x8000000B;
constexpr PropId kMethod = 0x80010013;

PropId Field(std::u16string_view name) {
  if (name == u"FirstName") return kFirst;
  if (name == u"LastName") return kLast;
  if (name == u"Birthday") return kBirthday;
  if (name == u"QorFavorite") return kFavourite;
  if (name == u"QorFavoriteNumber") return kMethod;
  // 0 marks the name as unknown, and Parse must then refuse the whole text, as the [Unknown] case
  // below checks.
  return 0;
}

StoredProps Contact() {
  return {{kFirst, std::u16string(u"Ann")},
          {kLast, std::u16string(u"O\"Neil")},
          {kBirthday, *pim::FileTimeOfDay(2008, 3, 1)},
          {kFavourite, true},
          {kMethod, std::uint32_t{0x0096001F}}};
}

TEST(RestrictionTest, MatchesAsWritten) {
  struct Case {
    const char16_t* text;
    bool matches;
  };
  // 9830431 is 0x0096001F, the number Contact stores under kMethod: 150 * 65536 + 31. The date
  // 02/29/2008 parses because 2008 is a leap year and then fails to equal 1 March, unlike
  // 2/30/2008, which is refused at parsing.
  const Case cases[] = {
      {u"[FirstName] = \"ann\"", true},  // texts compare without regard to case
      {u"[FirstName] <> \"Ann\"", false},
      {u"[FirstName] < \"Bob\"", true},
      {u"[LastName] = \"O\"\"Neil\"", true},  // a doubled quote is one quote
      {u"[Birthday] >= 3/1/2008", true},
      {u"[Birthday] > 3/1/2008", false},
      {u"[Birthday] = 02/29/2008", false},
      {u"[QorFavorite] = TRUE", true},
      {u"[QorFavorite] = false", false},
      {u"[QorFavoriteNumber] = 9830431", true},
      {u"([FirstName] = \"Bob\" OR [LastName] = \"O\"\"Neil\")", true},
      {u"([FirstName] = \"Ann\" AND [QorFavorite] = FALSE)", false},
      {u"[FirstName] = \"Ann\" AND ([Birthday] < 1/1/2000 OR [QorFavorite] = TRUE)", true},
  };
  for (const Case& test : cases) {
    const auto restriction = Restriction::Parse(test.text, Field);
    ASSERT_TRUE(restriction) << std::string(test.text, test.text + std::char_traits<char16_t>::length(test.text));
    EXPECT_EQ(restriction->Matches(Contact()), test.matches);
  }
}

TEST(RestrictionTest, AbsentValueMatchesNothing) {
  const StoredProps empty;
  // Even <> is false for an absent value, an absent text does not equal an empty one, and an
  // absent flag does not equal FALSE.
  for (const char16_t* text : {u"[FirstName] = \"\"", u"[FirstName] <> \"Ann\"", u"[QorFavorite] = FALSE"}) {
    EXPECT_FALSE(Restriction::Parse(text, Field)->Matches(empty));
  }
}

TEST(RestrictionTest, RefusesWhatDoesNotParse) {
  for (const char16_t* text : {
           u"",
           u"[Unknown] = \"x\"",  // an unknown field fails
           u"[FirstName] = \"never ends",
           u"[FirstName] = TRUE",  // a literal that does not suit its field
           u"[QorFavorite] = \"TRUE\"",
           u"[QorFavoriteNumber] = -1",
           u"[Birthday] = 2/30/2008",
           u"[Birthday] = 13/1/2008",
           u"[FirstName] = \"a\" junk",
           u"[FirstName] \"a\"",
           u"([FirstName] = \"a\"",
           u"[FirstName] = \"a\" OR",
           u"[FirstName] = \"a\" ORDER",
       }) {
    EXPECT_FALSE(Restriction::Parse(text, Field)) << std::string(text, text + std::char_traits<char16_t>::length(text));
  }
}

TEST(RestrictionTest, LimitsNestingButNotChains) {
  // 64 open brackets are still accepted; the extra pair put around them below makes 65, which is
  // refused.
  std::u16string nested(64, u'(');
  nested += u"[QorFavorite] = TRUE" + std::u16string(64, u')');
  EXPECT_TRUE(Restriction::Parse(nested, Field));
  EXPECT_FALSE(Restriction::Parse(u"(" + nested + u")", Field));

  std::u16string chain = u"[QorFavorite] = FALSE";
  // The one true term comes last, after 100,001 false ones, so a match shows that the chain was
  // kept to its end.
  for (int i = 0; i < 100000; ++i) chain += u" OR [QorFavorite] = FALSE";
  chain += u" OR [QorFavorite] = TRUE";
  const auto restriction = Restriction::Parse(chain, Field);
  ASSERT_TRUE(restriction);
  EXPECT_TRUE(restriction->Matches(Contact()));
}

}  // namespace
