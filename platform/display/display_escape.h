// Device contexts of the screen and escapes to the display driver.
//
// Production face. The screen driver knows two escapes, both without input
// or output: 100025 (the shell is about to take the screen) and 100026 (it
// has let it go); each answers 1. Any other escape answers 0 ("not
// supported"). A null or released context answers -1.
// Thread-safe.
#pragma once

#include <cstdint>

#include "platform/windows/types.h"

namespace display {

using HDC = std::uintptr_t;

// A device context of the window; window 0 is the whole screen. 0 when the
// window does not exist.
HDC GetDC(win::HWND window);
// 1 when the context was released.
int ReleaseDC(win::HWND window, HDC context);

// Sends `escape` with its input bytes to the display driver of `context`.
int ExtEscape(HDC context, int escape, int inputSize, const char* input, int outputSize, char* output);

}  // namespace display
