// FreeType used directly, as the reference the engine's text is checked
// against: the DejaVu Sans files at a pixel size, advances summed, glyphs
// drawn left to right on a baseline centred in a box. Texts are of the
// Basic Multilingual Plane (one unit per code point).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace molvo_test {

class ReferenceFace {
 public:
  ReferenceFace(const std::string& file, int height) {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("no FreeType");
    const std::string path = "/usr/share/fonts/truetype/dejavu/" + file;
    if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) throw std::runtime_error("no font " + path);
    FT_Set_Pixel_Sizes(face_, 0, height);
  }
  ~ReferenceFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  ReferenceFace(const ReferenceFace&) = delete;
  ReferenceFace& operator=(const ReferenceFace&) = delete;

  // The sum of the rounded advances of the code points of `text`.
  int AdvanceSum(const std::u16string& text) {
    int sum = 0;
    for (char16_t c : text) {
      FT_Load_Char(face_, c, FT_LOAD_DEFAULT);
      sum += static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    }
    return sum;
  }

  // Coverage of a box `width` x `height` (rows top-down) with `text` from
  // column `start`, on a baseline that centres the line vertically.
  std::vector<std::uint8_t> Draw(const std::u16string& text, int start, int width, int height) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * height);
    const FT_Size_Metrics& metrics = face_->size->metrics;
    const int baseline =
        (height - static_cast<int>((metrics.height + 32) >> 6)) / 2 + static_cast<int>((metrics.ascender + 32) >> 6);
    int pen = start;
    for (char16_t c : text) {
      FT_Load_Char(face_, c, FT_LOAD_RENDER);
      const FT_GlyphSlot slot = face_->glyph;
      for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
        for (unsigned column = 0; column < slot->bitmap.width; ++column) {
          const int x = pen + slot->bitmap_left + static_cast<int>(column);
          const int y = baseline - slot->bitmap_top + static_cast<int>(row);
          if (x < 0 || y < 0 || x >= width || y >= height) continue;
          std::uint8_t& target = plane[static_cast<std::size_t>(y) * width + x];
          target = std::max(target, slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
        }
      }
      pen += static_cast<int>((slot->advance.x + 32) >> 6);
    }
    return plane;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace molvo_test
