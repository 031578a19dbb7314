// JPEG through libjpeg(-turbo). Library errors come back through a longjmp
// to the function that set it; those functions hold no C++ objects with
// destructors past the setjmp, and release the library state on both paths.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/imaging/codecs.h"

namespace imaging::codecs::jpeg {
namespace {

// The most libjpeg may hold for whole-picture buffers (progressive and
// multi-scan files need them); a crafted header cannot make it ask for more.
constexpr long kMaxDecoderMemory = 512L << 20;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

// Cut-off data is a failure, not a picture padded with grey; other warnings
// (stray bytes between markers and the like) are tolerated, and nothing is printed.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) Fail(info);
}

void Silent(j_common_ptr) {}

void InstallErrorManager(ErrorManager& errors) {
  jpeg_std_error(&errors.base);
  errors.base.error_exit = Fail;
  errors.base.emit_message = OnMessage;
  errors.base.output_message = Silent;
}

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  bool created = false;

  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Reads the header of `data` into `decoder`; false when libjpeg refused it.
bool Open(Decompressor& decoder, Bytes data) {
  InstallErrorManager(decoder.errors);
  decoder.info.err = &decoder.errors.base;
  if (setjmp(decoder.errors.jump)) return false;
  jpeg_create_decompress(&decoder.info);
  decoder.created = true;
  decoder.info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&decoder.info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&decoder.info, TRUE);
  return true;
}

// Picks the scale (n/8) with the smallest output still covering the asked size.
bool ChooseScale(Decompressor& decoder, std::uint32_t minWidth, std::uint32_t minHeight) {
  if (setjmp(decoder.errors.jump)) return false;
  decoder.info.out_color_space = JCS_EXT_BGR;
  decoder.info.scale_denom = 8;
  for (unsigned numerator = (minWidth == 0 || minHeight == 0) ? 8 : 1; numerator <= 8; ++numerator) {
    decoder.info.scale_num = numerator;
    jpeg_calc_output_dimensions(&decoder.info);
    if (decoder.info.output_width >= minWidth && decoder.info.output_height >= minHeight) break;
  }
  return true;
}

bool ReadPixels(Decompressor& decoder, Pixels& pixels) {
  if (setjmp(decoder.errors.jump)) return false;
  jpeg_start_decompress(&decoder.info);
  while (decoder.info.output_scanline < decoder.info.output_height) {
    JSAMPROW row = pixels.Row(decoder.info.output_scanline);
    jpeg_read_scanlines(&decoder.info, &row, 1);
  }
  jpeg_finish_decompress(&decoder.info);
  return true;
}

struct Compressor {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool created = false;

  ~Compressor() {
    if (created) jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

bool Compress(Compressor& encoder, const Pixels& pixels, int quality) {
  InstallErrorManager(encoder.errors);
  encoder.info.err = &encoder.errors.base;
  if (setjmp(encoder.errors.jump)) return false;
  jpeg_create_compress(&encoder.info);
  encoder.created = true;
  jpeg_mem_dest(&encoder.info, &encoder.buffer, &encoder.size);
  encoder.info.image_width = pixels.width;
  encoder.info.image_height = pixels.height;
  const bool alpha = pixels.format == PixelFormat::Format32bppARGB;
  encoder.info.input_components = alpha ? 4 : 3;
  encoder.info.in_color_space = alpha ? JCS_EXT_BGRA : JCS_EXT_BGR;
  jpeg_set_defaults(&encoder.info);
  jpeg_set_quality(&encoder.info, quality, TRUE);
  jpeg_start_compress(&encoder.info, TRUE);
  while (encoder.info.next_scanline < encoder.info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.Row(encoder.info.next_scanline));
    jpeg_write_scanlines(&encoder.info, &row, 1);
  }
  jpeg_finish_compress(&encoder.info);
  return true;
}

}  // namespace

HRESULT ReadHeader(Bytes data, Header& header) {
  Decompressor decoder;
  if (!Open(decoder, data)) return kImageDamaged;
  header = {decoder.info.image_width, decoder.info.image_height, PixelFormat::Format24bppRGB};
  return header.width && header.height ? S_OK : kImageDamaged;
}

HRESULT Decode(Bytes data, std::uint32_t minWidth, std::uint32_t minHeight, Pixels& pixels) {
  Decompressor decoder;
  if (!Open(decoder, data) || !ChooseScale(decoder, minWidth, minHeight)) return kImageDamaged;
  const HRESULT allocated =
      AllocateDecoded(decoder.info.output_width, decoder.info.output_height, PixelFormat::Format24bppRGB, pixels);
  if (Failed(allocated)) return allocated;
  return ReadPixels(decoder, pixels) ? S_OK : kImageDamaged;
}

HRESULT Encode(const Pixels& pixels, int quality, std::vector<std::uint8_t>& encoded) {
  Compressor encoder;
  if (!Compress(encoder, pixels, quality)) return E_FAIL;
  encoded.assign(encoder.buffer, encoder.buffer + encoder.size);
  return S_OK;
}

}  // namespace imaging::codecs::jpeg
