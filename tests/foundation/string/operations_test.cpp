#include "tests/support/string_test_support.h"

namespace {

using Bstrlib::BStringList;

BString Units(std::u16string_view units) { return BString(units.data(), static_cast<std::int32_t>(units.size())); }

TEST(BStringAppend, AppendsTextStringsAndCharacters) {
  BString s(u"ab");
  s += BString(u"cd");
  s += u"ef";
  s += u'g';
  s += BString();
  EXPECT_EQ(s, u"abcdefg");
  EXPECT_EQ(s + BString(u"!"), u"abcdefg!");
  EXPECT_EQ(s + u"?", u"abcdefg?");
  EXPECT_EQ(u">" + s, u">abcdefg");
  EXPECT_EQ(s, u"abcdefg");
}

TEST(BStringCompare, OrdinalOrderAndTheEmbeddedNulRule) {
  EXPECT_TRUE(BString(u"abc") == BString(u"abc"));
  EXPECT_FALSE(BString(u"abc") == BString(u"ab"));
  EXPECT_TRUE(BString() == BString(u""));
  EXPECT_TRUE(BString() == u"");
  EXPECT_FALSE(Units(std::u16string_view(u"a\0b", 3)) == u"a");  // the text ends early

  EXPECT_TRUE(BString(u"abc") < BString(u"abcd"));  // a prefix orders first
  EXPECT_FALSE(BString(u"abcd") < BString(u"abc"));
  EXPECT_TRUE(BString(u"abc") <= BString(u"abc"));
  EXPECT_TRUE(BString(u"B") < BString(u"a"));
  EXPECT_TRUE(BString(u"z") < BString(u"\u00E9"));  // units compare unsigned

  // Both holding NUL at one position ends the comparison there.
  const BString first = Units(std::u16string_view(u"a\0x", 3));
  const BString second = Units(std::u16string_view(u"a\0y", 3));
  EXPECT_FALSE(first < second);
  EXPECT_FALSE(second < first);
  EXPECT_TRUE(first <= second);
  EXPECT_FALSE(first == second);
  for (std::size_t nul = 0; nul < 10; ++nul) {
    std::u16string left(12, u'k'), right(12, u'k');
    left[nul] = right[nul] = 0;
    right[11] = u'z';  // differs after the NUL: equal
    EXPECT_FALSE(Units(left) < Units(right)) << nul;
    EXPECT_TRUE(Units(left) <= Units(right)) << nul;
    right[nul] = u'a';  // differs at the NUL itself: ordered
    EXPECT_TRUE(Units(left) < Units(right)) << nul;
  }
}

TEST(BStringCompare, CaselessThroughUnicodeCaseMapping) {
  EXPECT_TRUE(BString(u"\u00C4rger").caselessEqual(BString(u"\u00E4RGER")));                  // Ä / ä
  EXPECT_TRUE(BString(u"\u0414\u043E\u043C").caselessEqual(BString(u"\u0434\u041E\u041C")));  // Д / д
  EXPECT_FALSE(BString(u"abc").caselessEqual(BString(u"abcd")));
  EXPECT_TRUE(BString().caselessEqual(BString(u"")));

  struct Case {
    std::u16string_view a, b;
    int expected;
  };
  const Case cases[] = {
      {u"abc", u"ABC", 0},
      {u"abc", u"ABD", u'c' - u'd'},
      {u"\u00C4", u"\u00E4", 0},
      {u"abc", u"ab", u'c'},
      {u"ab", u"abC", -u'c'},
      {std::u16string_view(u"ab\0", 3), u"AB", 256},
      {u"AB", std::u16string_view(u"ab\0", 3), -256},
  };
  for (const Case& c : cases) EXPECT_EQ(Units(c.a).caselessCmp(Units(c.b)), c.expected);
}

TEST(BStringSearch, FindsTextCharactersAndSets) {
  const BString s(u"one/two\\three/two");
  EXPECT_EQ(s.find(u"two"), 4);
  EXPECT_EQ(s.find(u"w"), 5);
  EXPECT_EQ(s.find(u"four"), -1);
  EXPECT_EQ(s.find(u""), 0);
  EXPECT_EQ(BString().find(u""), 0);  // even in an empty string
  EXPECT_EQ(BString().find(u"a"), -1);
  EXPECT_EQ(s.find(BString(u"three")), 8);
  EXPECT_EQ(s.find(u't', 5), 8);
  EXPECT_EQ(s.find(u't', -1), -1);
  EXPECT_EQ(s.find(u't', s.length()), -1);

  EXPECT_EQ(s.caselessfind(u"THREE"), 8);
  EXPECT_EQ(BString().caselessfind(u"x"), -1);

  EXPECT_EQ(s.reversefind(u"two", s.length()), 14);
  EXPECT_EQ(s.reversefind(u"two", 13), 4);
  EXPECT_EQ(s.reversefind(u"two", 3), -1);
  EXPECT_EQ(s.reversefind(u"", 6), 6);
  EXPECT_EQ(s.reversefind(u"two", s.length() + 1), -1);

  const BString separators(u"/\\");
  EXPECT_EQ(s.findchr(separators, 0), 3);
  EXPECT_EQ(s.findchr(separators, 4), 7);
  EXPECT_EQ(s.findchr(u"/", 8), 13);
  EXPECT_EQ(s.findchr(separators, s.length()), -1);
  EXPECT_EQ(s.reversefindchr(separators, s.length()), 13);  // the last separator of a path
  EXPECT_EQ(s.reversefindchr(separators, 12), 7);
  EXPECT_EQ(s.reversefindchr(u"\\", 6), -1);
  EXPECT_EQ(s.reversefindchr(separators, s.length() + 1), -1);
  EXPECT_EQ(Bstrlib::binchrr(s, s.length(), separators), 13);
  EXPECT_EQ(BString().reversefindchr(separators, 0), -1);
}

TEST(BStringSubstrings, MidstrTailAndSplitAtFirst) {
  const BString ten(u"0123456789");
  struct Case {
    std::int32_t left, len;
    std::u16string_view expected;
  };
  const Case cases[] = {{-2, 5, u"012"}, {8, 5, u"89"}, {12, 1, u""}, {3, 2, u"34"}, {0, -1, u""}};
  for (const Case& c : cases) {
    const BString piece = ten.midstr(c.left, c.len);
    EXPECT_EQ(piece.view(), c.expected) << c.left << "," << c.len;
    EXPECT_NE(piece.block(), nullptr);  // an empty result still has a block
  }
  EXPECT_EQ(ten.tail(7), u"789");

  BString left(u"L"), right(u"R");
  EXPECT_FALSE(Bstrlib::SplitAtFirst(BString(u"novalue"), '=', left, right));
  EXPECT_EQ(left, u"L");
  EXPECT_EQ(right, u"R");
  EXPECT_TRUE(Bstrlib::SplitAtFirst(BString(u"name=value=more"), '=', left, right));
  EXPECT_EQ(left, u"name");
  EXPECT_EQ(right, u"value=more");
  BString pair(u"a:b");
  EXPECT_TRUE(Bstrlib::SplitAtFirst(pair, ':', pair, right));  // output and input may be one string
  EXPECT_EQ(pair, u"a");
  EXPECT_EQ(right, u"b");
  // An 8-bit separator is a signed byte widened to 16 bits.
  EXPECT_TRUE(Bstrlib::SplitAtFirst(BString(u"x\uFFE9y"), '\xE9', left, right));
}

TEST(BStringEdit, InsertReplaceRemoveAndTrim) {
  BString s(u"abc");
  s.insert(5, BString(u"XY"));
  EXPECT_EQ(s, u"abc  XY");
  s = u"abc";
  s.insert(1, BString(u"-"));
  EXPECT_EQ(s, u"a-bc");
  s = u"ab";
  s.insertchrs(4, 2, u'*');
  EXPECT_EQ(s, u"ab****");
  s.insertchrs(0, 1, u'<');
  EXPECT_EQ(s, u"<ab****");

  struct Case {
    std::u16string_view text;
    std::int32_t position, len;
    std::u16string_view with, expected;
  };
  const Case replaces[] = {
      {u"abcdef", 1, 2, u"XYZ", u"aXYZdef"},
      {u"abcdef", 4, 9, u"X", u"abcdX"},                        // reaching the end: the string ends after the new text
      {u"abcdef", 2, 2, u"", u"abef"},                          // the empty text deletes
      {u"ab", 4, 1, u"X", std::u16string_view(u"ab\0\0X", 5)},  // a gap is filled with NUL units
  };
  for (const Case& c : replaces) {
    BString viaText = Units(c.text);
    viaText.replace(c.position, c.len, BString(c.with.data()).text());
    BString viaString = Units(c.text);
    viaString.replace(c.position, c.len, Units(c.with));
    EXPECT_EQ(viaText.view(), c.expected);
    EXPECT_EQ(viaString.view(), c.expected);
  }

  const struct {
    std::int32_t position, len;
    std::u16string_view expected;
  } removes[] = {{1, 2, u"adef"}, {-1, 2, u"bcdef"}, {4, 10, u"abcd"}, {6, 1, u"abcdef"}, {2, 0, u"abcdef"}};
  for (const auto& r : removes) {
    BString t(u"abcdef");
    t.remove(r.position, r.len);
    EXPECT_EQ(t.view(), r.expected);
  }

  BString cut(u"abcdef");
  cut.trunc(10);
  EXPECT_EQ(cut, u"abcdef");
  cut.trunc(2);
  EXPECT_EQ(cut, u"ab");

  BString padded(u" \t padded \t ");
  padded.ltrim(BString(u" \t"));
  EXPECT_EQ(padded, u"padded \t ");
  padded.rtrim(BString(u" \t"));
  EXPECT_EQ(padded, u"padded");
  padded.rtrim(BString(u"padeX"));
  EXPECT_EQ(padded, u"");
}

TEST(BStringEdit, FindReplace) {
  struct Case {
    std::u16string_view text, find, with;
    std::int32_t start;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"a.b.c", u".", u"::", 0, u"a::b::c"},  // longer
      {u"a::b::c", u"::", u"/", 0, u"a/b/c"},  // shorter
      {u"abab", u"ab", u"xy", 0, u"xyxy"},     // same length
      {u"aaa", u"a", u"aa", 0, u"aaaaaa"},     // a replacement is never rescanned
      {u"aaaa", u"aa", u"b", 0, u"bb"},        // matches do not overlap
      {u"a-b-c", u"-", u"+", 2, u"a-b+c"},     // from a start position
      {u"ab", u"abc", u"x", 0, u"ab"},         // shorter than the find text
      {u"abc", u"x", u"y", 0, u"abc"},
  };
  for (const Case& c : cases) {
    BString s = Units(c.text);
    s.findreplace(Units(c.find), Units(c.with), c.start);
    EXPECT_EQ(s.view(), c.expected);
  }
  BString path(u"\\Storage\\Photo.JPG");
  path.findreplacecaseless(u".jpg", u".png");
  EXPECT_EQ(path, u"\\Storage\\Photo.png");
}

TEST(BStringEdit, CaseChangesPerUnit) {
  BString s(u"Stra\u00DFe \u00C4\u0414 abc");
  s.toupper();
  EXPECT_EQ(s, u"STRA\u00DFE \u00C4\u0414 ABC");  // ß has no one-unit upper case
  s.tolower();
  EXPECT_EQ(s, u"stra\u00DFe \u00E4\u0434 abc");
}

TEST(BStringList, SplitAndJoin) {
  struct Case {
    std::u16string_view text;
    std::vector<std::u16string_view> pieces;
  };
  const Case cases[] = {
      {u"a&b", {u"a", u"b"}},
      {u"a&", {u"a", u""}},
      {u"", {u""}},
      {u"&&", {u"", u"", u""}},
  };
  for (const Case& c : cases) {
    BStringList list;
    EXPECT_EQ(list.split(Units(c.text), u'&'), static_cast<std::int32_t>(c.pieces.size()));
    ASSERT_EQ(list.size(), c.pieces.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].view(), c.pieces[i]);
    BString joined(u"old");
    joined.join(list, u'&');
    EXPECT_EQ(joined.view(), c.text);
  }
  BString joined;
  joined.join(BStringList{BString(u"a"), BString(u"b")}, u'|');
  EXPECT_EQ(joined, u"a|b");
  joined.join(BStringList{}, u'|');
  EXPECT_EQ(joined, u"");
}

}  // namespace
