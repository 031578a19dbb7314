// The FFmpeg side of the video thumbnailer, built as a module of its own: the
// shell loads it (and FFmpeg's many libraries) only when it first needs a
// video's picture, not at start.

#include "platform/video_thumbnail/ffmpeg_decoder.h"
#include "platform/video_thumbnail/video_thumbnail.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>
#include <optional>

namespace video {
namespace {

struct FormatCloser {
  // FFmpeg's function takes the pointer's address and nulls it, so the by-value parameter serves
  // as the copy to be cleared. The next three deleters work the same way.
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// The decoder of the file's best video stream, and that stream's index.
CodecPtr OpenDecoder(AVFormatContext& format, int& streamIndex) {
  const AVCodec* codec = nullptr;
  streamIndex = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (streamIndex < 0 || !codec) return nullptr;
  const AVCodecParameters* parameters = format.streams[streamIndex]->codecpar;
  // Tested on the declared size before the decoder is opened, so an oversized stream costs no
  // decoding. A side of 8192 passes, 8193 does not.
  if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxVideoSide ||
      parameters->height > kMaxVideoSide) {
    return nullptr;
  }
  CodecPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) return nullptr;
  // Must be set before avcodec_open2. A single thread avoids the extra frames of delay that frame
  // threading adds before the first picture.
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

// The first picture the decoder gives for the stream's packets.
FramePtr DecodeFirstFrame(AVFormatContext& format, AVCodecContext& decoder, int streamIndex) {
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return nullptr;
  // Packets of other streams count towards the limit too, so a file with much audio before its
  // first picture can use it up.
  for (int read = 0; read < kMaxPacketsRead && av_read_frame(&format, packet.get()) >= 0; ++read) {
    const bool ours = packet->stream_index == streamIndex;
    const int sent = ours ? avcodec_send_packet(&decoder, packet.get()) : 0;
    // The packet is reused by the next read, so its data is released here on every path; the
    // decoder keeps its own reference to what it was sent.
    av_packet_unref(packet.get());
    if (sent < 0) return nullptr;
    // A nonzero result usually means the decoder needs more packets, so the loop goes on.
    if (ours && avcodec_receive_frame(&decoder, frame.get()) == 0) return frame;
  }
  // Reached at the end of the file or at the packet limit. A very short clip may give its picture
  // only here, since decoders can hold frames back for reordering.
  avcodec_send_packet(&decoder, nullptr);  // drain what the decoder still holds
  if (avcodec_receive_frame(&decoder, frame.get()) == 0) return frame;
  return nullptr;
}

std::optional<imaging::Pixels> ScaleToFit(const AVFrame& frame, std::uint32_t boxWidth, std::uint32_t boxHeight) {
  // The size is tested again because a decoded frame can differ from what the container declared.
  if (frame.width <= 0 || frame.height <= 0 || frame.width > kMaxVideoSide || frame.height > kMaxVideoSide) {
    return std::nullopt;
  }
  // The smaller ratio makes both sides fit. A 640 x 480 frame in a 320 x 320 box has ratios 0.5
  // and 0.67, so it becomes 320 x 240. A frame smaller than the box is enlarged.
  const double scale =
      std::min(static_cast<double>(boxWidth) / frame.width, static_cast<double>(boxHeight) / frame.height);
  // Fractions are cut off, and a side never drops to 0: 8192 x 10 in a 100 x 100 box gives a
  // height of 0.12, which becomes 1.
  const auto width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(frame.width * scale));
  const auto height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(frame.height * scale));
  imaging::Pixels pixels;
  if (imaging::Failed(imaging::Allocate(width, height, imaging::PixelFormat::Format32bppARGB, pixels))) {
    return std::nullopt;
  }
  // BGRA names the byte order in memory, which is how a 32-bit ARGB value lies on a little-endian
  // machine.
  std::unique_ptr<SwsContext, ScalerFreer> scaler(
      sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), static_cast<int>(width),
                     static_cast<int>(height), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return std::nullopt;
  // BGRA is a packed format, so only the first plane has a target and a stride.
  std::uint8_t* targets[4] = {pixels.bytes.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(pixels.stride), 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, targets, strides) <= 0) {
    return std::nullopt;
  }
  return pixels;
}

std::optional<imaging::Pixels> DecodeThumbnail(const char* path, std::uint32_t boxWidth, std::uint32_t boxHeight) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path, nullptr, nullptr) < 0) return std::nullopt;
  // Ownership starts only after success, because avformat_open_input frees the context itself when
  // it fails.
  FormatPtr format(opened);
  // Some containers carry no full stream description in their header; this reads ahead to fill in
  // the parameters that OpenDecoder checks.
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
  int streamIndex = -1;
  CodecPtr decoder = OpenDecoder(*format, streamIndex);
  if (!decoder) return std::nullopt;
  FramePtr frame = DecodeFirstFrame(*format, *decoder, streamIndex);
  if (!frame) return std::nullopt;
  return ScaleToFit(*frame, boxWidth, boxHeight);
}

}  // namespace
}  // namespace video

// C linkage keeps the exported name unmangled, so dlsym can find it. On false, `thumbnail` is left
// untouched.
extern "C" bool LumvikDecodeVideoThumbnail(const char* path, std::uint32_t boxWidth, std::uint32_t boxHeight,
                                           imaging::Pixels* thumbnail) {
  std::optional<imaging::Pixels> decoded = video::DecodeThumbnail(path, boxWidth, boxHeight);
  if (!decoded) return false;
  *thumbnail = std::move(*decoded);
  return true;
}
