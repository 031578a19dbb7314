// Reads arbitrary bytes as the camera album's media list (every file
// exists; GIFs are probed on the bytes themselves) and the GIF walk.
#include <cstddef>
#include <cstdint>
#include <span>

#include "services/camera_album/animated_gif.h"
#include "services/camera_album/media_list.h"

namespace {

using namespace Lumvik::Services::CameraAlbum;

class EverythingExists final : public MediaFileProbe {
 public:
  explicit EverythingExists(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Exists(std::u16string_view) const override { return true; }
  bool IsAnimatedGif(std::u16string_view) const override {
    return Lumvik::Services::CameraAlbum::IsAnimatedGif(bytes_);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto entries = ReadMediaList(bytes, EverythingExists(bytes));
  if (entries.size() > kMaxMediaEntries) __builtin_trap();
  for (const MediaEntry& entry : entries) {
    if (entry.path.empty() || entry.path.size() > kMaxFieldChars || entry.text.size() > kMaxFieldChars)
      __builtin_trap();
  }
  return 0;
}
