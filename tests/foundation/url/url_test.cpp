// Locations: parsing and its quirks, text forms, web authorities, path edits,
// resolving, relations and the program's own location.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "foundation/url/url.h"
#include "foundation/url/web_url.h"
#include "platform/device/device_path.h"
#include "tests/support/string_test_support.h"

using calvane::URL;
using calvane::WebURL;

namespace {

struct ParseCase {
  const char16_t* text;
  std::int32_t type;
  const char16_t* scheme;
  const char16_t* path;
  const char16_t* asText;  // ToString()
};

const ParseCase kParseCases[] = {
    {u"", URL::Empty, u"", u"", u""},
    {u"page.xml", URL::Relative, u"", u"page.xml", u"page.xml"},
    {u"\\Windows\\lumvik.xml", URL::File, u"", u"\\Windows\\lumvik.xml", u"\\Windows\\lumvik.xml"},
    {u"/tmp/a", URL::File, u"", u"/tmp/a", u"/tmp/a"},
    {u"file://\\Storage\\a.txt", URL::File, u"", u"\\Storage\\a.txt", u"\\Storage\\a.txt"},
    {u"FILE://c.txt", URL::File, u"", u"c.txt", u"c.txt"},
    {u"HTTP://Host/a", URL::Http, u"", u"Host/a", u"http://Host/a"},
    {u"hTtPs://h/p?x=1", URL::Https, u"", u"h/p", u"https://h/p?x=1"},
    // Parameters come back in key order.
    {u"Lumvik://Home\\main.page?b=2&a=1", URL::OtherScheme, u"Lumvik://", u"Home\\main.page",
     u"Lumvik://Home\\main.page?a=1&b=2"},
    // The first of file, http, https found anywhere wins; text before it goes.
    {u"Lumvik://Web?target=http://x/y", URL::Http, u"", u"x/y", u"http://x/y"},
    {u"x?a=1&b&c=3&a=4", URL::Relative, u"", u"x", u"x?a=4&c=3"},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, TypeSchemePathAndText) {
  const ParseCase& c = GetParam();
  const URL url(c.text);
  EXPECT_EQ(url.GetType(), c.type);
  EXPECT_EQ(url.GetScheme(), c.scheme);
  EXPECT_EQ(url.GetPath(), c.path);
  EXPECT_EQ(url.ToString(), c.asText);
}

INSTANTIATE_TEST_SUITE_P(Locations, ParseTest, ::testing::ValuesIn(kParseCases));

TEST(UrlTest, QueryPiecesWithoutValueAreIgnoredAndLastValueWins) {
  const URL url(u"Lumvik://p?a=1&b&c=3&c=5&=e");
  EXPECT_EQ(url.GetParameter(u"a"), u"1");
  EXPECT_FALSE(url.HasParameter(u"b"));
  EXPECT_EQ(url.GetParameter(u"b"), u"");
  EXPECT_EQ(url.GetParameter(u"c"), u"5");
  EXPECT_TRUE(url.HasParameter(u""));
  EXPECT_FALSE(url.HasParameter(u"A"));  // keys are case-sensitive
}

TEST(UrlTest, ToStringFlagsDropPrefixAndQuery) {
  const URL url(u"https://h/p?x=1");
  EXPECT_EQ(url.ToString(0), u"https://h/p?x=1");
  EXPECT_EQ(url.ToString(URL::kNoPrefix), u"h/p?x=1");
  EXPECT_EQ(url.ToString(URL::kNoQuery), u"https://h/p");
  EXPECT_EQ(url.ToString(URL::kNoPrefix | URL::kNoQuery), u"h/p");
}

TEST(UrlTest, ShellLocationRoundTripsThroughText) {
  const URL first(u"Lumvik://Home\\main.page?z=9&m=1");
  const URL second(first.ToString());
  EXPECT_EQ(second.ToString(), first.ToString());
  EXPECT_EQ(second.GetScheme(), u"Lumvik://");
  EXPECT_TRUE(URL::ParametersEqual(first, second));
  URL third(second);
  third.SetParameter(u"m", u"2");
  EXPECT_FALSE(URL::ParametersEqual(first, third));
  EXPECT_EQ(second.GetParameter(u"m"), u"1");  // the copy is independent
}

TEST(UrlTest, ParseModesTakeWholeTextOrTextAfterScheme) {
  URL whole;
  whole.SetType(URL::Relative);
  whole.Parse(u"Lumvik://a?x=1", URL::kWholeText);
  EXPECT_EQ(whole.GetType(), URL::Relative);
  EXPECT_EQ(whole.GetPath(), u"Lumvik://a");
  URL after;
  after.Parse(u"abc://a\\b", 7);
  EXPECT_EQ(after.GetPath(), u"a\\b");
}

TEST(UrlTest, SettingTypeEmptyClearsPathAndParameters) {
  URL url(u"Lumvik://a?x=1");
  url.SetType(URL::Empty);
  EXPECT_EQ(url.ToString(), u"");
  EXPECT_FALSE(url.HasParameter(u"x"));
}

TEST(UrlTest, FileNameIsTheLastSegment) {
  struct Case {
    const char16_t* text;
    bool found;
    const char16_t* name;
  } cases[] = {
      {u"\\dir\\f.txt", true, u"f.txt"}, {u"dir/sub/f.txt?x=1", true, u"f.txt"},
      {u"f.txt", true, u"f.txt"},        {u"\\f.txt", true, u"\\f.txt"},  // a separator only in front: the whole path
      {u"\\dir\\", false, u""},          {u"", false, u"unchanged"},
  };
  for (const Case& c : cases) {
    BString name(u"unchanged");
    EXPECT_EQ(URL(c.text).GetFileName(name), c.found) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(name, c.name) << text::Utf16ToUtf8(c.text);
  }
}

TEST(UrlTest, PathEdits) {
  URL url(u"\\dir\\sub//");
  url.AppendPath(u"x.txt");
  EXPECT_EQ(url.GetPath(), u"\\dir\\sub\\x.txt");
  EXPECT_TRUE(url.RemoveFileName());
  EXPECT_EQ(url.GetPath(), u"\\dir\\sub");

  URL single(u"name");
  EXPECT_TRUE(single.RemoveFileName());
  EXPECT_EQ(single.GetPath(), u"");
  EXPECT_FALSE(single.RemoveFileName());
  single.AppendPath(u"x");
  EXPECT_EQ(single.GetPath(), u"x");  // no separator in front of an empty path
}

TEST(UrlTest, PopFrontSegmentStopsAtTheFileName) {
  URL url(u"a\\b\\c.txt");
  EXPECT_EQ(url.PopFrontSegment(), u"a");
  EXPECT_EQ(url.PopFrontSegment(), u"b");
  EXPECT_EQ(url.GetType(), URL::Relative);
  EXPECT_EQ(url.PopFrontSegment(), u"");
  EXPECT_EQ(url.GetPath(), u"c.txt");

  URL directory(u"\\a\\b");
  EXPECT_EQ(directory.PopFrontSegment(), u"a");
  EXPECT_EQ(directory.PopFrontSegment(), u"b");  // the last segment without "."
  EXPECT_EQ(directory.GetType(), URL::Empty);
}

TEST(UrlTest, MakeAbsoluteResolvesNextToTheFile) {
  EXPECT_EQ(URL::MakeAbsolute(URL(u"\\dir\\app.exe"), URL(u"x\\y.xml")).ToString(), u"\\dir\\x\\y.xml");
  const URL page(u"Lumvik://Home\\main.page?a=1");
  EXPECT_EQ(page.MakeAbsolute(URL(u"sub\\p.page?a=2&b=3")).ToString(), u"Lumvik://Home\\sub\\p.page?a=1&b=3");
}

TEST(UrlTest, MakeAbsoluteRefusesWrongKindsRelativeFirst) {
  const URL absolute(u"\\dir\\app.exe");
  const URL relative(u"x.xml");
  const std::string absoluteAsRelative = "URL::MakeAbsolute was passed an absolute URL as the 'relative' parameter.";
  EXPECT_EQ(ThrownMessage([&] { URL::MakeAbsolute(absolute, absolute); }), absoluteAsRelative);
  EXPECT_EQ(ThrownMessage([&] { URL::MakeAbsolute(relative, relative); }),
            "URL::MakeAbsolute was passed a relative URL as the 'absolute' parameter.");
  EXPECT_EQ(ThrownMessage([&] { URL::MakeAbsolute(relative, absolute); }), absoluteAsRelative);
}

TEST(UrlTest, RelationOfTwoLocations) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int relation;
  } cases[] = {
      {u"\\a\\f.txt", u"\\a\\f.txt", URL::SameLocation},
      {u"\\a\\b", u"\\a\\b", URL::SameLocation},
      {u"\\a\\f.txt", u"\\a\\g.txt", URL::SameDirectory},
      {u"\\a\\b", u"\\a\\c", URL::SameDirectory},
      {u"\\p\\sub\\f.txt", u"\\p", URL::Below},
      {u"\\p", u"\\p\\sub\\f.txt", URL::Above},
      {u"\\a\\f.txt", u"\\a", URL::Below},
      {u"\\a", u"\\a\\f.txt", URL::Above},
      {u"\\a\\b\\f.txt", u"\\c\\f.txt", URL::Unrelated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(URL::GetRelation(URL(c.a), URL(c.b)), c.relation)
        << text::Utf16ToUtf8(c.a) << " vs " << text::Utf16ToUtf8(c.b);
  }
}

TEST(WebUrlTest, AuthorityIsSplitIntoUserPasswordHostAndPort) {
  const WebURL url(u"http://user:password@host:8080/dir/page?x=1");
  EXPECT_EQ(url.GetType(), URL::Http);
  EXPECT_EQ(url.GetUser(), u"user");
  EXPECT_EQ(url.GetPassword(), u"password");
  EXPECT_EQ(url.GetHost(), u"host");
  EXPECT_EQ(url.GetPort(), 8080u);
  EXPECT_EQ(url.GetParameter(u"x"), u"1");
  EXPECT_EQ(url.GetPath(), u"/dir/page?x=1");  // the request path
  BString name;
  EXPECT_TRUE(url.GetFileName(name));
  EXPECT_EQ(name, u"page");
  EXPECT_EQ(url.ToString(), u"http://user:password@host:8080/dir/page?x=1");
}

TEST(WebUrlTest, CredentialsEndAtTheFirstAtSignAndThePathAtAnySeparator) {
  struct Case {
    const char16_t* text;
    const char16_t* user;
    const char16_t* password;
    const char16_t* host;
  } cases[] = {
      {u"http://u:pa#ss@h/x", u"u", u"pa#ss", u"h"},
      {u"http://u:p<w>@h/", u"u", u"p<w>", u"h"},
      {u"http://u:p:q@h:81/", u"u", u"p:q", u"h"},
      {u"http://u:p@q@h/", u"u", u"p", u"q@h"},
      {u"http://u:secret@h\\dir\\a@b", u"u", u"secret", u"h"},
      {u"http://h\\u:p@x", u"", u"", u"h"},
      {u"http://u:p?q=a@b", u"", u"", u"u"},
  };
  for (const Case& c : cases) {
    const WebURL url(c.text);
    EXPECT_EQ(url.GetUser(), c.user) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(url.GetPassword(), c.password) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(url.GetHost(), c.host) << text::Utf16ToUtf8(c.text);
  }
}

TEST(WebUrlTest, DefaultPorts) {
  struct Case {
    const char16_t* text;
    std::uint32_t port;
    const char16_t* asText;
  } cases[] = {
      {u"http://host/a", 80, u"http://host:80/a"},
      {u"http://host:abc/a", 80, u"http://host:80/a"},  // a port that is no number is ignored
      {u"http://host", 80, u"http://host:80"},
      {u"https://host/a", 443, u"https://host:443/a"},
      {u"https://host:80/a", 80, u"https://host:80/a"},
      {u"http://me@host:1/", 1, u"http://me:@host:1"},
  };
  for (const Case& c : cases) {
    const WebURL url(c.text);
    EXPECT_EQ(url.GetPort(), c.port) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(url.ToString(), c.asText);
  }
}

TEST(WebUrlTest, SetTypeClearsTheAuthority) {
  WebURL url(u"http://u:p@host:81/a?x=1");
  EXPECT_EQ(url.GetHost(), u"host");  // parsed before the type changes
  url.SetType(URL::Relative);
  EXPECT_EQ(url.GetHost(), u"");
  EXPECT_EQ(url.GetUser(), u"u");
  url.SetType(URL::Empty);
  EXPECT_EQ(url.GetPort(), 0u);
  EXPECT_EQ(url.GetUser(), u"");
  EXPECT_EQ(url.GetPassword(), u"");
  EXPECT_EQ(url.ToString(), u"");
  EXPECT_EQ(url.GetPath(), u"/");
}

TEST(ModuleUrlTest, TheProgramInDeviceFormUnderTheRoot) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  device::SetRoot(program.parent_path().parent_path());
  const URL& module = URL::GetCurrentModuleUrl();
  device::SetRoot({});
  const std::u16string expected = u"\\" + text::Utf8ToUtf16(program.parent_path().filename().string()) + u"\\" +
                                  text::Utf8ToUtf16(program.filename().string());
  EXPECT_EQ(module.GetType(), URL::File);
  EXPECT_EQ(module.ToString(), expected.c_str());
  EXPECT_EQ(module.MakeAbsolute(URL(u"lumvik.xml")).ToString(),
            (u"\\" + text::Utf8ToUtf16(program.parent_path().filename().string()) + u"\\lumvik.xml").c_str());
  EXPECT_EQ(&URL::GetCurrentModuleUrl(), &module);
}

}  // namespace
