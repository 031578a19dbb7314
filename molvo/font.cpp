/*
 * Draws one line of text into an image with FreeType. RenderText gets a sized face from the
 * FontLibrary cache, measures the line, adds glyphs and bars to a coverage plane as large as the
 * box, colours the plane and turns the result bottom-up; MeasureText stops after measuring. Opened
 * faces are kept, while sized faces and their glyphs sit in caches that are emptied when full.
 * These caches are shared and take no lock, so calls must not overlap.
 */
#include "molvo/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "molvo_base/debug.h"

namespace molvo {

namespace {

// Bounds that keep what scripts can ask for from filling memory.
constexpr std::int32_t kMaxFontHeight = static_cast<std::int32_t>(kMaxTextureSide);
// A full cache is emptied as a whole and filled again on demand, so these limits bound memory, not
// what can be drawn.
constexpr std::size_t kMaxGlyphsPerSize = 4096;
constexpr std::size_t kMaxSizes = 64;

// A default Glyph has neither coverage nor advance, so a character that fails to load draws
// nothing and leaves the pen where it is.
struct Glyph {
  std::int32_t left = 0;  // from the pen to the bitmap's left edge
  std::int32_t top = 0;   // from the baseline up to the bitmap's top row
  std::int32_t width = 0;
  std::int32_t rows = 0;
  std::int32_t advance = 0;
  std::vector<std::uint8_t> coverage;  // rows top-down
};

// Rounds 26.6 fixed point (64 units to a pixel) to the nearest pixel: 96 gives 2, 95 gives 1.
std::int32_t Pixels26Dot6(FT_Pos value) { return static_cast<std::int32_t>((value + 32) >> 6); }

// One face at one size, with the glyphs it has rasterised.
class SizedFace {
 public:
  // Sizes of one font share its face, so each object owns an FT_Size and activates it before
  // setting the height, which acts on the active size. On failure size_ stays or becomes null, and
  // the metrics must not be read.
  SizedFace(FT_Face face, std::int32_t height) : face_(face) {
    if (FT_New_Size(face_, &size_) != 0) return;
    FT_Activate_Size(size_);
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(height)) != 0) {
      FT_Done_Size(size_);
      size_ = nullptr;
    }
  }
  ~SizedFace() {
    // The face stays open, since other sizes use it and FontLibrary keeps it.
    if (size_) FT_Done_Size(size_);
  }
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  bool IsUsable() const { return size_ != nullptr; }
  std::int32_t Ascender() const { return Pixels26Dot6(size_->metrics.ascender); }
  std::int32_t LineHeight() const { return Pixels26Dot6(size_->metrics.height); }
  // Distances from the baseline upwards, and line thicknesses, in pixels.
  std::int32_t FontUnits(FT_Short value) const { return Pixels26Dot6(FT_MulFix(value, size_->metrics.y_scale)); }
  std::int32_t UnderlineOffset() const { return FontUnits(face_->underline_position); }
  // At least one pixel, or a thin line would round to nothing at small heights.
  std::int32_t UnderlineThickness() const { return std::max(1, FontUnits(face_->underline_thickness)); }
  std::pair<std::int32_t, std::int32_t> Strikeout() const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // A font without an OS/2 table gets its strikeout a third of the ascender above the baseline.
    if (!os2) return {Ascender() / 3, UnderlineThickness()};
    return {FontUnits(os2->yStrikeoutPosition), std::max(1, FontUnits(os2->yStrikeoutSize))};
  }

  const Glyph& GetGlyph(char32_t codePoint) {
    if (auto found = glyphs_.find(codePoint); found != glyphs_.end()) return found->second;
    // Clearing ends references returned earlier, so a caller must finish with one glyph before
    // asking for the next.
    if (glyphs_.size() >= kMaxGlyphsPerSize) glyphs_.clear();
    return glyphs_.emplace(codePoint, Rasterise(codePoint)).first->second;
  }

  std::int32_t Measure(std::u16string_view text);

 private:
  Glyph Rasterise(char32_t codePoint) const {
    Glyph glyph;
    // Another size of the same face may have been active last, and glyphs load at the active size.
    FT_Activate_Size(size_);
    if (FT_Load_Char(face_, codePoint, FT_LOAD_RENDER) != 0) return glyph;
    const FT_GlyphSlot slot = face_->glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = Pixels26Dot6(slot->advance.x);
    const FT_Bitmap& bitmap = slot->bitmap;
    // Other bitmap formats are not copied; such a glyph keeps its advance but shows nothing.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;
    glyph.width = static_cast<std::int32_t>(bitmap.width);
    glyph.rows = static_cast<std::int32_t>(bitmap.rows);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
    for (std::int32_t row = 0; row < glyph.rows; ++row) {
      // The pitch, the step in bytes between rows, can differ from the width, so rows are copied
      // one by one into a buffer without gaps.
      const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      std::copy(source, source + glyph.width, glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
    }
    return glyph;
  }

  FT_Face face_;
  FT_Size size_ = nullptr;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

// Calls `each` with every code point of UTF-16 `text`.
template <typename Each>
void ForEachCodePoint(std::u16string_view text, Each each) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second unit: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      each(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner becomes the replacement character.
      each(U'\uFFFD');
    } else {
      each(unit);
    }
  }
}

std::int32_t SizedFace::Measure(std::u16string_view text) {
  std::int32_t width = 0;
  // Sums the same rounded advances that move the pen in RenderText, so alignment and bars fit the
  // drawn line.
  ForEachCodePoint(text, [&](char32_t codePoint) { width += GetGlyph(codePoint).advance; });
  return width;
}

const char* FileOf(const FontDescription& font) {
  if (font.bold && font.italic) return "DejaVuSans-BoldOblique.ttf";
  if (font.bold) return "DejaVuSans-Bold.ttf";
  if (font.italic) return "DejaVuSans-Oblique.ttf";
  return "DejaVuSans.ttf";
}

constexpr const char* kRegularFile = "DejaVuSans.ttf";

// The process's FreeType library and the faces opened with it. Never
// destroyed: text may be measured during process exit.
class FontLibrary {
 public:
  static FontLibrary& Instance() {
    static FontLibrary& library = *new FontLibrary;
    return library;
  }

  // The face of `font` at its height; null when it cannot be had.
  SizedFace* Find(const FontDescription& font) {
    if (font.height <= 0 || font.height > kMaxFontHeight) return nullptr;
    FT_Face face = OpenFace(FileOf(font));
    if (!face) face = OpenFace(kRegularFile);  // a style the folder lacks draws upright
    if (!face) return nullptr;
    // The key holds the face, not the style, so styles that fell back to the regular face share
    // one entry.
    const auto key = std::make_pair(face, font.height);
    if (auto found = sizes_.find(key); found != sizes_.end()) return found->second.get();
    // This destroys the cached sized faces, so a pointer from an earlier Find must not be kept
    // across calls. The FT_Face handles in faces_ survive.
    if (sizes_.size() >= kMaxSizes) sizes_.clear();
    auto sized = std::make_unique<SizedFace>(face, font.height);
    if (!sized->IsUsable()) return nullptr;
    return sizes_.emplace(key, std::move(sized)).first->second.get();
  }

 private:
  FontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      Report("molvo: FreeType could not be initialised; text is not drawn");
    }
  }

  FT_Face OpenFace(const std::string& file) {
    if (auto found = faces_.find(file); found != faces_.end()) return found->second;
    FT_Face face = nullptr;
    const std::string path = kFontFolder + file;
    if (library_ && FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
      face = nullptr;
      // Only the regular file is reported, because Find replaces a missing style with it.
      if (file == kRegularFile) {
        Report("molvo: the font " + path +
               (std::filesystem::exists(path) ? " cannot be read" : " is missing (install fonts-dejavu-core)") +
               "; text is not drawn");
      }
    }
    // Failures are stored as well, so a file that cannot be opened is tried and reported once.
    faces_.emplace(file, face);
    return face;
  }

  static void Report(const std::string& error) {
    std::cerr << error << '\n';
    Debug::Trace(error);
  }

  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;  // null: the file could not be opened
  std::map<std::pair<FT_Face, std::int32_t>, std::unique_ptr<SizedFace>> sizes_;
};

// A coverage plane of the box, top-down, which glyphs and lines are added to.
class CoveragePlane {
 public:
  CoveragePlane(std::int32_t width, std::int32_t height)
      : width_(width), height_(height), coverage_(static_cast<std::size_t>(width) * height) {}

  void AddGlyph(const Glyph& glyph, std::int32_t penX, std::int32_t baseline) {
    const std::int32_t left = penX + glyph.left, top = baseline - glyph.top;
    // The loop bounds clip the glyph to the box: with top at -3, drawing begins at glyph row 3.
    for (std::int32_t row = std::max(0, -top); row < glyph.rows && top + row < height_; ++row) {
      const std::uint8_t* source = glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width;
      std::uint8_t* target = At(0, top + row);
      for (std::int32_t column = std::max(0, -left); column < glyph.width && left + column < width_; ++column) {
        // Where glyphs overlap the stronger coverage wins, which cannot overflow a byte as a sum
        // could.
        target[left + column] = std::max(target[left + column], source[column]);
      }
    }
  }

  // Full coverage over columns [left, right) and rows [top, top + thickness).
  void AddBar(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t thickness) {
    for (std::int32_t y = std::max(0, top); y < top + thickness && y < height_; ++y) {
      std::uint8_t* row = At(0, y);
      // Clamping both ends turns a bar wholly beside the box into an empty range.
      std::fill(row + std::clamp(left, 0, width_), row + std::clamp(right, 0, width_), std::uint8_t{255});
    }
  }

  // The box as 0xAARRGGBB words, rows top-down: `color` at its coverage.
  std::vector<std::uint32_t> Colour(Color color) const {
    std::vector<std::uint32_t> words(coverage_.size());
    const std::uint32_t rgb = color.ToArgb() & 0x00FFFFFFu;
    for (std::size_t i = 0; i < coverage_.size(); ++i) {
      // Coverage scales only the alpha, rounded to nearest: alpha 128 at coverage 128 gives (16384
      // + 127) / 255 = 64. The colour bits are set even where the alpha is 0.
      words[i] = ((std::uint32_t{color.a} * coverage_[i] + 127) / 255) << 24 | rgb;
    }
    return words;
  }

 private:
  std::uint8_t* At(std::int32_t x, std::int32_t y) {
    return coverage_.data() + static_cast<std::size_t>(y) * width_ + x;
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint8_t> coverage_;
};

// Text wider than the box gets a negative start: 140 in a box of 100 starts at -20 centred and at
// -40 right-aligned, and the plane cuts off what sticks out.
std::int32_t LineStart(TextAlignment alignment, std::int32_t boxWidth, std::int32_t textWidth) {
  switch (alignment) {
    case TextAlignment::Left: return 0;
    case TextAlignment::Centre: return (boxWidth - textWidth) / 2;
    case TextAlignment::Right: return boxWidth - textWidth;
  }
  return 0;
}

}  // namespace

std::int32_t MeasureText(std::u16string_view text, const FontDescription& font) {
  SizedFace* face = FontLibrary::Instance().Find(font);
  return face ? face->Measure(text) : 0;
}

bool RenderText(std::u16string_view text, const TextLayout& layout, Image& image) {
  const auto maxSide = static_cast<std::int32_t>(kMaxTextureSide);
  if (layout.width <= 0 || layout.height <= 0 || layout.width > maxSide || layout.height > maxSide) return false;
  SizedFace* face = FontLibrary::Instance().Find(layout.font);
  if (!face) return false;
  const std::int32_t textWidth = face->Measure(text);
  const std::int32_t start = LineStart(layout.alignment, layout.width, textWidth);
  // Centres the line's height in the box, then goes down to the baseline: box 40, line height 24
  // and ascender 19 give 8 + 19 = 27.
  const std::int32_t baseline = (layout.height - face->LineHeight()) / 2 + face->Ascender();
  CoveragePlane plane(layout.width, layout.height);
  std::int32_t penX = start;
  ForEachCodePoint(text, [&](char32_t codePoint) {
    const Glyph& glyph = face->GetGlyph(codePoint);
    plane.AddGlyph(glyph, penX, baseline);
    penX += glyph.advance;
  });
  if (layout.font.underline) {
    const std::int32_t thickness = face->UnderlineThickness();
    // Font offsets count upwards and rows downwards, hence the subtraction: baseline 27, offset -2
    // and thickness 2 fill rows 28 and 29.
    plane.AddBar(start, start + textWidth, baseline - face->UnderlineOffset() - thickness / 2, thickness);
  }
  if (layout.font.strikeout) {
    const auto [offset, thickness] = face->Strikeout();
    plane.AddBar(start, start + textWidth, baseline - offset, thickness);
  }
  const std::vector<std::uint32_t> words = plane.Colour(layout.color);
  // Built aside, so the caller's image keeps its old picture when this returns false.
  Image drawn;
  if (!drawn.LoadMemory(words.data(), layout.width, layout.height, 32)) return false;
  drawn.FlipVertical();
  image = std::move(drawn);
  return true;
}

}  // namespace molvo
