/*
 * Reads a header block as a state machine that holds one header in name_ and value_ until the byte
 * after its line break shows whether a folded line follows. Only then does StoreHeader put it into
 * the entity, and the blank line makes CompleteHeaders derive type and subtype from the stored
 * content-type. No state marks the end, so the owner must stop feeding after kHeadersComplete.
 */
#include "services/messaging/mime/mime_header_parser.h"

#include <string_view>

namespace Lumvik::messaging {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view StripQuotes(std::string_view text) {
  // Whole runs of quotes go from both ends, quotes inside stay, and text made only of quotes
  // becomes empty.
  const auto first = text.find_first_not_of('"');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of('"') - first + 1);
}

// Cuts `text` at the first `separator`: the part before it is returned and
// `text` keeps the rest (empty when there is no separator).
std::string_view CutAt(std::string_view& text, char separator) {
  const auto at = text.find(separator);
  const std::string_view head = text.substr(0, at);
  text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  return head;
}

}  // namespace

MimeHeader ParseContentType(const std::string& name, const std::string& rawValue) {
  MimeHeader header;
  header.name = TrimSpaces(name);
  std::string_view rest = TrimSpaces(rawValue);
  // Trimmed again after the cut, so that "text/plain ; charset=..." is text/plain.
  header.value = TrimSpaces(CutAt(rest, ';'));
  while (!rest.empty()) {
    std::string_view parameter = CutAt(rest, ';');
    // The cut leaves the value in `parameter` for the next line. Only the first "=" separates:
    // boundary="a=b" gives the key boundary and the value a=b, and a parameter without "=" gets an
    // empty value.
    const std::string_view key = TrimSpaces(CutAt(parameter, '='));
    header.parameters[std::string(key)] = StripQuotes(TrimSpaces(parameter));
  }
  return header;
}

FeedResult MimeHeaderParser::Feed(char c) {
  switch (state_) {
    case State::kStart:
      if (c == ':') return FeedResult::kRejected;
      // A blank line at once: the entity has no headers.
      if (c == '\r') {
        state_ = State::kAfterLineEnd;
      } else if (c == '\n') {
        CompleteHeaders();
        return FeedResult::kHeadersComplete;
      } else if (!IsBlank(c)) {
        StartName(c);
      }
      return FeedResult::kAccepted;
    case State::kName:
      if (c == ':') {
        state_ = State::kAfterColon;
      } else if (!IsBlank(c)) {
        name_.push_back(LowerAscii(c));
      }
      return FeedResult::kAccepted;
    case State::kAfterColon:
    // The two states differ only in blanks: they are skipped until the first value byte, then
    // kept.
    case State::kValue:
      if (c == '\r') {
        state_ = State::kAfterCr;
      } else if (c == '\n') {
        state_ = State::kAfterLineEnd;
      } else if (state_ == State::kValue || !IsBlank(c)) {
        value_.push_back(c);
        state_ = State::kValue;
      }
      return FeedResult::kAccepted;
    case State::kAfterCr:
      if (c != '\n') return FeedResult::kRejected;
      state_ = State::kAfterLineEnd;
      return FeedResult::kAccepted;
    case State::kAfterLineEnd: return FeedAfterLineEnd(c);
  }
  return FeedResult::kRejected;
}

FeedResult MimeHeaderParser::FeedAfterLineEnd(char c) {
  // Only the blank that marks the fold is dropped. The state becomes kValue, not kAfterColon, so
  // further blanks stay: "a", a line break, two spaces and "b" give "a b".
  if (IsBlank(c)) {
    state_ = State::kValue;  // a folded line: joins the value with nothing between
    return FeedResult::kAccepted;
  }
  // Must run before StartName overwrites the name and value. For a CR LF blank line it runs at the
  // CR and again at the LF, the second time storing the same header over itself.
  if (!name_.empty()) StoreHeader();
  if (c == '\n') {
    CompleteHeaders();
    return FeedResult::kHeadersComplete;
  }
  if (c != '\r') StartName(c);
  return FeedResult::kAccepted;
}

void MimeHeaderParser::StartName(char c) {
  name_.assign(1, LowerAscii(c));
  value_.clear();
  state_ = State::kName;
}

void MimeHeaderParser::StoreHeader() {
  // Other headers keep their value unsplit, trailing blanks included.
  MimeHeader header = name_ == "content-type" ? ParseContentType(name_, value_) : MimeHeader{name_, value_, {}};
  entity_.headers.insert_or_assign(header.name, std::move(header));
}

void MimeHeaderParser::CompleteHeaders() {
  const MimeHeader* contentType = entity_.FindHeader("content-type");
  if (!contentType) return;
  const std::string& value = contentType->value;
  // "text/plain" gives "text" and "plain"; a value without a slash becomes both type and subtype.
  const auto slash = value.find('/');
  entity_.type = value.substr(0, slash);
  entity_.subtype = slash == std::string::npos ? value : value.substr(slash + 1);
}

}  // namespace Lumvik::messaging
