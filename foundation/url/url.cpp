/*
 * Parses location text when a caller first needs it, then reads, edits, joins and compares the
 * result. Until then m_path holds the raw text and m_type says how to take it; EnsureParsed hands
 * both to the virtual Parse, so a derived class can refine the outcome. Readers and path edits run
 * that parse first, or they would mix raw text with parsed state. MakeAbsolute and GetRelation
 * apply the path edits to copies.
 */
#include "foundation/url/url.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "foundation/url/path_text.h"
#include "platform/device/device_path.h"

namespace calvane {

namespace {

struct Prefix {
  std::u16string_view text;
  URL::Type type;
};
// Searched in this order; the first one found anywhere in the text wins.
constexpr Prefix kPrefixes[] = {
    {u"file://", URL::File},
    {u"http://", URL::Http},
    {u"https://", URL::Https},
};
constexpr std::u16string_view kSchemeEnd = u"://";

BString& FallbackModulePath() {
  static BString path(u"\\Windows\\Lumvik.exe");
  return path;
}

// The running program in device form, or the fallback when it lies outside
// the device root.
BString ModuleDevicePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) throw std::runtime_error("URL::GetCurrentModuleUrl failed on GetModuleFileName");
  if (const auto devicePath = device::ToDevicePath(program)) return urltext::FromView(*devicePath);
  return FallbackModulePath();
}

}  // namespace

// --- the virtual operations ---

BString URL::GetPath() const {
  EnsureParsed();
  return m_path;
}

BString URL::GetBody() const {
  EnsureParsed();
  return m_path;
}

// Does not parse first: on unparsed text the new type becomes the mode of the coming parse, so
// Relative takes the whole text and Http what follows "://".
void URL::SetType(std::int32_t type) {
  m_type = type;
  if (type == Empty) {
    m_path = BString();
    m_parameters.clear();
  }
}

void URL::Parse(const BString& text, std::int32_t mode) {
  if (text.length() == 0) {
    SetType(Empty);
    return;
  }
  m_scheme = BString();
  const std::u16string_view units = text.view();
  const std::size_t schemeEnd = units.find(kSchemeEnd);
  std::u16string_view taken = units;
  // Type values double as modes when EnsureParsed calls: Empty equals kDetect, Relative equals
  // kWholeText, and the others drop the scheme while m_type stays as set.
  if (mode == kDetect) {
    m_type = Relative;
    const Prefix* found = nullptr;
    for (const Prefix& prefix : kPrefixes) {
      if (const std::int32_t at = text.caselessfind(prefix.text.data()); at >= 0) {
        found = &prefix;
        m_type = prefix.type;
        taken = units.substr(static_cast<std::size_t>(at) + prefix.text.size());
        break;
      }
    }
    if (!found && urltext::IsSeparator(units.front())) {
      m_type = File;
    } else if (!found && schemeEnd != std::u16string_view::npos) {
      m_type = OtherScheme;
      taken = units.substr(schemeEnd + kSchemeEnd.size());
    }
  } else if (mode != kWholeText && schemeEnd != std::u16string_view::npos) {
    taken = units.substr(schemeEnd + kSchemeEnd.size());
  }
  if (m_type == OtherScheme && schemeEnd != std::u16string_view::npos) {
    m_scheme = urltext::FromView(units.substr(0, schemeEnd + kSchemeEnd.size()));
  }
  m_path = ParseQuery(urltext::FromView(taken));
}

void URL::EnsureParsed() const {
  if (!NeedsParse()) return;
  // Set before parsing, so that a reader called from a Parse override does not start the parse
  // again. Parse gets a copy because it replaces m_path, and WebURL::Parse still asks for the
  // text's length afterwards.
  m_parsed = true;
  // Parsing changes only the mutable parsed state.
  const_cast<URL*>(this)->Parse(BString(m_path), m_type);
}

BString URL::ParseQuery(const BString& text) {
  const std::int32_t at = text.find(u'?', 0);
  if (at < 0) return text;
  Bstrlib::BStringList pieces;
  pieces.split(text.tail(at + 1), u'&');
  for (const BString& piece : pieces) {
    BString key;
    BString value;
    // A repeated key keeps its last value: "p?a=1&a=2" leaves a=2 and returns "p".
    if (SplitAtFirst(piece, '=', key, value)) m_parameters.insert_or_assign(std::move(key), std::move(value));
  }
  return text.midstr(0, at);
}

// --- reading ---

std::int32_t URL::GetType() const {
  EnsureParsed();
  return m_type;
}

BString URL::GetScheme() const {
  EnsureParsed();
  return m_scheme;
}

bool URL::GetFileName(BString& out) const {
  EnsureParsed();
  const std::u16string_view path = urltext::WithoutQuery(m_path.view());
  if (path.empty()) return false;
  const std::size_t last = path.find_last_of(urltext::kSeparators);
  // A separator at index 0 stays in the name: "\a.txt" answers "\a.txt", while "\d\a.txt" answers
  // "a.txt". "\d\" gives an empty name, and so false.
  out = urltext::FromView(last == std::u16string_view::npos || last == 0 ? path : path.substr(last + 1));
  return out.length() > 0;
}

BString URL::GetParameter(const BString& key) const {
  EnsureParsed();
  const auto found = m_parameters.find(key);
  return found == m_parameters.end() ? BString() : found->second;
}

bool URL::HasParameter(const BString& key) const {
  EnsureParsed();
  return m_parameters.contains(key);
}

void URL::SetParameter(const BString& key, const BString& value) {
  // Without this, a later parse would overwrite the new value with the one in the text.
  EnsureParsed();
  m_parameters.insert_or_assign(key, value);
}

bool URL::ParametersEqual(const URL& a, const URL& b) {
  a.EnsureParsed();
  b.EnsureParsed();
  if (a.m_parameters.size() != b.m_parameters.size()) return false;
  for (const auto& [key, value] : a.m_parameters) {
    const auto found = b.m_parameters.find(key);
    if (found == b.m_parameters.end() || !(found->second == value)) return false;
  }
  return true;
}

BString URL::BuildQuery() const {
  EnsureParsed();
  BString query;
  for (const auto& [key, value] : m_parameters) {
    query += query.length() == 0 ? u'?' : u'&';
    query += key;
    query += u'=';
    query += value;
  }
  return query;
}

BString URL::ToString(int flags) const {
  EnsureParsed();
  BString text;
  if (!(flags & kNoPrefix)) {
    if (m_type == Http) {
      text = u"http://";
    } else if (m_type == Https) {
      text = u"https://";
    } else if (m_type == OtherScheme) {
      text = m_scheme;
    }
  }
  // Uses GetBody rather than GetPath because WebURL::GetPath already carries the query, which
  // would then appear twice.
  text += GetBody();
  if (!(flags & kNoQuery)) text += BuildQuery();
  return text;
}

// --- path edits ---

void URL::AppendPath(const BString& text) {
  EnsureParsed();
  m_path.rtrim(BString(urltext::kSeparators.data(), urltext::kSeparators.size()));
  if (m_path.length() > 0) m_path += u'\\';
  m_path += text;
}

bool URL::RemoveFileName() {
  EnsureParsed();
  const bool hadPath = m_path.length() > 0;
  const std::u16string_view path = urltext::WithoutQuery(m_path.view());
  // "\d\a.txt" becomes "\d", without the separator. Type and parameters stay, which MakeAbsolute
  // relies on.
  const std::size_t last = path.find_last_of(urltext::kSeparators);
  m_path = last == std::u16string_view::npos ? BString() : urltext::FromView(path.substr(0, last));
  return hadPath;
}

BString URL::PopFrontSegment() {
  EnsureParsed();
  std::u16string_view rest = m_path.view();
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(u'\\')));
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(u'/')));
  const std::size_t separator = rest.find_first_of(urltext::kSeparators);
  if (separator != std::u16string_view::npos) {
    // Copied before m_path changes, because `rest` is a view into m_path.
    BString segment = urltext::FromView(rest.substr(0, separator));
    m_path = urltext::FromView(rest.substr(separator + 1));
    SetType(Relative);
    return segment;
  }
  // A last piece without "." counts as a directory. "\d\e\a.txt" thus yields "d", then "e", then
  // "" with "a.txt" left as the path.
  if (rest.find(u'.') == std::u16string_view::npos) {
    BString segment = urltext::FromView(rest);
    SetType(Empty);
    return segment;
  }
  return BString();  // a file name: it stays
}

// --- resolving and comparing ---

URL URL::MakeAbsolute(const URL& absolute, const URL& relative) {
  absolute.EnsureParsed();
  relative.EnsureParsed();
  if (relative.m_type != Relative) {
    throw std::runtime_error("URL::MakeAbsolute was passed an absolute URL as the 'relative' parameter.");
  }
  if (absolute.m_type == Relative) {
    throw std::runtime_error("URL::MakeAbsolute was passed a relative URL as the 'absolute' parameter.");
  }
  URL result(absolute);
  result.RemoveFileName();
  // The query is left out because the parameters merge below, where try_emplace keeps existing
  // ones: "\d\a?x=1" with "b?x=2&y=3" gives "\d\b" with x=1 and y=3.
  result.AppendPath(relative.ToString(kNoQuery));
  for (const auto& [key, value] : relative.m_parameters) result.m_parameters.try_emplace(key, value);
  return result;
}

int URL::GetRelation(URL a, URL b) {
  BString segmentA;
  BString segmentB;
  do {
    // Popping uses up the by-value copies. For "\d\e\a.txt" against "\d\b.txt", "d" matches, then
    // "e" meets "", so the answer is Below.
    segmentA = a.PopFrontSegment();
    segmentB = b.PopFrontSegment();
  } while (segmentA.length() > 0 && segmentB.length() > 0 && segmentA == segmentB);

  const bool endA = segmentA.length() == 0;
  const bool endB = segmentB.length() == 0;
  if (endA && endB) {
    // A directory popped to its end is Empty, while a path with a file name left is not: "\d"
    // against "\d\a.txt" answers Above.
    if (a.m_type != b.m_type) return a.m_type != Empty ? Below : Above;
    BString fileA;
    BString fileB;
    const bool hasA = a.GetFileName(fileA);
    const bool hasB = b.GetFileName(fileB);
    return (!hasA && !hasB) || (hasA && hasB && fileA == fileB) ? SameLocation : SameDirectory;
  }
  if (endA) return Above;
  if (endB) return Below;
  // Different segments: siblings when both were the last ones.
  const bool lastA = a.PopFrontSegment().length() == 0;
  // "\d\e" and "\d\f" have nothing after the differing segment, so they are siblings; "\d\e\g" and
  // "\d\f" are Unrelated.
  const bool lastB = b.PopFrontSegment().length() == 0;
  return lastA && lastB ? SameDirectory : Unrelated;
}

const URL& URL::GetCurrentModuleUrl() {
  static URL module;
  if (module.GetType() == Empty) {
    module.Parse(ModuleDevicePath(), kDetect);
    // Parse, called directly, does not set this flag; without it the next reader would parse the
    // remaining path again.
    module.m_parsed = true;
  }
  return module;
}

void URL::SetFallbackModulePath(const BString& devicePath) { FallbackModulePath() = devicePath; }

}  // namespace calvane
