/*
 * Puts a lazily loaded decoding module behind GrabThumbnail. A grab that a test makes fail, or one
 * with an empty box, returns before the module is touched; others get the entry point from Decoder
 * and call through it. A missing module and an undecodable file both come back as an empty result.
 */
#include "platform/video_thumbnail/video_thumbnail.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "platform/stand_in/stand_in.h"
#include "platform/video_thumbnail/ffmpeg_decoder.h"
#include "platform/video_thumbnail/test_control.h"

namespace video {
namespace {

stand_in::FailureCountdown failingGrabs;

using DecodeFunction = decltype(&LumvikDecodeVideoThumbnail);

// The decoding module's entry point, loaded on the first call; null (said
// once on stderr) when the module cannot be loaded.
DecodeFunction Decoder() {
  static std::once_flag loaded;
  static DecodeFunction decode = nullptr;
  // Threads that arrive during the first load wait for it. A failed load is not tried again, so
  // later calls return null at once.
  std::call_once(loaded, [] {
    // The handle is never closed, which keeps the function pointer valid for the life of the
    // process.
    void* module = dlopen(LUMVIK_VIDEO_DECODER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module) decode = reinterpret_cast<DecodeFunction>(dlsym(module, "LumvikDecodeVideoThumbnail"));
    if (!decode) std::fprintf(stderr, "video thumbnails: cannot load %s\n", LUMVIK_VIDEO_DECODER_MODULE);
  });
  return decode;
}

}  // namespace

std::optional<imaging::Pixels> GrabThumbnail(const std::filesystem::path& path, std::uint32_t boxWidth,
                                             std::uint32_t boxHeight) {
  if (failingGrabs.NextCallFails() || boxWidth == 0 || boxHeight == 0) return std::nullopt;
  const DecodeFunction decode = Decoder();
  imaging::Pixels thumbnail;
  if (!decode || !decode(path.c_str(), boxWidth, boxHeight, &thumbnail)) return std::nullopt;
  return thumbnail;
}

namespace testing {

void FailNextGrabs(std::uint32_t count) { failingGrabs.FailNext(count); }

}  // namespace testing
}  // namespace video
