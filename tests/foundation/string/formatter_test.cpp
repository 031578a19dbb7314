#include "foundation/string/formatter.h"

#include "tests/support/string_test_support.h"

namespace {

TEST(Formatter, ConversionsFlagsWidthAndPrecision) {
  const BString name(u"Lumvik");
  struct Case {
    std::u16string actual;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {formatting::Format(u"%d|%i", -5, 12), u"-5|12"},
      {formatting::Format(u"[%5d][%-5d][%05d]", 42, 42, -42), u"[   42][42   ][-0042]"},
      {formatting::Format(u"%+d % d %.3d", 7, 7, 7), u"+7  7 007"},
      {formatting::Format(u"%x %X", 255, 0xABCDu), u"ff ABCD"},
      {formatting::Format(u"%u %x", -1, static_cast<short>(-1)), u"4294967295 ffff"},
      {formatting::Format(u"%ld %lu", -7L, 7UL), u"-7 7"},
      {formatting::Format(u"%c%c", u'\u0414', 65), u"\u0414A"},
      {formatting::Format(u"%s, %s, %s", u"text", name, std::string("caf\xC3\xA9")), u"text, Lumvik, caf\u00E9"},
      {formatting::Format(u"[%8s][%-8s][%.3s]", name, name, name), u"[  Lumvik][Lumvik  ][Lum]"},
      {formatting::Format(u"%*d|%.*s", 4, 1, 2, u"abc"), u"   1|ab"},
      {formatting::Format(u"100%%"), u"100%"},
      {formatting::Format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      {formatting::Format(u"%d", 1, 2), u"1"},  // surplus arguments are ignored
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Formatter, MismatchesAreErrors) {
  EXPECT_EQ(ThrownMessage([] { formatting::Format(u"%d", u"text"); }),
            "BString::format: %d takes a whole number, argument 1 is text");
  EXPECT_EQ(ThrownMessage([] { formatting::Format(u"%d %s", 1, 2); }),
            "BString::format: %s takes text, argument 2 is a number");
  EXPECT_EQ(ThrownMessage([] { formatting::Format(u"%d %d", 1); }), "BString::format: too few arguments for %d");
  EXPECT_EQ(ThrownMessage([] { formatting::Format(u"%f", 1); }), "BString::format: unsupported conversion %f");
  EXPECT_EQ(ThrownMessage([] { formatting::Format(u"50%"); }), "BString::format: the format ends inside a conversion");
}

TEST(Formatter, CountedOutputReportsTheWholeLength) {
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(formatting::FormatTo(buffer, 3, u"%d", 123456), 6u);
  EXPECT_EQ(std::u16string_view(buffer, 4), u"123#");
  const std::u16string long_text(600, u'y');
  EXPECT_EQ(formatting::Format(u"<%s>", long_text), u"<" + long_text + u">");
}

}  // namespace
