// The window table, window classes and the operations on windows.
#include "platform/windows/window.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "platform/windows/core.h"
#include "platform/windows/metrics.h"
#include "platform/windows/queue.h"
#include "platform/windows/timer.h"

namespace win {

namespace detail {

namespace {

// Windows, foreground and class list of the process, guarded by `lock`. The mutex is not
// recursive, so code holding it must not call FindLocal, Snapshot or another function here that
// locks it again, nor run a window procedure that might.
struct Table {
  std::mutex lock;
  std::map<HWND, WindowPtr> windows;    // ids grow, so this is creation order
  std::map<std::string, HWND> proxies;  // socket path -> proxy handle
  std::vector<std::shared_ptr<WindowClassRecord>> classes;
  // Handles advance by 2 (0x10000, 0x10002, ...), so bit 0 of a stored handle stays clear and a
  // caller can use it as a flag; see MaskHandle and SetForegroundWindow.
  HWND nextHandle = 0x10000;
  HWND foreground = 0;
};

Table& table() {
  static Table* instance = new Table;  // outlives every window-owning thread
  return *instance;
}

// The caller holds the table lock. The shared pointer keeps the record alive for the caller even
// if the class is unregistered once the lock is released.
std::shared_ptr<WindowClassRecord> FindClassLocked(const std::u16string& name) {
  for (auto& c : table().classes) {
    if (ClassNameEquals(c->name, name)) return c;
  }
  return nullptr;
}

// A null filter matches anything. The caller holds the table lock, because SetWindowText can
// change `title` from another thread.
bool Matches(const Window& w, const std::u16string* className, const std::u16string* title) {
  return (!className || ClassNameEquals(w.className, *className)) && (!title || w.title == *title);
}

}  // namespace

std::mutex& TableLock() { return table().lock; }

// Drops the flag bit, so 0x10003 looks up the window stored as 0x10002.
HWND MaskHandle(HWND window) { return window & ~HWND{1}; }

// Finds windows of this process and proxies for remote ones alike. The returned pointer keeps the
// Window object alive after RemoveWindow, so holding one does not prove that the window is still
// in the table.
WindowPtr FindLocal(HWND window) {
  if (window == 0) return nullptr;
  std::lock_guard<std::mutex> lock(table().lock);
  auto it = table().windows.find(MaskHandle(window));
  return it == table().windows.end() ? nullptr : it->second;
}

// Copies the pointers so that callers can run procedures and callbacks over the windows without
// holding the table lock.
std::vector<WindowPtr> Snapshot() {
  std::lock_guard<std::mutex> lock(table().lock);
  std::vector<WindowPtr> all;
  all.reserve(table().windows.size());
  for (auto& [handle, w] : table().windows) all.push_back(w);
  return all;
}

// Assigns the handle and stores the window under one lock, so other threads cannot find the window
// before its handle is set. Fill in the other fields before calling.
HWND InsertWindow(const WindowPtr& window) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  window->handle = t.nextHandle;
  t.nextHandle += 2;
  t.windows.emplace(window->handle, window);
  return window->handle;
}

// Expects the stored handle, without the flag bit; an unknown one is ignored. Clearing the proxy
// and foreground entries here keeps both from naming a window that has left the table.
void RemoveWindow(HWND window) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.windows.find(window);
  if (it == t.windows.end()) return;
  if (it->second->remote) t.proxies.erase(it->second->remote->socketPath);
  if (t.foreground == window) t.foreground = 0;
  t.windows.erase(it);
}

// Returns the one proxy handle kept for a socket path, making it on first use. The lookup and the
// insertion share one lock, so two threads asking for the same target get the same handle. A known
// proxy keeps the class name and title it was made with. `owner` is not set here, so code that
// needs an owning queue has to turn proxies away first.
HWND ProxyFor(const std::shared_ptr<RemoteTarget>& target, const std::u16string& className,
              const std::u16string& title) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.lock);
  auto known = t.proxies.find(target->socketPath);
  if (known != t.proxies.end()) return known->second;
  auto w = std::make_shared<Window>();
  w->handle = t.nextHandle;
  t.nextHandle += 2;
  w->className = className;
  w->title = title;
  w->remote = target;
  w->visible = true;
  t.windows.emplace(w->handle, w);
  t.proxies.emplace(target->socketPath, w->handle);
  return w->handle;
}

void SetNeedsPaint(Window& window, bool needed) {
  // Only a real change of the flag passes the exchange, so invalidating twice counts the window
  // once and the queue's counter stays in step with the flags. Windows without an owner, such as
  // proxies, are skipped.
  if (!window.owner || window.needsPaint.exchange(needed) == needed) return;
  window.owner->windowsNeedingPaint += needed ? 1 : -1;
  // Wakes the owner so that it notices the new paint work; clearing the mark needs no wake-up.
  if (needed) {
    std::lock_guard<std::mutex> lock(window.owner->lock);
    window.owner->Signal();
  }
}

// Tells the old and new foreground windows about the change without waiting.
void ChangeForeground(HWND next) {
  // The swap happens under the lock, the notifications after it, because FindLocal takes the same
  // lock. A receiver that asks for the foreground window therefore sees the new state. A handle of
  // 0 on either side finds no window and sends nothing, and each message carries the other
  // window's handle in lParam.
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(table().lock);
    previous = table().foreground;
    if (previous == next) return;
    table().foreground = next;
  }
  if (auto old = FindLocal(previous)) SendNotifyMessage(old->handle, WM_ACTIVATE, WA_INACTIVE, next);
  if (auto now = FindLocal(next)) SendNotifyMessage(now->handle, WM_ACTIVATE, WA_ACTIVE, previous);
}

// Destroys `window` and its children; the caller is on the owner thread.
void DestroyTree(const WindowPtr& window) {
  // The flag is set before WM_DESTROY runs, so a procedure that calls DestroyWindow on the same
  // window from there returns here instead of recursing.
  if (window->destroying) return;
  window->destroying = true;
  CallProcedure(*window, WM_DESTROY, 0, 0);
  // Children are found by their parent handle in a fresh snapshot taken after WM_DESTROY, so
  // children the procedure has already destroyed are no longer in it. The window itself leaves the
  // table last and can still be looked up while its children go.
  for (auto& other : Snapshot()) {
    if (other->parent == window->handle) DestroyTree(other);
  }
  Unpublish(*window);
  // Takes the window out of its queue's paint count, which would otherwise keep counting a window
  // that is gone.
  SetNeedsPaint(*window, false);
  DropTimersOf(*window->owner, window->handle);
  RemoveWindow(window->handle);
}

}  // namespace detail

using namespace detail;

namespace {

// Accepts proxies as well as windows of this process; use RequireLocal where the owner, styles or
// geometry are needed.
WindowPtr Require(HWND window) {
  WindowPtr w = FindLocal(window);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Refuses proxies with ERROR_ACCESS_DENIED, while an unknown handle keeps the error set by
// Require.
WindowPtr RequireLocal(HWND window) {
  WindowPtr w = Require(window);
  if (w && w->remote) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

}  // namespace

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName || !windowClass->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto record = std::make_shared<WindowClassRecord>();
  record->name = windowClass->lpszClassName;
  record->procedure = windowClass->lpfnWndProc;
  record->style = windowClass->style;
  // The name check and the insertion stay under one lock; otherwise two threads could both
  // register the same name.
  std::lock_guard<std::mutex> lock(TableLock());
  if (FindClassLocked(record->name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto& classes = table().classes;
  classes.push_back(record);
  return static_cast<ATOM>(0xC000 + classes.size());
}

bool UnregisterClass(LPCWSTR className, HINSTANCE) {
  std::u16string name = FromNullable(className);
  std::lock_guard<std::mutex> lock(TableLock());
  auto& classes = table().classes;
  auto it = std::find_if(classes.begin(), classes.end(), [&](auto& c) { return ClassNameEquals(c->name, name); });
  if (it == classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  // Existing windows hold their own copy of the class name and procedure, so they do not depend on
  // this record.
  classes.erase(it);
  return true;
}

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menu, HINSTANCE instance, void* createParam) {
  std::shared_ptr<WindowClassRecord> windowClass;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    windowClass = FindClassLocked(FromNullable(className));
  }
  if (!windowClass) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  if (parent != 0 && !RequireLocal(parent)) return 0;
  // A default x also overrides y, and a default width also overrides height; CW_USEDEFAULT in y or
  // height alone is not treated specially.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }
  auto w = std::make_shared<Window>();
  w->className = windowClass->name;
  w->title = FromNullable(title);
  w->style = style;
  w->exStyle = exStyle;
  w->parent = MaskHandle(parent);
  w->rect = RECT{x, y, x + width, y + height};
  w->owner = CurrentQueue();
  w->procedure = windowClass->procedure;
  // The window enters the table before WM_CREATE, so its procedure can already use the handle with
  // the functions here.
  HWND handle = InsertWindow(w);

  CREATESTRUCT create;
  create.lpCreateParams = createParam;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = w->parent;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  create.style = static_cast<LONG>(style);
  create.lpszName = title;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  if (CallProcedure(*w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // The error is set after DestroyTree because the procedures run there may change the last
    // error themselves.
    DestroyTree(w);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (style & WS_VISIBLE) {
    w->visible = true;
    SetNeedsPaint(*w, true);
  }
  // Publishing waits until WM_CREATE has succeeded, so other processes do not find a window whose
  // creation is then refused.
  if (w->parent == 0 && !(style & WS_CHILD)) Publish(w);
  return handle;
}

HWND CreateWindow(LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, void* createParam) {
  return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menu, instance, createParam);
}

bool DestroyWindow(HWND window) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  // DestroyTree calls the procedure directly, so it has to run on the thread that owns the window.
  if (w->owner != CurrentQueue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  DestroyTree(w);
  return true;
}

bool IsWindow(HWND window) {
  WindowPtr w = FindLocal(window);
  if (!w) return false;
  // A proxy can outlast the window it stands for, so the remote side is asked. A dead proxy is
  // dropped here, and a later ProxyFor with the same socket path makes a new handle.
  if (w->remote && !RemoteAlive(*w->remote)) {
    RemoveWindow(w->handle);
    return false;
  }
  return true;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Without this the window would stay marked and counted as needing paint.
    case WM_PAINT: ValidateRect(window, nullptr); return 0;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LONG_PTR GetWindowLong(HWND window, int index) {
  WindowPtr w = RequireLocal(window);
  if (!w) return 0;
  // Styles are plain fields and need the lock; the procedure and user data are atomics. A result
  // of 0 can also be a genuine stored value, not just a failure.
  std::lock_guard<std::mutex> lock(TableLock());
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->procedure.load());
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA: return w->userData.load();
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) {
  WindowPtr w = RequireLocal(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> lock(TableLock());
  switch (index) {
    case GWL_WNDPROC:
      // Leaves the switch for the ERROR_INVALID_PARAMETER path below, keeping the current
      // procedure.
      if (value == 0) break;
      // The exchange hands back the previous procedure in one step, so a replacement gets exactly
      // the one it displaced to pass messages on to.
      return reinterpret_cast<LONG_PTR>(w->procedure.exchange(reinterpret_cast<WNDPROC>(value)));
    case GWL_STYLE: return static_cast<LONG_PTR>(std::exchange(w->style, static_cast<DWORD>(value)));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(std::exchange(w->exStyle, static_cast<DWORD>(value)));
    case GWL_USERDATA: return w->userData.exchange(value);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

HWND FindWindow(LPCWSTR className, LPCWSTR title) {
  std::u16string wantedClass = FromNullable(className);
  std::u16string wantedTitle = FromNullable(title);
  const std::u16string* classFilter = className ? &wantedClass : nullptr;
  const std::u16string* titleFilter = title ? &wantedTitle : nullptr;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    for (auto& [handle, w] : table().windows) {
      // Proxies are skipped: their stored class and title may be out of date, and remote windows
      // are left to FindRemote. That call comes after the lock is released, since ProxyFor takes
      // the same lock.
      if (w->parent == 0 && !w->remote && Matches(*w, classFilter, titleFilter)) return handle;
    }
  }
  return FindRemote(classFilter, titleFilter);
}

HWND FindWindowEx(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR title) {
  std::u16string wantedClass = FromNullable(className);
  std::u16string wantedTitle = FromNullable(title);
  HWND wantedParent = MaskHandle(parent);
  HWND after = MaskHandle(childAfter);
  std::lock_guard<std::mutex> lock(TableLock());
  for (auto& [handle, w] : table().windows) {
    // Handles grow with creation, so comparing them gives the position: after 0x10002 the search
    // resumes at 0x10004. A `childAfter` of 0 skips nothing, and one that has since been destroyed
    // still marks its place.
    if (handle <= after || w->parent != wantedParent || w->remote) continue;
    if (Matches(*w, className ? &wantedClass : nullptr, title ? &wantedTitle : nullptr)) return handle;
  }
  return 0;
}

bool EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  // The callback runs without the table lock and may create or destroy windows. Windows it creates
  // are not visited in this pass.
  for (auto& w : Snapshot()) {
    if (w->parent == 0 && !w->remote && !callback(w->handle, lParam)) break;
  }
  return true;
}

HWND GetParent(HWND window) {
  WindowPtr w = Require(window);
  return w ? w->parent : 0;
}

// Reads without the lock because the class name is filled in before the window enters the table,
// unlike the title.
int GetClassName(HWND window, WCHAR* buffer, int capacity) {
  WindowPtr w = Require(window);
  return w ? CopyOut(w->className, buffer, capacity) : 0;
}

int GetWindowText(HWND window, WCHAR* buffer, int capacity) {
  WindowPtr w = Require(window);
  if (!w) return 0;
  std::lock_guard<std::mutex> lock(TableLock());
  return CopyOut(w->title, buffer, capacity);
}

bool SetWindowText(HWND window, LPCWSTR text) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  std::lock_guard<std::mutex> lock(TableLock());
  w->title = FromNullable(text);
  return true;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  WindowPtr w = Require(window);
  if (!w) return 0;
  if (w->remote) {
    if (processId) *processId = w->remote->processId;
    return w->remote->threadId;
  }
  if (processId) *processId = static_cast<DWORD>(::getpid());
  // A window that is not a proxy has an owner from CreateWindowEx, so this needs no null check.
  return w->owner->threadId;
}

namespace {

// Walks up the parent chain and does not count a window as its own descendant. It ends at a
// top-level window or at a parent no longer in the table.
bool IsDescendant(HWND window, HWND ancestor) {
  for (WindowPtr w = FindLocal(window); w && w->parent; w = FindLocal(w->parent)) {
    if (w->parent == ancestor) return true;
  }
  return false;
}

}  // namespace

bool SetForegroundWindow(HWND window) {
  WindowPtr w = Require(window);
  if (!w) return false;
  if (w->remote) return ForegroundRemote(*w->remote);
  const bool ownedWindowsComeAlong = (window & 1) != 0;
  // With 0x10003 passed and a descendant of 0x10002 active, the foreground stays as it is. Compare
  // with `w->handle`, not `window`, which may still carry the flag bit.
  if (!ownedWindowsComeAlong || !IsDescendant(GetActiveWindow(), w->handle)) ChangeForeground(w->handle);
  return true;
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(TableLock());
  return table().foreground;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

bool ShowWindow(HWND window, int command) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  bool show = command != SW_HIDE;
  bool was = w->visible.exchange(show);
  // Only a hidden window becoming visible is marked for painting; showing it again adds no work.
  if (show && !was) SetNeedsPaint(*w, true);
  if (!show) SetNeedsPaint(*w, false);
  // Child windows, and those with an interceptor, do not take the foreground when shown.
  bool topLevel = w->parent == 0 && !w->interceptor;
  if (show && topLevel && command != SW_SHOWNA) {
    ChangeForeground(w->handle);
  } else if (!show && GetForegroundWindow() == w->handle) {
    ChangeForeground(0);
  }
  return was;
}

bool IsWindowVisible(HWND window) {
  WindowPtr w = FindLocal(window);
  return w && w->visible;
}

bool UpdateWindow(HWND window) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  if (w->needsPaint && w->visible) SendMessage(w->handle, WM_PAINT, 0, 0);
  return true;
}

bool InvalidateRect(HWND window, const RECT*, bool) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  SetNeedsPaint(*w, true);
  return true;
}

bool ValidateRect(HWND window, const RECT*) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  SetNeedsPaint(*w, false);
  return true;
}

HANDLE BeginPaint(HWND window, PAINTSTRUCT* paint) {
  // The mark is cleared before painting begins, so an invalidation made while painting is kept and
  // leads to another paint.
  if (!ValidateRect(window, nullptr)) return nullptr;
  if (paint) {
    *paint = PAINTSTRUCT{};
    GetClientRect(window, &paint->rcPaint);
  }
  // Only the address matters: it gives callers a non-null handle, the same for every window and
  // call.
  static int deviceContext;
  return &deviceContext;
}

// BeginPaint has already cleared the paint mark, so this only reports whether the window still
// exists.
bool EndPaint(HWND window, const PAINTSTRUCT*) { return IsWindow(window); }

bool GetWindowRect(HWND window, RECT* rect) {
  WindowPtr w = RequireLocal(window);
  if (!w || !rect) return false;
  std::lock_guard<std::mutex> lock(TableLock());
  *rect = w->rect;
  return true;
}

bool GetClientRect(HWND window, RECT* rect) {
  RECT outer;
  if (!rect || !GetWindowRect(window, &outer)) return false;
  *rect = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
  return true;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  RECT before;
  {
    // The old rectangle is read and replaced in one locked step. The messages go out after the
    // unlock because a procedure handling WM_MOVE or WM_SIZE may call GetWindowRect, which takes
    // the lock, and it then sees the new geometry.
    std::lock_guard<std::mutex> lock(TableLock());
    before = w->rect;
    w->rect = RECT{x, y, x + width, y + height};
  }
  if (before.left != x || before.top != y) {
    SendMessage(w->handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
  if (before.right - before.left != width || before.bottom - before.top != height) {
    SendMessage(w->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  }
  if (repaint) SetNeedsPaint(*w, true);
  return true;
}

bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WindowPtr w = RequireLocal(window);
  if (!w) return false;
  RECT now;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    now = w->rect;
  }
  // Moving keeps the size and sizing keeps the corner, in that order. From (10, 20, 110, 70), a
  // move to (5, 5) gives (5, 5, 105, 55), and a size of 200 by 80 then gives (5, 5, 205, 85).
  if ((flags & SWP_NOMOVE) == 0) now = RECT{x, y, x + now.right - now.left, y + now.bottom - now.top};
  if ((flags & SWP_NOSIZE) == 0) now = RECT{now.left, now.top, now.left + width, now.top + height};
  // Skipped when both flags are set, since MoveWindow is asked to repaint here and would mark the
  // window even with nothing changed.
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    MoveWindow(w->handle, now.left, now.top, now.right - now.left, now.bottom - now.top, true);
  }
  if ((flags & SWP_NOACTIVATE) == 0) ChangeForeground(w->handle);
  return true;
}

}  // namespace win
