// Lumvik::MenuBarSoftkeys: shows the current soft keys' texts on the menu
// bar's two buttons (commands 40000 and 40001).
//
// The window procedure creates the menu bar and gives its window to the
// application; until then (and after it is set to 0) texts go nowhere. The
// text is read during the send only. UI thread.
#pragma once

#include "app/softkeys/softkey_state.h"
#include "platform/windows/types.h"

namespace Lumvik {

class MenuBarSoftkeys final : public ISoftkeyBar {
 public:
  void SetWindow(win::HWND menuBar) { m_Window = menuBar; }
  win::HWND GetWindow() const { return m_Window; }

  void ShowSoftkeyText(std::int32_t which, const BString& text) override;

 private:
  win::HWND m_Window = 0;
};

}  // namespace Lumvik
