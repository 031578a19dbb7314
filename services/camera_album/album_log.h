// The camera album's debug lines: "hh:mm:ss Album Gizmo: <message>\n" on the
// debug output (the time in UTC). A message is formatted into 256 units, so
// at most 255 of it are written. Failures name the source they come from and
// a line number in it, so that readers of the output can tell them apart.
// Nothing is formatted while the debug output is off. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/string/formatter.h"

namespace Lumvik::Services::CameraAlbum {

inline constexpr std::size_t kAlbumMessageUnits = 255;

// Where a failure line says it comes from.
inline constexpr char16_t kAlbumSource[] = u".\\CameraAlbum.cpp";
inline constexpr char16_t kModuleSource[] = u".\\QorAlbumModule.cpp";
inline constexpr char16_t kSessionSource[] = u".\\caps\\Session.cpp";
inline constexpr char16_t kBufferSource[] = u".\\caps\\Buffer.cpp";
inline constexpr char16_t kVideoObjectSource[] = u".\\QorVideoThumnail.cpp";

void AlbumLogList(std::u16string_view format, std::span<const formatting::Argument> arguments);

template <class... Args>
void AlbumLog(std::u16string_view format, const Args&... args) {
  const std::array<formatting::Argument, sizeof...(Args)> arguments{formatting::Argument(args)...};
  AlbumLogList(format, arguments);
}

// "ERROR <path> <source> <line>".
inline void LogPathFailure(std::u16string_view path, const char16_t* source, std::int32_t line) {
  AlbumLog(u"ERROR %s %s %d", path, source, line);
}

// "ERROR <number> <source> <line>": an index, a count or an error number.
inline void LogNumberFailure(std::int32_t number, const char16_t* source, std::int32_t line) {
  AlbumLog(u"ERROR %d %s %d", number, source, line);
}

// "ERROR <source> <line>".
inline void LogSourceFailure(const char16_t* source, std::int32_t line) { AlbumLog(u"ERROR %s %d", source, line); }

}  // namespace Lumvik::Services::CameraAlbum
