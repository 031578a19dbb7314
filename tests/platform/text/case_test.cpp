/*
 * Runs one table of string pairs through both the caseless comparison and the lowercasing, which
 * have to agree on every row, including pairs of unequal length and empty strings.
 */
#include "platform/text/case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaselessCase {
  std::u16string a;
  std::u16string b;
  bool equal;
};

TEST(CaseTest, ComparesUnitByUnitWithoutRegardToCase) {
  const CaselessCase cases[] = {
      {u"KBD1:", u"kbd1:", true},
      {u"\u00C4rger", u"\u00E4RGER", true},                  // Latin-1
      {u"\u03A3\u039F\u03A6", u"\u03C3\u03BF\u03C6", true},  // Greek
      {u"abc", u"abcd", false},
      {u"stra\u00DFe", u"STRASSE", false},    // no full folding: lengths stay
      {u"\U00010400", u"\U00010428", false},  // surrogates map to themselves
      {u"", u"", true},
  };
  // The index goes into the failure message, since both checks share the loop and would not
  // otherwise show which row failed.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const CaselessCase& c = cases[i];
    EXPECT_EQ(text::EqualIgnoringCase(c.a, c.b), c.equal) << "case " << i;
    EXPECT_EQ(text::ToLower(c.a) == text::ToLower(c.b), c.equal) << "case " << i;
  }
}

}  // namespace
