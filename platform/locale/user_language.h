// The user's default UI language as a Windows language id.
//
// Read from the process locale environment (LC_ALL, then LC_MESSAGES, then
// LANG, as "ll_CC..."), matched to the engine's locale names; English (United
// States), 1033, when none is set or known. Any thread.
#pragma once

#include <cstdint>

namespace winlocale {

std::uint32_t GetUserDefaultUILanguage();

}  // namespace winlocale
