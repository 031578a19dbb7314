#include "platform/video_thumbnail/video_thumbnail.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/video_thumbnail/ffmpeg_decoder.h"
#include "platform/video_thumbnail/test_control.h"

namespace video {
namespace {

std::atomic<std::uint32_t> failingGrabs{0};

bool TakeInjectedFailure() {
  std::uint32_t left = failingGrabs.load();
  while (left > 0 && !failingGrabs.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

using DecodeFunction = decltype(&LumvikDecodeVideoThumbnail);

// The decoding module's entry point, loaded on the first call; null (said
// once on stderr) when the module cannot be loaded.
DecodeFunction Decoder() {
  static std::once_flag loaded;
  static DecodeFunction decode = nullptr;
  std::call_once(loaded, [] {
    void* module = dlopen(LUMVIK_VIDEO_DECODER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module) decode = reinterpret_cast<DecodeFunction>(dlsym(module, "LumvikDecodeVideoThumbnail"));
    if (!decode) std::fprintf(stderr, "video thumbnails: cannot load %s\n", LUMVIK_VIDEO_DECODER_MODULE);
  });
  return decode;
}

}  // namespace

std::optional<imaging::Pixels> GrabThumbnail(const std::filesystem::path& path, std::uint32_t boxWidth,
                                             std::uint32_t boxHeight) {
  if (TakeInjectedFailure() || boxWidth == 0 || boxHeight == 0) return std::nullopt;
  const DecodeFunction decode = Decoder();
  imaging::Pixels thumbnail;
  if (!decode || !decode(path.c_str(), boxWidth, boxHeight, &thumbnail)) return std::nullopt;
  return thumbnail;
}

namespace testing {

void FailNextGrabs(std::uint32_t count) { failingGrabs = count; }

}  // namespace testing
}  // namespace video
