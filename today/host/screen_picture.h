// The Today screen's picture, the canvas the host gives its item: the
// screen's pixels, the Today screen's own window colour where no item draws.
// Text is drawn with the engine's text (molvo/font.h), DejaVu Sans at the
// screen font's 20 pixels, the font the display's text metrics measure, and
// lines follow each other at that font's height. The item's window sits at
// the screen's top-left corner, so its client coordinates are the screen's;
// what it draws is clipped to its window (SetItemArea). Each Present writes
// the whole screen as PNG to the picture's file; a file that cannot be
// written is reported once on stderr.
// Lives on the Today screen's thread.
#pragma once

#include <filesystem>

#include "platform/imaging/pixels.h"
#include "today/common/item_canvas.h"

namespace today {

class ScreenPicture final : public ItemCanvas {
 public:
  ScreenPicture(int width, int height, std::filesystem::path file);

  void FillRect(const win::RECT& rect, std::uint32_t color) override;
  void DrawLogo(const imaging::Pixels& logo, const win::RECT& rect) override;
  void DrawText(std::u16string_view text, const win::RECT& rect, std::uint32_t color, std::uint32_t format) override;
  void Present() override;

  // Where the item's window lies (its client rectangle); the item draws nowhere else.
  void SetItemArea(const win::RECT& area) { itemArea_ = area; }
  // The screen without an item, presented.
  void ShowEmpty();

  const imaging::Pixels& Pixels() const { return pixels_; }

 private:
  // Mixes `bgr` over the pixel at x, y by `alpha` (0..255); outside the item's area: nothing.
  void Blend(int x, int y, const std::uint8_t* bgr, std::uint32_t alpha);
  void FillScreen(std::uint32_t color);

  imaging::Pixels pixels_;
  win::RECT itemArea_{};
  std::filesystem::path file_;
  int lineStep_;
  bool writeFailureReported_ = false;
};

}  // namespace today
