/*
 * Composes the screen in a 32-bit pixel buffer and writes it out as a PNG on each Present.
 * Rectangles, logos and text all reach the buffer through Blend, which clips them to the item's
 * area; FillScreen writes directly, so it covers the whole screen. The item's area starts empty,
 * so SetItemArea must come before any drawing that is meant to show. Text is first broken into
 * lines, then each line is rendered apart and its alpha laid over the pixels in the wanted colour.
 */
#include "today/host/screen_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "molvo/font.h"
#include "platform/display/text_metrics.h"
#include "platform/imaging/codecs.h"
#include "platform/windows/metrics.h"

namespace today {

namespace {

constexpr std::uint32_t kOpaque = 255;

// 0x00BBGGRR as the bytes B, G, R of a pixel.
std::array<std::uint8_t, 3> PixelBytes(std::uint32_t color) {
  // Each cast keeps the low byte after the shift: 0x00112233 gives 0x11, 0x22, 0x33, blue first.
  return {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
          static_cast<std::uint8_t>(color)};
}

molvo::FontDescription ScreenFont() {
  molvo::FontDescription font;
  font.height = display::kScreenFontPixels;
  return font;
}

// The screen font's height, as GetTextMetricsW gives it; its em when it cannot be measured.
int ScreenLineStep() {
  const display::HDC screen = display::GetDC(0);
  display::TEXTMETRICW metrics;
  const bool measured = screen && display::GetTextMetricsW(screen, &metrics);
  if (screen) display::ReleaseDC(0, screen);
  return measured ? metrics.tmHeight : display::kScreenFontPixels;
}

// `text` broken at blanks into lines no wider than `width` where the words allow.
std::vector<std::u16string_view> WrapLines(std::u16string_view text, std::int32_t width) {
  // Lines must be measured in the same font DrawText renders with, or they would not fit its
  // layout. The returned views point into the caller's text, which must outlive them.
  const molvo::FontDescription font = ScreenFont();
  std::vector<std::u16string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find(u' ');
    // Tries ever longer prefixes that end at a blank and keeps the last that fits. When even the
    // first word is too wide, `end` stays at the first blank, so that word gets a line of its own
    // and is not split.
    for (std::size_t next = end; next != std::u16string_view::npos; next = text.find(u' ', next + 1)) {
      if (molvo::MeasureText(text.substr(0, next), font) > width) break;
      end = next;
    }
    // The loop only tests prefixes before a blank, so the whole rest is measured here. With "aa bb
    // cc" and room for "aa bb", the first pass cuts at 5 and the second takes "cc" whole.
    if (end == std::u16string_view::npos || molvo::MeasureText(text, font) <= width) end = text.size();
    lines.push_back(text.substr(0, end));
    // Drops the blank at the break too. On the last line end + 1 lies past the text, and
    // remove_prefix must not be given more than the size.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

}  // namespace

ScreenPicture::ScreenPicture(int width, int height, std::filesystem::path file)
    : file_(std::move(file)), lineStep_(ScreenLineStep()) {
  imaging::Allocate(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    imaging::PixelFormat::Format32bppARGB, pixels_);
  FillScreen(win::GetSysColor(win::COLOR_WINDOW));
}

void ScreenPicture::FillScreen(std::uint32_t color) {
  const auto bgr = PixelBytes(color);
  for (std::uint32_t y = 0; y < pixels_.height; ++y) {
    std::uint8_t* pixel = pixels_.Row(y);
    for (std::uint32_t x = 0; x < pixels_.width; ++x, pixel += 4) {
      std::copy(bgr.begin(), bgr.end(), pixel);
      pixel[3] = kOpaque;
    }
  }
}

void ScreenPicture::ShowEmpty() {
  FillScreen(win::GetSysColor(win::COLOR_WINDOW));
  Present();
}

void ScreenPicture::Blend(int x, int y, const std::uint8_t* bgr, std::uint32_t alpha) {
  const int right = std::min(itemArea_.right, static_cast<int>(pixels_.width));
  const int bottom = std::min(itemArea_.bottom, static_cast<int>(pixels_.height));
  // Coordinates may be negative or beyond the buffer; this test must come before the casts to
  // unsigned and the row lookup below.
  if (x < std::max(0, itemArea_.left) || y < std::max(0, itemArea_.top) || x >= right || y >= bottom) return;
  std::uint8_t* pixel = pixels_.Row(static_cast<std::uint32_t>(y)) + static_cast<std::size_t>(x) * 4;
  for (int channel = 0; channel < 3; ++channel) {
    // Weighted mean of both colours, with 127 added to round to the nearest value: 200 over 100 at
    // alpha 128 is (25600 + 12700 + 127) / 255 = 150. Alpha 255 gives exactly the new colour,
    // alpha 0 keeps the old.
    pixel[channel] = static_cast<std::uint8_t>((bgr[channel] * alpha + pixel[channel] * (kOpaque - alpha) + 127) / 255);
  }
  pixel[3] = kOpaque;
}

void ScreenPicture::FillRect(const win::RECT& rect, std::uint32_t color) {
  const auto bgr = PixelBytes(color);
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) Blend(x, y, bgr.data(), kOpaque);
  }
}

void ScreenPicture::DrawLogo(const imaging::Pixels& logo, const win::RECT& rect) {
  if (logo.format != imaging::PixelFormat::Format32bppARGB) return;
  // The logo is cropped to the rectangle, not scaled; a smaller logo leaves the rest of the
  // rectangle as it was.
  const int width = std::min<int>(rect.right - rect.left, static_cast<int>(logo.width));
  const int height = std::min<int>(rect.bottom - rect.top, static_cast<int>(logo.height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* pixel = logo.Row(static_cast<std::uint32_t>(y));
    for (int x = 0; x < width; ++x, pixel += 4) {
      // Transparency goes by colour alone; the logo's alpha byte is not read.
      const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
      if (!black) Blend(rect.left + x, rect.top + y, pixel, kOpaque);
    }
  }
}

// The format argument is ignored: text is centred and wrapped whatever the caller passes.
void ScreenPicture::DrawText(std::u16string_view text, const win::RECT& rect, std::uint32_t color, std::uint32_t) {
  const std::int32_t width = rect.right - rect.left;
  if (width <= 0 || rect.bottom <= rect.top) return;
  const auto bgr = PixelBytes(color);
  // The layout's colour can stay at its default because only the alpha of the rendered image is
  // used.
  const molvo::TextLayout layout{ScreenFont(), molvo::TextAlignment::Centre, molvo::Color{}, width, lineStep_};
  int top = rect.top;
  for (const std::u16string_view line : WrapLines(text, width)) {
    if (top >= rect.bottom) break;
    molvo::Image image;
    if (!molvo::RenderText(line, layout, image)) return;
    const std::vector<std::uint8_t>& rgba = image.GetPixels();
    // The last line may be cut off at the rectangle's bottom edge.
    const int rows = std::min(lineStep_, rect.bottom - top);
    for (int y = 0; y < rows; ++y) {
      // The engine's image keeps its rows bottom-up.
      const std::uint8_t* source = rgba.data() + static_cast<std::size_t>(lineStep_ - 1 - y) * width * 4;
      for (int x = 0; x < width; ++x) Blend(rect.left + x, top + y, bgr.data(), source[x * 4 + 3]);
    }
    top += lineStep_;
  }
}

void ScreenPicture::Present() {
  // The write is tried every time; the flag only silences reports after the first failure, and a
  // later success does not reset it.
  if (imaging::codecs::WritePngFile(pixels_, file_) || writeFailureReported_) return;
  std::fprintf(stderr, "Today: cannot write the screen's picture to %s\n", file_.c_str());
  writeFailureReported_ = true;
}

}  // namespace today
