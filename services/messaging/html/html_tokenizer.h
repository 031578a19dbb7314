// A small HTML tokenizer: text, start tags and end tags, nothing more.
//
// Tag names come in upper case (ASCII) and without attributes; text comes as
// written, entities undecoded. Comments, declarations ("<!...>") and
// processing instructions ("<?...>") are dropped. A "<" that cannot start a
// tag is text. "<name/>" gives a start and an end tag. A tag, comment or
// declaration cut off by the end of the input is dropped; text after the
// last tag is delivered. Attribute values in quotes may hold ">". No tree is
// built and nothing is closed or inserted on the writer's behalf. One thread.
#pragma once

#include <string_view>

namespace Lumvik::messaging {

class HtmlTokenHandler {
 public:
  virtual void OnText(std::string_view text) = 0;
  virtual void OnStartTag(std::string_view name) = 0;
  virtual void OnEndTag(std::string_view name) = 0;
  virtual ~HtmlTokenHandler() = default;
};

// Tokenizes the whole of `html` in one pass, in document order.
void TokenizeHtml(std::string_view html, HtmlTokenHandler& handler);

}  // namespace Lumvik::messaging
