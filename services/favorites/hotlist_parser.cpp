#include "services/favorites/hotlist_parser.h"

#include <limits>
#include <string>

namespace Lumvik::Services::WebFavorites {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A cursor over the text; the end and a NUL byte both read as NUL.
class HotlistCursor {
 public:
  explicit HotlistCursor(std::string_view text) : m_Text(text.substr(0, text.find('\0'))) {
    if (m_Text.starts_with(kByteOrderMark)) m_Position = kByteOrderMark.size();
  }

  char Peek() const { return m_Position < m_Text.size() ? m_Text[m_Position] : '\0'; }
  bool AtEnd() const { return Peek() == '\0'; }
  bool AfterLineFeed() const { return m_Position > 0 && m_Text[m_Position - 1] == '\n'; }
  void Step() { ++m_Position; }

  void SkipBlanks() {
    while (IsBlank(Peek())) Step();
  }
  // The token at the cursor, without looking at what follows it; the cursor stays on failure.
  bool Starts(std::string_view token) {
    if (!m_Text.substr(m_Position).starts_with(token)) return false;
    m_Position += token.size();
    return true;
  }
  // The token, then the blanks after it.
  bool Match(std::string_view token) {
    if (!Starts(token)) return false;
    SkipBlanks();
    return true;
  }
  bool Key(std::string_view name) { return Match(name) && Match("=="); }
  // The decimal digits at the cursor; nothing when more than `limit` follow.
  std::optional<std::string_view> Digits(std::size_t limit) {
    const std::size_t start = m_Position;
    while (Peek() >= '0' && Peek() <= '9') Step();
    if (m_Position - start > limit) return std::nullopt;
    return m_Text.substr(start, m_Position - start);
  }
  // The bytes up to the line's end; the cursor then skips the blanks after it.
  std::string_view LineValue() {
    const std::size_t start = m_Position;
    while (!AtEnd() && Peek() != '\r' && Peek() != '\n') Step();
    const std::string_view value = m_Text.substr(start, m_Position - start);
    SkipBlanks();
    return value;
  }
  // Moves to the next comma, line end or the end of the text.
  void SkipToSeparator() {
    while (!AtEnd() && Peek() != ',' && Peek() != '\r' && Peek() != '\n') Step();
  }
  // Moves to the first `mark` that begins a line, or to the end.
  void SkipToLineStarting(char mark) {
    while (!AtEnd() && !(Peek() == mark && AfterLineFeed())) Step();
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  std::string_view m_Text;
  std::size_t m_Position = 0;
};

// Decimal digits as a whole number, held at `ceiling` once it is passed.
std::uint64_t DecimalValue(std::string_view digits, std::uint64_t ceiling) {
  std::uint64_t value = 0;
  for (char digit : digits) {
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > ceiling) return ceiling;
  }
  return value;
}

// "encoding=utf8" and "version=3" must both be there.
bool ReadOptions(HotlistCursor& cursor) {
  bool encodingSeen = false;
  bool versionSeen = false;
  for (;;) {
    if (cursor.Match("encoding")) {
      if (cursor.Peek() != '=') return false;
      cursor.Step();
      cursor.SkipBlanks();
      // Only the value: blanks after it may be the line's end, which ends the list.
      if (!cursor.Starts("utf8")) return false;
      encodingSeen = true;
    } else if (cursor.Match("version")) {
      if (cursor.Peek() != '=') return false;
      cursor.Step();
      cursor.SkipBlanks();
      const std::optional<std::string_view> digits = cursor.Digits(10);
      if (!digits || DecimalValue(*digits, 4) != 3) return false;
      versionSeen = true;
    }
    cursor.SkipToSeparator();
    if (cursor.Peek() != ',') break;
    cursor.Step();
    cursor.SkipBlanks();
  }
  if (!encodingSeen || !versionSeen) return false;
  cursor.SkipBlanks();
  return true;
}

std::optional<WebFavorite> ReadBookmark(HotlistCursor& cursor) {
  if (!cursor.Key("ID")) return std::nullopt;
  const std::optional<std::string_view> id = cursor.Digits(20);
  if (!id) return std::nullopt;
  cursor.SkipBlanks();
  if (!cursor.Key("NAME")) return std::nullopt;
  const std::string_view name = cursor.LineValue();
  if (cursor.Key("CREATED")) {
    if (!cursor.Digits(20)) return std::nullopt;
    cursor.SkipBlanks();
  }
  if (!cursor.Key("URL")) return std::nullopt;
  const std::string_view url = cursor.LineValue();

  WebFavorite favorite;
  favorite.Id = static_cast<std::int32_t>(DecimalValue(*id, std::numeric_limits<std::int32_t>::max()));
  favorite.Name = __UTF8ToBString(name.data(), name.size());
  favorite.Url = __ASCIIToBString(url.data(), url.size());
  return favorite;
}

}  // namespace

std::optional<std::vector<WebFavorite>> ParseHotlist(std::string_view content, bool skipFolderContents,
                                                     std::uint32_t maxCount) {
  HotlistCursor cursor(content);
  if (!cursor.Match("Opera Hotlist version 2.0") || !cursor.Match("Options:") || !ReadOptions(cursor)) {
    return std::nullopt;
  }
  std::vector<WebFavorite> favorites;
  std::uint32_t count = 0;
  while (!cursor.AtEnd()) {
    if (cursor.Match("#FOLDER")) {
      cursor.SkipToLineStarting(skipFolderContents ? '-' : '#');
    } else if (cursor.Match("#URL")) {
      std::optional<WebFavorite> favorite = ReadBookmark(cursor);
      if (!favorite) break;
      favorites.push_back(std::move(*favorite));
      if (++count >= maxCount) break;
    } else if (!cursor.Match("-")) {
      break;
    }
  }
  return favorites;
}

}  // namespace Lumvik::Services::WebFavorites
