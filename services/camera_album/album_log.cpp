/*
 * Builds one debug line from a UTC time stamp and a caller's formatted message and writes it in a
 * single call.
 */
#include "services/camera_album/album_log.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"

namespace Lumvik::Services::CameraAlbum {

void AlbumLogList(std::u16string_view format, std::span<const formatting::Argument> arguments) {
  if (!debugout::IsOn()) return;
  const std::time_t now = std::chrono::system_clock::to_time_t(sysclock::Now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::u16string line = formatting::Format(u"%02d:%02d:%02d Album Gizmo: ", utc.tm_hour, utc.tm_min, utc.tm_sec);
  char16_t message[kAlbumMessageUnits];
  const std::size_t length = formatting::FormatInto(message, kAlbumMessageUnits, format, arguments);
  // The message goes in by length, not up to a terminator, so the length is capped to stay inside
  // the array.
  line.append(message, std::min(length, kAlbumMessageUnits)).append(u"\n");
  debugout::Write(line);
}

}  // namespace Lumvik::Services::CameraAlbum
