/*
 * Puts a soft key's text on its menu-bar button by sending the bar a TB_SETBUTTONINFO message for
 * that button's command.
 */
#include "app/application/menu_bar_softkeys.h"

#include "platform/shell/menu_bar.h"
#include "platform/windows/queue.h"

namespace Lumvik {

void MenuBarSoftkeys::ShowSoftkeyText(std::int32_t which, const BString& text) {
  if (!m_Window) return;
  shell::TBBUTTONINFO info;
  info.dwMask = shell::TBIF_TEXT;
  // Every value other than kLeft selects the right button.
  info.idCommand = which == SoftkeyState::kLeft ? SoftkeyState::kLeftCommand : SoftkeyState::kRightCommand;
  info.pszText = text.text();
  info.cchText = text.length();
  win::SendMessage(m_Window, shell::TB_SETBUTTONINFO, static_cast<win::WPARAM>(info.idCommand),
                   reinterpret_cast<win::LPARAM>(&info));
}

}  // namespace Lumvik
