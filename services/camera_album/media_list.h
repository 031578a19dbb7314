// The media list: the file in which the outside media indexer lists the
// pictures and videos of the camera album, and the entries read from it.
//
// The file is UTF-16LE text; byte-order marks and carriage returns are
// ignored wherever they stand, a line feed ends a line, and the first line
// without characters (or the end) ends the list. A line is
// "path:number:number:text" with empty fields skipped, so later fields move
// forward; a missing number reads 0 and a missing text empty. The file is
// outside input: it is read up to kMaxMediaListBytes, a line up to
// kMaxLineUnits, and at most kMaxMediaEntries entries are kept.
//
// Pure functions over bytes; whether a listed file exists and whether a GIF
// is animated is asked of a MediaFileProbe, so tests and fuzzing need no files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Lumvik::Services::CameraAlbum {

inline constexpr std::size_t kMaxMediaEntries = 99;
inline constexpr std::size_t kMaxMediaListBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxLineUnits = 1023;  // longer lines go on as the next line
inline constexpr std::size_t kMaxLineChars = 779;   // what is kept of a line
inline constexpr std::size_t kMaxFieldChars = 259;  // a path or text, without the terminating zero

enum class MediaFileType : std::int32_t { Photo = 0, Video = 1, Gif = 2 };

struct MediaEntry {
  std::u16string path;  // the device path, as listed
  std::u16string text;
  std::int32_t first = 0;
  std::int32_t second = 0;
  MediaFileType type = MediaFileType::Photo;
  bool playable = false;
};

// What the reader asks about the files a list names.
class MediaFileProbe {
 public:
  virtual ~MediaFileProbe() = default;
  virtual bool Exists(std::u16string_view devicePath) const = 0;
  virtual bool IsAnimatedGif(std::u16string_view devicePath) const = 0;
};

// One line split into its fields ("wcstok" rules: runs of ':' separate).
struct MediaLine {
  std::u16string path;
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::u16string text;
};
MediaLine SplitMediaLine(std::u16string_view line);

// The file type of a path by its extension, or nothing for one the album
// never lists ("wmv").
std::optional<MediaFileType> MediaFileTypeOf(std::u16string_view path);

// The lines of the file, up to the first empty one.
std::vector<std::u16string> ReadMediaListLines(std::span<const std::uint8_t> bytes);

// The entries of the file whose files exist, in file order.
std::vector<MediaEntry> ReadMediaList(std::span<const std::uint8_t> bytes, const MediaFileProbe& probe);

}  // namespace Lumvik::Services::CameraAlbum
