/*
 * Builds plain text from tokenizer callbacks. Feed loads the current output into text_, runs the
 * tokenizer, whose callbacks append to text_, then decodes entities, trims and writes the result
 * back. A stack of open elements decides whether text shows, and the end of text_ decides whether
 * a space or line break may be added.
 */
#include "services/messaging/html/html_to_text_converter.h"

#include "platform/text/utf.h"
#include "services/messaging/html/html_entities.h"

namespace Lumvik::messaging {
namespace {

constexpr std::u16string_view kTrimmed = u" \t\v\f\r\n";

bool IsBreak(char16_t unit) { return unit == u'\n' || unit == u'\r'; }

}  // namespace

bool HtmlToTextConverter::Feed(const char* bytes, std::size_t count) {
  if (output_) text_.assign(output_->view());
  TokenizeHtml(std::string_view(bytes, count), *this);
  if (!output_) return true;
  // Decoding comes after collapsing, so spaces made from entities are kept: "a &nbsp; b" ends up
  // with three spaces.
  const std::u16string replaced = ReplaceHtmlEntities(text_);
  const std::u16string_view all(replaced);
  const std::size_t first = all.find_first_not_of(kTrimmed);
  const std::u16string_view trimmed = first == std::u16string_view::npos
                                          ? std::u16string_view()
                                          : all.substr(first, all.find_last_not_of(kTrimmed) - first + 1);
  *output_ = BString(trimmed.data(), static_cast<std::int32_t>(trimmed.size()));
  return true;
}

void HtmlToTextConverter::OnText(std::string_view text) {
  // With no open element text shows, so a fragment without an HTML tag is converted too.
  if (!output_ || (!stack_.empty() && !stack_.back().emit)) return;
  BeginCollapsed();
  text::DecodeUtf8(text, [this](char16_t unit) { AppendCollapsed(unit); });
}

void HtmlToTextConverter::BeginCollapsed() {
  // Read afresh for each run, because a tag since the last one may have added a line break.
  lastSpace_ = !text_.empty() && text_.back() == u' ';
  lastBreak_ = !text_.empty() && IsBreak(text_.back());
}

void HtmlToTextConverter::AppendCollapsed(char16_t unit) {
  // "a \n b" gives "a b". Tabs do not count here and are copied.
  if (IsBreak(unit) || unit == u' ') {
    if (!lastSpace_ && !lastBreak_) text_.push_back(u' ');
    lastBreak_ = IsBreak(unit);
    lastSpace_ = !lastBreak_;
    return;
  }
  text_.push_back(unit);
  lastSpace_ = false;
  lastBreak_ = false;
}

void HtmlToTextConverter::AppendLineBreak() {
  if (output_ && (text_.empty() || !IsBreak(text_.back()))) text_.push_back(u'\n');
}

void HtmlToTextConverter::OnStartTag(std::string_view name) {
  if (name == "BR") {
    AppendLineBreak();
    return;
  }
  if (name == "BODY") PopTo("HEAD");
  bool emit = true;
  bool hidden = false;
  if (name == "HTML") {
    emit = false;
  } else if (name == "HEAD" || name == "STYLE" || name == "SCRIPT") {
    emit = false;
    hidden = true;
  }
  // Only `hidden` is inherited. HTML has `emit` false but is not hidden, so a BODY inside it can
  // show its text.
  if (!stack_.empty()) hidden = hidden || stack_.back().hidden;
  stack_.push_back({std::string(name), emit && !hidden, hidden});
  ++openCounts_[stack_.back().name];
}

void HtmlToTextConverter::OnEndTag(std::string_view name) {
  if (stack_.empty() || name == "BR") return;
  if (name == "DIV" || name == "P" || name == "TABLE" || name == "TR") {
    AppendLineBreak();
  } else if (name == "TD" || name == "TH") {
    if (output_) {
      BeginCollapsed();
      AppendCollapsed(u' ');
    }
  }
  PopTo(name);
}

void HtmlToTextConverter::PopTo(std::string_view name) {
  const auto open = openCounts_.find(name);
  // A count above zero guarantees that the loop below finds the name before the stack runs empty.
  if (open == openCounts_.end() || open->second == 0) return;
  while (true) {
    const bool found = stack_.back().name == name;
    // Must come before the pop, which destroys the name it looks up.
    --openCounts_.find(stack_.back().name)->second;
    stack_.pop_back();
    if (found) return;
  }
}

}  // namespace Lumvik::messaging
