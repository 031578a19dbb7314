/*
 * Cuts HTML into text and tag events for a handler. Run sends the text up to each "<" and hands
 * over to Markup, which tells tags, comments and other markup apart by the next characters; Tag
 * finds the end of a tag and reports it. Each step returns the position where scanning goes on, or
 * kCutOff to stop the whole run.
 */
#include "services/messaging/html/html_tokenizer.h"

#include <string>

namespace Lumvik::messaging {
namespace {

// The same value that a failed find gives, so search results can be returned or compared directly.
constexpr std::size_t kCutOff = std::string_view::npos;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

class Tokenizer {
 public:
  Tokenizer(std::string_view html, HtmlTokenHandler& handler) : html_(html), handler_(handler) {}

  void Run() {
    std::size_t position = 0;
    while (position < html_.size()) {
      const std::size_t open = html_.find('<', position);
      const std::size_t textEnd = open == kCutOff ? html_.size() : open;
      if (textEnd > position) handler_.OnText(html_.substr(position, textEnd - position));
      if (open == kCutOff) return;
      position = Markup(open);
      if (position == kCutOff) return;
    }
  }

 private:
  // Handles the markup that starts with the "<" at `open`; answers the
  // position after it, or kCutOff when the input ends inside it.
  std::size_t Markup(std::size_t open) {
    if (open + 1 >= html_.size()) return kCutOff;
    const char next = html_[open + 1];
    if (IsAsciiLetter(next)) return Tag(open + 1, false);
    if (next == '/') {
      if (open + 2 >= html_.size()) return kCutOff;
      if (IsAsciiLetter(html_[open + 2])) return Tag(open + 2, true);
      return PastGreaterThan(open + 2);
    }
    if (next == '!') {
      // A comment ends only at "-->", so a ">" inside it does not end it as it would in a
      // declaration.
      if (html_.substr(open + 2, 2) == "--") {
        const std::size_t close = html_.find("-->", open + 4);
        return close == kCutOff ? kCutOff : close + 3;
      }
      return PastGreaterThan(open + 2);
    }
    if (next == '?') return PastGreaterThan(open + 2);
    // "a < b" therefore reaches the handler as three texts: "a ", "<" and " b".
    handler_.OnText(html_.substr(open, 1));
    return open + 1;
  }

  std::size_t PastGreaterThan(std::size_t from) const {
    const std::size_t close = html_.find('>', from);
    return close == kCutOff ? kCutOff : close + 1;
  }

  // A tag whose name starts at `nameStart`: reports it once its ">" is found.
  std::size_t Tag(std::size_t nameStart, bool endTag) {
    std::size_t position = nameStart;
    while (position < html_.size() && !IsHtmlSpace(html_[position]) && html_[position] != '/' &&
           html_[position] != '>') {
      ++position;
    }
    const std::size_t nameEnd = position;
    bool selfClosing = false;
    for (; position < html_.size(); ++position) {
      const char c = html_[position];
      if (c == '>') break;
      if (c == '=') {
        // Moves to the last character handled, as the loop's own step then goes one further.
        position = PastAttributeValueQuote(position + 1);
        if (position == kCutOff) return kCutOff;
        continue;
      }
      // Remembers whether the last character that is not a blank was "/": true for "<br / >",
      // false for "<a /b>".
      selfClosing = c == '/' ? true : (IsHtmlSpace(c) ? selfClosing : false);
    }
    if (position >= html_.size()) return kCutOff;
    // The buffer is reused for the next tag, so a handler must copy a name it wants to keep.
    name_.assign(html_.substr(nameStart, nameEnd - nameStart));
    for (char& c : name_) c = UpperAscii(c);
    if (endTag) {
      handler_.OnEndTag(name_);
    } else {
      handler_.OnStartTag(name_);
      if (selfClosing) handler_.OnEndTag(name_);
    }
    return position + 1;
  }

  // After an "=": skips blanks and a quoted value; answers the position of
  // the value's last character (or of the last blank), or kCutOff when the
  // quote is never closed.
  std::size_t PastAttributeValueQuote(std::size_t position) const {
    while (position < html_.size() && IsHtmlSpace(html_[position])) ++position;
    if (position >= html_.size()) return kCutOff;
    const char quote = html_[position];
    // In `a=>` this answers the position of "=", so the loop sees the ">" next and ends the tag
    // there.
    if (quote != '"' && quote != '\'') return position - 1;
    const std::size_t close = html_.find(quote, position + 1);
    // Being the closing quote's position, it makes the loop skip any ">" inside the value.
    return close;
  }

  std::string_view html_;
  HtmlTokenHandler& handler_;
  std::string name_;
};

}  // namespace

void TokenizeHtml(std::string_view html, HtmlTokenHandler& handler) { Tokenizer(html, handler).Run(); }

}  // namespace Lumvik::messaging
