/*
 * Turns small HTML fragments into plain text and compares the result with the exact text expected.
 * The converter appends to a string owned by the caller, and the tests cover line breaks,
 * collapsed spaces, hidden elements and unmatched end tags. Entity replacement is also tested
 * alone, against a reference implementation in the test support code.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf.h"
#include "services/messaging/html/html_entities.h"
#include "services/messaging/html/html_to_text_converter.h"
#include "tests/support/html_entity_reference.h"
#include "tests/support/string_test_support.h"

namespace Lumvik::messaging {
namespace {

// The output string is declared first because the converter holds a pointer to it; the converter
// is a temporary and is gone before the text is read.
std::string ToText(std::string_view html, const BString& before = BString()) {
  BString output = before;
  EXPECT_TRUE(HtmlToTextConverter(&output).Feed(html.data(), html.size()));
  return text::Utf16ToUtf8(output.view());
}

TEST(HtmlToTextConverter, ElementsSpacesAndEntities) {
  // Entities can be replaced in a chain: "&amp;lt;" turns into "&lt;" and then "<". Names are
  // matched by letter case, so "&NBSP;" stays as it is.
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<html><head><title>T</title><style>p{}</style></head><body>Hello<br>World</body></html>", "Hello\nWorld"},
      {"Before<html>outside<body>in</body>after</html>", "Beforein"},
      {"<p>One</p><p>Two</p>", "One\nTwo"},
      {"<div><div><div>a</div></div></div>b", "a\nb"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b \nc"},
      {"a  \r\n \t b", "a \t b"},  // tab is no collapsing space
      {"a<br>   b", "a\nb"},       // no space right after a break
      {"<p>a</p>\r\n  <p>b</p>", "a\nb"},
      {"a&nbsp;&nbsp;b", "a  b"},  // replaced after collapsing
      {"&amp;lt; &#8364; &euro; &NBSP; &apos;", "< &#8364; \xE2\x82\xAC &NBSP; &apos;"},
      {"&#153;&minus;&image;&real;&thinsp;x", "\xE2\x84\xA2-IR x"},
      {"  \r\n<p>x</p>\n\n", "x"},
      {"<span>a</span></p></p>b", "ab"},  // end tags with nothing open
      {"<b>a</i>b", "ab"},
      {"<body>a<img src=x>b</body>c", "abc"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToText(c.html), c.text) << c.html;
}

TEST(HtmlToTextConverter, BodyClosesAnOpenHeadAndScriptIsHidden) {
  // The head is never closed here; the body tag has to end it, or "Hi" would stay hidden.
  EXPECT_EQ(ToText("<html><head><title>T</title><body>Hi</body></html>"), "Hi");
  EXPECT_EQ(ToText("<body>a<script>var x = 1;</script>b<noscript>c</noscript></body>"), "abc");
  EXPECT_EQ(ToText("<head><script>s</script><style>x</style></head>body"), "body");
}

TEST(HtmlToTextConverter, AppendsToTheOutputAndTrimsTheWhole) {
  // Text already in the output is treated like new text: its leading spaces are trimmed and its
  // entity is replaced.
  EXPECT_EQ(ToText("<p>x &amp; y</p>", BString(u"  Pre &amp; ")), "Pre & x & y");
  // A null output is accepted and Feed still reports success; 8 is the length of the fragment.
  EXPECT_TRUE(HtmlToTextConverter(nullptr).Feed("<p>x</p>", 8));
}

TEST(HtmlEntities, OnePassMatchesTheOrderedTable) {
  EXPECT_EQ(HtmlEntityTable().size(), 141u);
  for (const std::u16string_view text :
       {u"&amp;lt;", u"&amp;amp;lt;", u"&amp;#43;", u"&amp;&amp;gt;", u"&&amp;nbsp;;", u"&amp", u"&lt",
        u"a&b;c&copy;&copy", u"&amp;&#43;&amp;quot;&amp;euro", u"&frac12;&frac1;&thinsp;&thinspx;",
        u"&amp;Yuml;&Yuml;&amp;", u"&#160;&#1600;&amp;#160;"}) {
    // Chained and unfinished entities are where a single pass could differ from replacing one
    // entity after another, so both results must agree on each of these texts.
    EXPECT_EQ(ReplaceHtmlEntities(text), testing::ReplaceEntityByEntity(std::u16string(text)))
        << text::Utf16ToUtf8(text);
  }
}

}  // namespace
}  // namespace Lumvik::messaging
