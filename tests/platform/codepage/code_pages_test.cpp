/*
 * Checks that bytes in various code pages become the right UTF-16 text, and that charset names
 * lead to code page numbers which the converter accepts. The tables pair an input with its
 * expected result, and a sweep over the 16-bit numbers checks that validity and conversion agree.
 * The test control changes the default code page or makes one creation fail, and its changes last
 * as long as the control object.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/code_pages.h"
#include "platform/codepage/multi_language.h"
#include "platform/codepage/test_control.h"

namespace {

std::u16string Convert(std::uint32_t codePage, std::string_view bytes) {
  // Starts with leftover text, so a conversion that appended to the output or left it alone would
  // be noticed.
  std::u16string out = u"stale";
  EXPECT_TRUE(codepage::MultiByteToWideChar(codePage, bytes, out)) << codePage;
  return out;
}

TEST(CodePages, ConvertEachFamilyOfCodePage) {
  // The byte 0x80 tells close relatives apart: the euro sign in 1252, a control character in
  // 28591. In UTF-8 the stray byte 0xFF becomes one replacement character and the text goes on
  // after it. Its literal is split because the following b would otherwise be read as another
  // hexadecimal digit. The UTF-16 case gives its length of 4, as its zero bytes would end a plain
  // string.
  const struct {
    std::uint32_t codePage;
    std::string_view bytes;
    std::u16string_view text;
  } cases[] = {
      {1252, "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
      {28591, "caf\xE9 \x80", u"caf\u00E9 \u0080"},
      {1251, "\xC0\xE1", u"\u0410\u0431"},
      {20866, "\xE1", u"\u0410"},
      {932, "\x82\xA0", u"\u3042"},
      {936, "\xC4\xE3", u"\u4F60"},
      {65001, "caf\xC3\xA9", u"caf\u00E9"},
      {65001,
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {1200, std::string_view("A\0B\0", 4), u"AB"},
      {0, "\x80", u"\u20AC"},  // the system's default code page
      {1252, "", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.codePage, c.bytes), c.text) << c.codePage;
}

TEST(CodePages, UnknownCodePageFailsAndZeroIsNotValid) {
  std::u16string out = u"stale";
  EXPECT_FALSE(codepage::MultiByteToWideChar(12345, "abc", out));
  // A failed conversion clears the output, so a caller that overlooks the result does not go on
  // with old text.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(codepage::IsValidCodePage(12345));
  // Zero stands for the current default and can be converted with, but it is not itself the number
  // of a code page.
  EXPECT_FALSE(codepage::IsValidCodePage(codepage::kAnsiCodePage));
  EXPECT_TRUE(codepage::IsValidCodePage(1252));
  EXPECT_TRUE(codepage::IsValidCodePage(65001));
}

TEST(CodePages, EveryValidCodePageConverts) {
  for (std::uint32_t codePage = 0; codePage <= 65535; ++codePage) {
    if (!codepage::IsValidCodePage(codePage)) continue;
    std::u16string out;
    EXPECT_TRUE(codepage::MultiByteToWideChar(codePage, "AB", out)) << codePage;
    // The text is not compared, as it differs by family: in UTF-16 the two bytes of "AB" form a
    // single character.
    EXPECT_FALSE(out.empty()) << codePage;
  }
}

// The inner block ends the control's life before the last check, which then finds the usual
// default of 1252 again.
TEST(CodePages, TestFaceSetsTheDefaultCodePageUntilItGoes) {
  {
    codepage::testing::TestControl control;
    control.SetAnsiCodePage(1251);
    EXPECT_EQ(codepage::GetACP(), 1251u);
    EXPECT_EQ(Convert(codepage::kAnsiCodePage, "\xC0"), u"\u0410");
  }
  EXPECT_EQ(codepage::GetACP(), 1252u);
}

TEST(MultiLanguage, CharsetNamesAndAliasesGiveTheirOwnCodePage) {
  const auto multiLanguage = codepage::MultiLanguage::Create();
  ASSERT_TRUE(multiLanguage);
  const struct {
    std::u16string_view name;
    std::uint32_t codePage;  // 0: unknown
  } cases[] = {
      {u"iso-8859-1", 28591}, {u"ISO_8859-1", 28591},  {u"latin1", 28591}, {u"l1", 28591},     {u"windows-1252", 1252},
      {u"cp1252", 1252},      {u"Shift_JIS", 932},     {u"gb2312", 936},   {u"koi8-r", 20866}, {u"utf-8", 65001},
      {u"us-ascii", 20127},   {u"iso-8859-15", 28605}, {u"x-unknown", 0},  {u"", 0},           {u"utf-8\u00E9", 0},
  };
  for (const auto& c : cases) {
    codepage::MimeCharsetInfo info;
    const wintypes::HRESULT result = multiLanguage->GetCharsetInfo(c.name, info);
    if (c.codePage == 0) {
      EXPECT_EQ(result, wintypes::E_INVALIDARG);
      // A failed lookup leaves 0 in the result, which the validity check also refuses as a code
      // page.
      EXPECT_EQ(info.codePage, 0u);
    } else {
      EXPECT_EQ(result, wintypes::S_OK);
      EXPECT_EQ(info.codePage, c.codePage);
      EXPECT_TRUE(codepage::IsValidCodePage(info.codePage));
    }
  }
}

TEST(MultiLanguage, PlannedCreationFailure) {
  codepage::testing::TestControl control;
  // Counts creations from here on, so the second one fails and those before and after it succeed.
  control.FailMultiLanguageCreation(2);
  EXPECT_TRUE(codepage::MultiLanguage::Create());
  EXPECT_FALSE(codepage::MultiLanguage::Create());
  EXPECT_TRUE(codepage::MultiLanguage::Create());
}

}  // namespace
