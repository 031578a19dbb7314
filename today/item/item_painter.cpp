/*
 * Paints the item in one pass from back to front: background, optional logo, the state's text,
 * then Present. The background step also settles the text colour, because both come from the same
 * source, either the item's settings or the Today screen. The state has no influence except on
 * which text is drawn.
 */
#include "today/item/item_painter.h"

#include "platform/windows/metrics.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "today/common/today_screen.h"
#include "today/item/text_table.h"

namespace today {

namespace {

constexpr int kSideInset = 10;

std::u16string_view StateText(TodayItemState state, std::size_t languageRow) {
  // The row is not checked here; it must be an index into the table, as ChooseLanguageRow returns.
  const TodayTextRow& row = TodayTextTable()[languageRow];
  switch (state) {
    case TodayItemState::kIdle:
    case TodayItemState::kEndedUnexpectedly: return row.tapText;
    case TodayItemState::kLaunching: return row.launchingText;
    case TodayItemState::kFailed: return row.failureText;
    case TodayItemState::kInitial:
    case TodayItemState::kRunning: break;
  }
  // An empty text makes the caller skip DrawText.
  return {};
}

// Draws the background; returns the text colour.
std::uint32_t PaintBackground(const PaintRequest& request, const win::RECT& client, ItemCanvas& canvas) {
  const ItemSettings& settings = *request.settings;
  if (!settings.useTodayWatermark) {
    canvas.FillRect(client, settings.backgroundColor);
    return request.selected ? settings.highlightTextColor : settings.normalTextColor;
  }
  TODAYDRAWWATERMARKINFO watermark{nullptr, client, request.window};
  // SendMessage returns only after the message is handled, so passing a pointer to a local is
  // enough. A reply of 0 means no watermark was drawn, and the window colour is filled in instead.
  if (win::SendMessage(request.todayScreen, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<win::LPARAM>(&watermark)) == 0) {
    canvas.FillRect(client, win::GetSysColor(win::COLOR_WINDOW));
  }
  const win::WPARAM which = request.selected ? TODAYCOLOR_HIGHLIGHTEDTEXT : TODAYCOLOR_TEXT;
  return static_cast<std::uint32_t>(win::SendMessage(request.todayScreen, TODAYM_GETCOLOR, which, 0));
}

}  // namespace

void PaintTodayItem(const PaintRequest& request, ItemCanvas& canvas) {
  win::RECT rect{};
  win::GetClientRect(request.window, &rect);
  const std::uint32_t textColor = PaintBackground(request, rect, canvas);
  rect.left += kSideInset;
  rect.right -= kSideInset;
  int textTop = rect.top;
  if (request.logo) {
    const int logoLeft = (rect.right - rect.left) / 2 - 92;
    const int logoTop = request.lineHeight + 92;
    canvas.DrawLogo(*request.logo, win::RECT{logoLeft, logoTop, logoLeft + kLogoSize, logoTop + kLogoSize});
    // The text begins right at the logo's lower edge: with a line height of 20 the logo covers
    // rows 112 to 296 and the text starts at 297. Without a logo it starts at the top.
    textTop = rect.top + request.lineHeight + 92 + kLogoSize;
  }
  const std::u16string_view text = StateText(request.state, request.languageRow);
  if (!text.empty()) {
    canvas.DrawText(text, win::RECT{rect.left, textTop, rect.right, textTop + request.lineHeight}, textColor,
                    kItemTextFormat);
  }
  // Called even when there is no text, so the picture also changes when a text disappears.
  canvas.Present();
}

}  // namespace today
