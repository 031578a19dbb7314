// Painting the item: the background (the Today screen's watermark, or the
// item's own colour), the optional logo and one centred line of the state's
// text in the chosen language; then the canvas is told the picture is whole.
// Called on the item window's thread.
#pragma once

#include <cstdint>

#include "platform/windows/types.h"
#include "today/common/item_canvas.h"
#include "today/item/item_settings.h"
#include "today/item/item_state.h"

namespace today {

struct PaintRequest {
  win::HWND window = 0;
  win::HWND todayScreen = 0;  // the item window's parent
  TodayItemState state = TodayItemState::kInitial;
  std::size_t languageRow = 0;
  const ItemSettings* settings = nullptr;
  const imaging::Pixels* logo = nullptr;  // null: no logo
  int lineHeight = 0;
  bool selected = false;
};

void PaintTodayItem(const PaintRequest& request, ItemCanvas& canvas);

}  // namespace today
