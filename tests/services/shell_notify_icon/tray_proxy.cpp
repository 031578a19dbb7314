// A second process that plays the tray proxy for the tray-icon tests: it
// owns an icon of its own window and puts it into the shared tray block.
//
//   lumvik-tray-proxy <record> <icon id> <callback message> <picture>
//
// It publishes a window, enters the picture into the icon table, writes
// record <record> (an added icon with the icon flag) under the block's lock,
// changes the proxy's key and prints "ready". When its window receives the
// callback message it prints "tapped <wParam> <lParam>" and exits with 0;
// after 10 s without it, with 1. The device root and runtime folder come
// from LUMVIK_DEVICE_ROOT and LUMVIK_RUNTIME_DIR.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "platform/windows/windows.h"
#include "services/shell_notify_icon/tray_icon_block.h"

using namespace Lumvik::Services::ShellNotifyIcon;

namespace {

win::UINT callbackMessage = 0;
bool tapped = false;

win::LRESULT OwnerProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == callbackMessage) {
    std::printf("tapped %lu %lu\n", static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    std::fflush(stdout);
    tapped = true;
    return 0;
  }
  return win::DefWindowProc(window, message, wParam, lParam);
}

bool WriteRecord(std::size_t index, const TrayIconRecord& record) {
  TrayIconBlock block;
  if (!block.Open()) return false;
  TrayIconBlock::Lock lock(block);
  if (!lock.Held()) return false;
  WriteTrayRecord(block.Record(index), record);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: lumvik-tray-proxy <record> <icon id> <callback message> <picture>\n");
    return 64;
  }
  const std::size_t index = std::stoul(argv[1]) % kTrayRecordCount;
  callbackMessage = static_cast<win::UINT>(std::stoul(argv[3]));
  win::WNDCLASS windowClass;
  windowClass.lpfnWndProc = OwnerProc;
  windowClass.lpszClassName = u"TrayIconOwner";
  if (!win::RegisterClass(&windowClass)) return 2;
  const win::HWND window = win::CreateWindow(u"TrayIconOwner", u"Owner", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  if (!window) return 3;
  const std::uint32_t icon = 0x7000 + static_cast<std::uint32_t>(index);
  if (!RegisterTrayIconPicture(icon, text::Utf8ToUtf16(argv[4]))) return 4;
  TrayIconRecord record;
  record.dwMessage = kTrayIconAdded;
  record.hWnd = window;
  record.uID = static_cast<std::uint32_t>(std::stoul(argv[2]));
  record.uFlags = kTrayIconFlag;
  record.uCallbackMessage = callbackMessage;
  record.hIcon = icon;
  if (!WriteRecord(index, record)) return 5;
  winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kTrayProxyKey, u"Changed", static_cast<std::uint32_t>(index));
  std::printf("ready\n");
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  win::MSG message;
  while (!tapped && std::chrono::steady_clock::now() < deadline) {
    if (win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE)) {
      win::DispatchMessage(&message);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return tapped ? 0 : 1;
}
