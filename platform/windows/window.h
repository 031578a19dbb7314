// Window classes, windows and window procedures.
//
// One process-wide table holds every window of the process (the shell,
// texgate and QorAPI share it: this library is shared). A window belongs to
// the thread that created it: its procedure runs on that thread only (sends
// from other threads are queued there, see queue.h). A top-level window of a
// registered class is also published to other processes of the same user
// (remote.h), so they can find it by class and send it messages.
//
// Window procedures are plain function pointers and can be replaced
// (SetWindowLong GWL_WNDPROC); the replacement sees every message first and
// usually passes it on with CallWindowProc.
#pragma once

#include "platform/windows/messages.h"
#include "platform/windows/types.h"

namespace win {

// Window styles the system uses.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_NONAVDONEBUTTON = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// GetWindowLong / SetWindowLong indexes.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// --- classes ---------------------------------------------------------------
// Registers a class by name (names compare without regard to ASCII case).
// Returns 0 and sets ERROR_CLASS_ALREADY_EXISTS (1410) when the name is taken,
// ERROR_INVALID_PARAMETER without a name or procedure.
ATOM RegisterClass(const WNDCLASS* windowClass);
// Fails (ERROR_CLASS_DOES_NOT_EXIST) for an unknown class; windows of the
// class that still exist keep working.
bool UnregisterClass(LPCWSTR className, HINSTANCE instance);

// --- windows ---------------------------------------------------------------
// Creates a window owned by the calling thread and sends it WM_CREATE (lParam:
// CREATESTRUCT*) before returning. A WM_CREATE result of -1 destroys the window
// and returns 0. Fails (0) for an unknown class (ERROR_CANNOT_FIND_WND_CLASS)
// or a parent that does not exist (ERROR_INVALID_WINDOW_HANDLE).
// CW_USEDEFAULT places the window at (0, 0) with the screen's size.
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menu, HINSTANCE instance, void* createParam);
HWND CreateWindow(LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, void* createParam);

// Sends WM_DESTROY to the window and then to its children, removes them from
// the table and drops their timers. Only the owning thread may destroy a
// window (others get ERROR_ACCESS_DENIED).
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

// The default procedure: WM_CLOSE destroys the window, WM_PAINT validates it,
// WM_ERASEBKGND answers 1; everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Calls `procedure` directly (the usual way a replacement procedure passes a
// message on to the one it replaced).
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// GWL_WNDPROC (a WNDPROC cast to LONG_PTR), GWL_STYLE, GWL_EXSTYLE and
// GWL_USERDATA. Values are pointer-sized. SetWindowLong returns the previous
// value; both return 0 and set ERROR_INVALID_WINDOW_HANDLE or
// ERROR_INVALID_PARAMETER on failure. Setting a null GWL_WNDPROC is refused.
LONG_PTR GetWindowLong(HWND window, int index);
LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value);

// --- finding and relations ---------------------------------------------------
// Finds a top-level window by class and/or title (null matches any; class
// names without regard to case, titles exactly). Windows of this process come
// first, then windows published by other processes of the same user; a remote
// window is returned as a handle of this process that forwards to it.
HWND FindWindow(LPCWSTR className, LPCWSTR title);
// Finds a child of `parent` after `childAfter` (0: from the first) in creation
// order. With parent 0 it searches the top-level windows of this process.
HWND FindWindowEx(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR title);
// Calls `callback` for each top-level window of this process until it returns false.
bool EnumWindows(WNDENUMPROC callback, LPARAM lParam);

HWND GetParent(HWND window);
// Copies the class name (NUL-terminated, cut to `capacity` - 1); returns its length.
int GetClassName(HWND window, WCHAR* buffer, int capacity);
int GetWindowText(HWND window, WCHAR* buffer, int capacity);
bool SetWindowText(HWND window, LPCWSTR text);
// The thread id (a number of this layer, never 0 for a live window) and the
// process id of the window's owner; 0 for no window.
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// --- foreground, visibility, geometry ------------------------------------------
// Makes the top-level window the foreground (and active) window. When the
// foreground changes, the old window gets WM_ACTIVATE (WA_INACTIVE) and the
// new one WM_ACTIVATE (WA_ACTIVE); both are delivered on the owning threads
// without waiting for them. With the low bit of the handle set, the window's
// own windows come along: when the active window is one of its descendants,
// that one stays active. For a window of another process the request is
// forwarded to it.
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();

// Returns whether the window was visible before. Showing a window marks it for
// painting (WM_PAINT arrives when its thread's queue is otherwise empty).
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
// Sends WM_PAINT at once when the window needs painting.
bool UpdateWindow(HWND window);
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
bool ValidateRect(HWND window, const RECT* rect);
HANDLE BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);

// Screen rectangle of the window; the client rectangle is (0, 0, width, height).
bool GetWindowRect(HWND window, RECT* rect);
bool GetClientRect(HWND window, RECT* rect);
// Moves and sizes the window; sends WM_MOVE (lParam x, y) and WM_SIZE
// (SIZE_RESTORED, lParam width, height) for what changed.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);

// SetWindowPos: `insertAfter` HWND_TOPMOST places the window above all others
// (WS_EX_TOPMOST is set in its extended style), HWND_NOTOPMOST back among the
// normal windows (the style is cleared); any other value keeps that
// placement. The position and size change as MoveWindow does unless
// SWP_NOMOVE / SWP_NOSIZE, and the window becomes the foreground unless
// SWP_NOACTIVATE. Windows of this process only.
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

}  // namespace win
