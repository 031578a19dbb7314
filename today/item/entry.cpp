// The entry points of the LumvikToday library: the item is made when the
// Today screen loads the library and destroyed when it unloads it, and
// "InitializeCustomItem" and "SetCustomItemCanvas" are looked up by name.
#include <memory>

#include "platform/locale/user_language.h"
#include "today/item/today_item.h"

namespace {

today::TodayItem* theItem = nullptr;

__attribute__((constructor)) void LoadItem() {
  today::TodayItemOptions options;
  options.languageId = winlocale::GetUserDefaultUILanguage();
  theItem = new today::TodayItem(std::move(options));
}

__attribute__((destructor)) void UnloadItem() {
  delete theItem;
  theItem = nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) win::HWND InitializeCustomItem(today::TODAYLISTITEM* item,
                                                                                 win::HWND parent) {
  if (!theItem || !theItem->Loaded()) return 0;
  return theItem->InitializeCustomItem(item, parent);
}

extern "C" __attribute__((visibility("default"))) void SetCustomItemCanvas(today::ItemCanvas* canvas) {
  if (theItem) theItem->SetCanvas(canvas);
}
