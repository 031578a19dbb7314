/*
 * Encodes a clip of one flat colour as MPEG-4 video in an MP4 file. WriteTestVideo sets up muxer,
 * encoder and stream, then paints each frame and hands it to Drain, which moves finished packets
 * into the file. A last Drain without a frame empties the encoder before the trailer is written.
 * The FFmpeg objects live in one Output, so an early return releases whatever exists by then.
 */
#include "programs/album_demo_maker/test_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <memory>

namespace {

struct Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Output() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // The file is closed first because pb belongs to the context freed next, which does not close
    // it.
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

// A null frame starts the flush; the loop normally ends when the encoder wants more input or is
// empty.
bool Drain(Output& out, AVStream* stream, const AVFrame* frame) {
  if (avcodec_send_frame(out.encoder, frame) < 0) return false;
  while (avcodec_receive_packet(out.encoder, out.packet) == 0) {
    // Encoder ticks are tenths of a second; with a stream base of 1/10240, tick 3 becomes 3072.
    av_packet_rescale_ts(out.packet, out.encoder->time_base, stream->time_base);
    out.packet->stream_index = stream->index;
    if (av_interleaved_write_frame(out.format, out.packet) < 0) return false;
  }
  return true;
}

// Y, U and V of an RGB colour (BT.601, limited range).
void FillYuv(AVFrame& frame, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // For (142, 68, 173) this gives Y 16 + 87 = 103, U 128 + 34 = 162 and V 128 + 24 = 152.
  const auto y = static_cast<std::uint8_t>(16 + (66 * r + 129 * g + 25 * b) / 256);
  const auto u = static_cast<std::uint8_t>(128 + (-38 * r - 74 * g + 112 * b) / 256);
  const auto v = static_cast<std::uint8_t>(128 + (112 * r - 94 * g - 18 * b) / 256);
  for (int row = 0; row < frame.height; ++row) std::fill_n(frame.data[0] + row * frame.linesize[0], frame.width, y);
  // 4:2:0 chroma planes have half the width and height: 32 x 24 for a 64 x 48 frame.
  for (int row = 0; row < frame.height / 2; ++row) {
    std::fill_n(frame.data[1] + row * frame.linesize[1], frame.width / 2, u);
    std::fill_n(frame.data[2] + row * frame.linesize[2], frame.width / 2, v);
  }
}

}  // namespace

bool WriteTestVideo(const std::filesystem::path& file, int width, int height, int frames, std::uint8_t r,
                    std::uint8_t g, std::uint8_t b) {
  Output out;
  if (avformat_alloc_output_context2(&out.format, nullptr, "mp4", file.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* stream = codec ? avformat_new_stream(out.format, nullptr) : nullptr;
  out.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!stream || !out.encoder) return false;
  out.encoder->width = width;
  out.encoder->height = height;
  out.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  out.encoder->time_base = {1, 10};
  out.encoder->gop_size = 10;
  // Must be set before avcodec_open2, so that the codec headers go to extradata for the
  // container's header.
  if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(out.encoder, codec, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(stream->codecpar, out.encoder) < 0) return false;
  // Only a hint: avformat_write_header may choose another base, which is why Drain rescales.
  stream->time_base = out.encoder->time_base;
  if (avio_open(&out.format->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(out.format, nullptr) < 0) return false;
  out.frame = av_frame_alloc();
  out.packet = av_packet_alloc();
  if (!out.frame || !out.packet) return false;
  out.frame->format = AV_PIX_FMT_YUV420P;
  out.frame->width = width;
  out.frame->height = height;
  if (av_frame_get_buffer(out.frame, 0) < 0) return false;
  for (int index = 0; index < frames; ++index) {
    // The encoder may still hold the previous buffer; this gives the frame its own before
    // repainting.
    if (av_frame_make_writable(out.frame) < 0) return false;
    FillYuv(*out.frame, r, g, b);
    out.frame->pts = index;
    if (!Drain(out, stream, out.frame)) return false;
  }
  return Drain(out, stream, nullptr) && av_write_trailer(out.format) == 0;
}
