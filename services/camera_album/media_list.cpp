/*
 * Turns the bytes of the media list into album entries. ReadMediaList takes the lines from
 * ReadMediaListLines, splits each one, and drops those whose path, type or file does not qualify.
 * Nothing is kept between calls, and files are reached only through the probe.
 */
#include "services/camera_album/media_list.h"

#include <algorithm>
#include <limits>

#include "platform/text/case.h"

namespace Lumvik::Services::CameraAlbum {

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

// "_wtol": leading blanks, an optional sign, digits; no digits give 0. Held
// to the int32 range instead of overflowing.
std::int32_t ReadNumber(std::u16string_view field) {
  std::size_t at = 0;
  while (at < field.size() && (field[at] == u' ' || field[at] == u'\t')) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == u'-' || field[at] == u'+')) negative = field[at++] == u'-';
  std::int64_t value = 0;
  for (; at < field.size() && field[at] >= u'0' && field[at] <= u'9'; ++at) {
    // Stops at 2^32, which is past the int32 range yet small enough that the next step cannot
    // overflow int64. "-9999999999" thus reaches the clamp as -4294967296 and gives -2147483648.
    value = std::min<std::int64_t>(value * 10 + (field[at] - u'0'), std::int64_t{1} << 32);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool IsVideoExtension(std::u16string_view extension) {
  for (std::u16string_view video : {u"avi", u"3gp", u"mp4", u"3g2"}) {
    if (text::EqualIgnoringCase(extension, video)) return true;
  }
  return false;
}

}  // namespace

MediaLine SplitMediaLine(std::u16string_view line) {
  std::vector<std::u16string_view> fields;
  std::size_t at = 0;
  // "a.jpg::5:x" gives the fields "a.jpg", "5" and "x": first is 5, second is 0 because "x" has no
  // digits, and text stays empty. Anything after the fourth field is ignored.
  while (fields.size() < 4) {
    while (at < line.size() && line[at] == u':') ++at;
    if (at == line.size()) break;
    const std::size_t end = std::min(line.find(u':', at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  MediaLine split;
  if (fields.size() > 0) split.path = fields[0];
  if (fields.size() > 1) split.first = ReadNumber(fields[1]);
  if (fields.size() > 2) split.second = ReadNumber(fields[2]);
  // Only the text is cut here; the path keeps its full length so that ReadMediaList can reject a
  // long one.
  if (fields.size() > 3) split.text = fields[3].substr(0, kMaxFieldChars);
  return split;
}

std::optional<MediaFileType> MediaFileTypeOf(std::u16string_view path) {
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return MediaFileType::Photo;
  const std::u16string_view extension = path.substr(dot + 1);
  // No extension tested below is longer than three characters, so a long one is a photo at once.
  if (extension.size() > 5) return MediaFileType::Photo;
  if (text::EqualIgnoringCase(extension, u"wmv")) return std::nullopt;
  if (IsVideoExtension(extension)) return MediaFileType::Video;
  if (text::EqualIgnoringCase(extension, u"gif")) return MediaFileType::Gif;
  return MediaFileType::Photo;
}

std::vector<std::u16string> ReadMediaListLines(std::span<const std::uint8_t> bytes) {
  // Clearing the lowest bit drops an odd last byte: 7 bytes become 6, or 3 units.
  bytes = bytes.first(std::min(bytes.size(), kMaxMediaListBytes) & ~std::size_t{1});
  std::vector<std::u16string> lines;
  std::u16string line;
  std::size_t at = 0;
  const std::size_t units = bytes.size() / 2;
  while (at < units) {
    line.clear();
    for (; at < units && line.size() < kMaxLineUnits; ++at) {
      const auto unit = static_cast<char16_t>(bytes[at * 2] | bytes[at * 2 + 1] << 8);
      if (unit == u'\n') {
        // The break skips the loop's own step. Without this one the next line would start at the
        // line feed, come out empty and end the list.
        ++at;
        break;
      }
      if (unit != kByteOrderMark && unit != u'\r') line += unit;
    }
    if (line.empty()) break;
    if (line.size() > kMaxLineChars) line.resize(kMaxLineChars);
    lines.push_back(line);
  }
  return lines;
}

std::vector<MediaEntry> ReadMediaList(std::span<const std::uint8_t> bytes, const MediaFileProbe& probe) {
  std::vector<MediaEntry> entries;
  for (const std::u16string& line : ReadMediaListLines(bytes)) {
    MediaLine split = SplitMediaLine(line);
    // A longer path would be cut to another file's name: such a line is left out.
    if (split.path.empty() || split.path.size() > kMaxFieldChars) continue;
    const std::optional<MediaFileType> type = MediaFileTypeOf(split.path);
    if (!type || !probe.Exists(split.path)) continue;
    // The probe looks into the file only for a GIF; videos are playable by type alone.
    const bool playable =
        *type == MediaFileType::Video || (*type == MediaFileType::Gif && probe.IsAnimatedGif(split.path));
    entries.push_back({std::move(split.path), std::move(split.text), split.first, split.second, *type, playable});
    // Counts kept entries, so skipped lines do not use up the limit.
    if (entries.size() == kMaxMediaEntries) break;
  }
  return entries;
}

}  // namespace Lumvik::Services::CameraAlbum
