/*
 * Gathers a response head from raw lines and looks fields up in it. AddLine sorts each line by how
 * it begins: a status line empties the fields gathered so far, a leading blank extends the last
 * field, and a valid name before a colon adds a new field. Find then searches what has come since
 * the latest status line.
 */
#include "platform/wininet/response_head.h"

#include <algorithm>
#include <cctype>

namespace wininet {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// "HTTP/1.1 200 OK": the three-digit code, or 0.
int ParseStatusLine(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view code = line.substr(space + 1, 3);
  if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); }))
    return 0;
  // The code must end the line or be followed by a space: "HTTP/1.1 200" gives 200, while
  // "HTTP/1.1 2000" gives 0.
  if (line.size() > space + 4 && line[space + 4] != ' ') return 0;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

bool IsToken(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return c > 32 && c < 127 && c != ':'; });
}

}  // namespace

void ResponseHead::AddLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return;
  if (line.starts_with("HTTP/")) {
    statusCode_ = ParseStatusLine(line);
    fields_.clear();
    return;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    if (fields_.empty()) return;
    std::string& value = fields_.back().second;
    const std::string_view more = Trim(line);
    // One space stands for the fold, and none is added when either side is empty, so "a" continued
    // by "  b" becomes "a b".
    if (!value.empty() && !more.empty()) value += ' ';
    value += more;
    return;
  }
  const auto colon = line.find(':');
  // A blank before the colon makes the name invalid, so "Name : x" is dropped.
  if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return;
  fields_.emplace_back(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
}

std::optional<std::string> ResponseHead::Find(std::string_view name) const {
  for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
    if (EqualIgnoringAsciiCase(field->first, name)) return field->second;
  }
  return std::nullopt;
}

}  // namespace wininet
