// GIF through giflib, decoded record by record: the first frame is drawn on
// a transparent canvas of the logical screen's size, with its transparent
// colour left clear. Frames are size-checked before any line is read.

#include <gif_lib.h>

#include <algorithm>
#include <new>

#include "platform/imaging/codecs.h"

namespace imaging::codecs::gif {
namespace {

// Read position within the encoded data. The offset never passes data.size(), so the subtraction
// in ReadFromMemory cannot wrap.
struct MemoryReader {
  Bytes data;
  std::size_t offset = 0;
};

// Called by giflib whenever it wants bytes. With 10 bytes left and 16 wanted it hands over 10,
// then 0 on the next call; giflib takes the shortfall as a read error, which ends up as
// kImageDamaged.
int ReadFromMemory(GifFileType* file, GifByteType* target, int count) {
  auto* reader = static_cast<MemoryReader*>(file->UserData);
  const std::size_t available = reader->data.size() - reader->offset;
  // A negative count would turn into a huge size_t, so it is raised to zero first.
  const std::size_t taken = std::min(available, static_cast<std::size_t>(std::max(count, 0)));
  std::copy_n(reader->data.data() + reader->offset, taken, target);
  reader->offset += taken;
  return static_cast<int>(taken);
}

// Owns the giflib handle for one decode. giflib keeps the address of source, and the destructor
// closes file, so a reader must not be copied or moved. When opening fails, file stays null and
// Decode has to check it.
struct GifReader {
  MemoryReader source;
  GifFileType* file = nullptr;

  explicit GifReader(Bytes data) : source{data} {
    int error = 0;
    file = DGifOpen(&source, ReadFromMemory, &error);
  }
  ~GifReader() {
    int error = 0;
    if (file) DGifCloseFile(file, &error);
  }
};

// Reads the current frame's indices, undoing interlacing.
bool ReadIndices(GifFileType* file, std::vector<GifPixelType>& indices) {
  const GifImageDesc& frame = file->Image;
  const auto width = static_cast<std::size_t>(frame.Width);
  // May throw bad_alloc, which DrawFirstFrame catches; it has also checked the frame's size by
  // then.
  indices.resize(width * static_cast<std::size_t>(frame.Height));
  // giflib unpacks one continuous stream, so lines must be fetched in stored order; row only says
  // where each one lands.
  auto readRow = [&](int row) { return DGifGetLine(file, indices.data() + row * width, frame.Width) == GIF_OK; };
  if (!frame.Interlace) {
    for (int row = 0; row < frame.Height; ++row)
      if (!readRow(row)) return false;
    return true;
  }
  // An interlaced frame stores its rows in four passes. With 10 rows they arrive as 0, 8, then 4,
  // then 2, 6, then 1, 3, 5, 7, 9, which fills each row once.
  constexpr int kOffsets[] = {0, 4, 2, 1};
  constexpr int kSteps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int row = kOffsets[pass]; row < frame.Height; row += kSteps[pass])
      if (!readRow(row)) return false;
  return true;
}

// Paints the frame's colours onto the canvas, clipped to it; indices outside
// the colour map stay transparent like the transparent colour.
void Paint(const GifFileType* file, const std::vector<GifPixelType>& indices, int transparent, Pixels& canvas) {
  const GifImageDesc& frame = file->Image;
  // The frame's own colour map goes before the global one. DrawFirstFrame has made sure that one
  // of them exists.
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : file->SColorMap;
  for (int row = 0; row < frame.Height; ++row) {
    const long y = static_cast<long>(frame.Top) + row;
    // A frame may reach beyond the canvas: with Top 90 and 20 rows on a canvas 100 high, rows 0 to
    // 9 are painted and the rest skipped.
    if (y < 0 || y >= static_cast<long>(canvas.height)) continue;
    std::uint8_t* out = canvas.Row(static_cast<std::uint32_t>(y));
    for (int column = 0; column < frame.Width; ++column) {
      const long x = static_cast<long>(frame.Left) + column;
      const int index = indices[static_cast<std::size_t>(row) * frame.Width + column];
      // Skipped pixels are not written at all, so the canvas must arrive cleared.
      if (x < 0 || x >= static_cast<long>(canvas.width) || index == transparent || index >= colours->ColorCount)
        continue;
      const GifColorType& colour = colours->Colors[index];
      std::uint8_t* pixel = out + x * 4;
      // Pixels are held as blue, green, red, alpha.
      pixel[0] = colour.Blue;
      pixel[1] = colour.Green;
      pixel[2] = colour.Red;
      pixel[3] = 255;
    }
  }
}

// Reads records up to the first frame; graphics control blocks on the way
// give its transparent colour.
HRESULT DrawFirstFrame(GifFileType* file, Pixels& canvas) {
  // This value is -1, which no index equals, so without a control block nothing is treated as
  // transparent.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(file, &record) != GIF_OK) return kImageDamaged;
    if (record == TERMINATE_RECORD_TYPE) return kImageDamaged;  // no frame at all
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(file, &code, &block) != GIF_OK) return kImageDamaged;
      // block[0] is the length of the data after it; a shorter block has no complete control data.
      // If several come before the frame, the last readable one counts.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
      }
      // The remaining sub-blocks must be read up to the null that ends them, or the next record
      // would start in the middle of this one.
      while (block)
        if (DGifGetExtensionNext(file, &block) != GIF_OK) return kImageDamaged;
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return kImageDamaged;
    if (DGifGetImageDesc(file) != GIF_OK) return kImageDamaged;
    const GifImageDesc& frame = file->Image;
    if (!(frame.ColorMap || file->SColorMap)) return kImageDamaged;
    // The frame has its own size, which can exceed the canvas already checked, and ReadIndices
    // allocates width times height from it.
    if (const HRESULT result = CheckDecodedDimensions(frame.Width, frame.Height); Failed(result)) return result;
    std::vector<GifPixelType> indices;
    try {
      // Painting waits until all lines are read, so a cut-off frame fails without leaving part of
      // a picture on the canvas.
      if (!ReadIndices(file, indices)) return kImageDamaged;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    Paint(file, indices, transparent, canvas);
    return S_OK;
  }
}

}  // namespace

HRESULT ReadHeader(Bytes data, Header& header) {
  // Six signature bytes and the seven-byte screen descriptor. Sizes are little-endian: bytes 0x40
  // 0x01 give 64 + 256 = 320.
  if (data.size() < 13) return kImageDamaged;
  header.width = data[6] | (data[7] << 8);
  header.height = data[8] | (data[9] << 8);
  // Reported with alpha whatever the colours are, to match Decode, where parts of the canvas can
  // stay clear.
  header.format = PixelFormat::Format32bppARGB;
  return header.width && header.height ? S_OK : kImageDamaged;
}

HRESULT Decode(Bytes data, Pixels& pixels) {
  GifReader reader(data);
  if (!reader.file) return kImageDamaged;
  const auto width = static_cast<std::uint32_t>(reader.file->SWidth);
  const auto height = static_cast<std::uint32_t>(reader.file->SHeight);
  // The canvas takes the logical screen's size, as ReadHeader reports it, not the frame's. If
  // drawing fails later, pixels is already allocated, so callers must go by the return code.
  if (const HRESULT result = AllocateDecoded(width, height, PixelFormat::Format32bppARGB, pixels); Failed(result)) {
    return result;
  }
  return DrawFirstFrame(reader.file, pixels);
}

}  // namespace imaging::codecs::gif
