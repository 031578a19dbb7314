// A second process for the cross-process window tests.
//
//   window_helper serve <class>   publishes a window of <class>, prints "ready",
//                                 prints each WM_COPYDATA text as "copydata <dwData> <UTF-8>",
//                                 answers "WMTestPing" with lParam ^ 0x5A5A, and
//                                 exits with 0 when the window is closed.
//   window_helper mutex <name>    prints "exists" or "new" for CreateMutex(<name>).
//   window_helper linger <class>  publishes a window of <class> on a thread that
//                                 never ends and one ("Start") on the main thread
//                                 that SIGTERM and Ctrl+C close, prints "ready";
//                                 that window answers a WM_CLOSE with wParam 1 by
//                                 ending the process (main returns, the other
//                                 window still open) and any other by printing
//                                 "close ignored".
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/text/utf.h"
#include "platform/windows/termination_signals.h"
#include "platform/windows/windows.h"

using namespace win;

namespace {

UINT pingMessage = 0;

LRESULT ServeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA && lParam) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::u16string textIn(static_cast<const char16_t*>(copy->lpData), copy->cbData / 2);
    std::printf("copydata %lu %s\n", static_cast<unsigned long>(copy->dwData), text::Utf16ToUtf8(textIn).c_str());
    std::fflush(stdout);
    return 77;
  }
  if (message == pingMessage) return lParam ^ 0x5A5A;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(window, message, wParam, lParam);
}

int Serve(const std::string& className) {
  RegisterWindowMessage(u"SomethingElseFirst");  // numbers differ from the test's
  pingMessage = RegisterWindowMessage(u"WMTestPing");
  std::u16string name = text::Utf8ToUtf16(className);
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = ServeProc;
  windowClass.lpszClassName = name.c_str();
  if (!RegisterClass(&windowClass)) return 2;
  if (!CreateWindow(name.c_str(), u"Start", WS_VISIBLE, 0, 0, 240, 268, 0, 0, nullptr, nullptr)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}

LRESULT LingerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_CLOSE) return DefWindowProc(window, message, wParam, lParam);
  if (wParam == 1) {
    PostQuitMessage(0);
  } else {
    std::printf("close ignored\n");
    std::fflush(stdout);
  }
  return 0;
}

int Linger(const std::string& className) {
  BlockTerminationSignals();
  std::u16string name = text::Utf8ToUtf16(className);
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = LingerProc;
  windowClass.lpszClassName = name.c_str();
  if (!RegisterClass(&windowClass)) return 2;
  std::promise<bool> made;
  std::thread([&name, &made] {
    const bool created = CreateWindow(name.c_str(), u"Other", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr) != 0;
    made.set_value(created);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
  }).detach();
  if (!made.get_future().get()) return 3;
  const HWND window = CreateWindow(name.c_str(), u"Start", WS_VISIBLE, 0, 0, 240, 268, 0, 0, nullptr, nullptr);
  if (!window) return 3;
  SetTerminationWindow(window);
  WatchTerminationSignals();
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
  return 0;
}

int Mutex(const std::string& name) {
  HANDLE mutex = CreateMutex(nullptr, false, text::Utf8ToUtf16(name).c_str());
  if (!mutex) return 2;
  std::printf(GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n" : "new\n");
  CloseHandle(mutex);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "mutex") == 0) return Mutex(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "linger") == 0) return Linger(argv[2]);
  std::fprintf(stderr, "usage: window_helper serve <class> | mutex <name> | linger <class>\n");
  return 64;
}
