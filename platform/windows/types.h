// The basic types of the window layer: handles, message parameters, records.
//
// Everything lives in namespace `win` and keeps the names the system's code was
// written against (HWND, UINT, WPARAM, ...). Window handles are 32-bit even
// numbers, so `hwnd | 1` (bring along owned windows) still names the window;
// every call masks the low bit off. WPARAM and LPARAM are pointer-sized so a
// pointer fits in either. Text is 16-bit (char16_t).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes/error_codes.h"
#include "platform/wintypes/types.h"

namespace win {

using wintypes::BYTE;
using wintypes::DWORD;
using wintypes::HANDLE;
using wintypes::LONG;
using wintypes::UINT;
using wintypes::WORD;
using ATOM = std::uint16_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HWND = std::uint32_t;  // 0 is "no window"; ids are even
using HMENU = std::uint32_t;
using HINSTANCE = void*;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;  // may be null where the call allows it

// Posting to this handle reaches every top-level window of the process.
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR timerId, DWORD tickCount);
using WNDENUMPROC = bool (*)(HWND window, LPARAM lParam);

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // tick count when the message was queued
  POINT pt;
};

// The payload of WM_COPYDATA: `lpData` points at `cbData` bytes; across
// processes the bytes are copied, and the pointer is valid during the send only.
struct COPYDATASTRUCT {
  UINT_PTR dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

// Handed to WM_CREATE in lParam (a pointer to it).
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HANDLE hIcon = nullptr;
  HANDLE hCursor = nullptr;
  HANDLE hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
};

struct PAINTSTRUCT {
  HANDLE hdc = nullptr;
  bool fErase = false;
  RECT rcPaint;
};

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// Error codes that GetLastError reports for this layer.
using wintypes::ERROR_ACCESS_DENIED;
using wintypes::ERROR_ALREADY_EXISTS;
using wintypes::ERROR_CANNOT_FIND_WND_CLASS;
using wintypes::ERROR_CLASS_ALREADY_EXISTS;
using wintypes::ERROR_CLASS_DOES_NOT_EXIST;
using wintypes::ERROR_INVALID_PARAMETER;
using wintypes::ERROR_INVALID_WINDOW_HANDLE;
using wintypes::ERROR_SUCCESS;
using wintypes::ERROR_TIMEOUT;

// The last error of the calling thread, set by the calls of this layer that fail.
DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace win
