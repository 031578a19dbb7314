// The menu bar's buttons as the shell addresses them: the button-info
// message and its record.
//
// Sending TB_SETBUTTONINFO to the menu-bar window with the button's command
// in wParam and a TBBUTTONINFO in lParam changes what the mask names; the
// record is read during the send only. UI thread, like the menu bar.
#pragma once

#include <cstdint>

#include "platform/windows/types.h"

namespace shell {

inline constexpr win::UINT TB_SETBUTTONINFO = 1088;
inline constexpr std::uint32_t TBIF_TEXT = 0x2;

struct TBBUTTONINFO {
  std::uint32_t cbSize = sizeof(TBBUTTONINFO);
  std::uint32_t dwMask = 0;
  std::int32_t idCommand = 0;
  const char16_t* pszText = nullptr;
  std::int32_t cchText = 0;
};

}  // namespace shell
