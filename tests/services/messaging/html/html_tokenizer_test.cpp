#include <gtest/gtest.h>

#include <string>

#include "services/messaging/html/html_tokenizer.h"

namespace Lumvik::messaging {
namespace {

// The tokens as one line: text as written, <NAME> and </NAME>.
class TokenLine : public HtmlTokenHandler {
 public:
  void OnText(std::string_view text) override { line.append(text); }
  void OnStartTag(std::string_view name) override { line += "<" + std::string(name) + ">"; }
  void OnEndTag(std::string_view name) override { line += "</" + std::string(name) + ">"; }
  std::string line;
};

TEST(HtmlTokenizer, Tokens) {
  const struct {
    const char* html;
    const char* tokens;
  } cases[] = {
      {"a<p class=x>b</P>c", "a<P>b</P>c"},
      {"<Br/><br />", "<BR></BR><BR></BR>"},
      {"&amp;&#8364;", "&amp;&#8364;"},                   // entities stay undecoded
      {"a<!-- <p>x</p> -->b", "ab"},                      // comments dropped
      {"<!DOCTYPE html><?xml v?>t", "t"},                 // declarations and instructions dropped
      {"x < y <3 </ z>", "x < y <3 "},                    // "<" that starts no tag is text
      {"<a href=\"x>y\" title='a>b'>l</a>", "<A>l</A>"},  // quoted values may hold ">"
      {"<a href=x/>", "<A></A>"},
      {"text<div", "text"},  // a tag cut off at the end is dropped
      {"text<", "text"},
      {"a<!-- open", "a"},
      {"<a title=\"never closed>x", ""},
  };
  for (const auto& c : cases) {
    TokenLine tokens;
    TokenizeHtml(c.html, tokens);
    EXPECT_EQ(tokens.line, c.tokens) << c.html;
  }
}

}  // namespace
}  // namespace Lumvik::messaging
