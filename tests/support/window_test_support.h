// Helpers shared by the window-layer tests: a scratch runtime folder and a
// window class whose procedure records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/windows.h"

namespace wintest {

// Points the runtime folder at a fresh temporary folder for the whole binary.
class RuntimeFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-wintest-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("LUMVIK_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  static std::string Folder() { return std::getenv("LUMVIK_RUNTIME_DIR"); }

 private:
  std::string folder_;
};

// One scratch runtime folder per test binary.
inline auto* const runtimeFolder = ::testing::AddGlobalTestEnvironment(new RuntimeFolderEnvironment);

// Messages seen by RecordingProc, per thread.
inline thread_local std::vector<win::MSG> seen;

inline win::LRESULT RecordingProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  win::MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  seen.push_back(msg);
  return win::DefWindowProc(window, message, wParam, lParam);
}

// Registers `name` with `procedure` once per process.
inline void EnsureClass(const char16_t* name, win::WNDPROC procedure = RecordingProc) {
  win::WNDCLASS windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = name;
  win::RegisterClass(&windowClass);
}

inline win::HWND MakeWindow(const char16_t* className, const char16_t* title = u"", win::HWND parent = 0) {
  EnsureClass(className);
  return win::CreateWindow(className, title, parent ? win::WS_CHILD : 0, 0, 0, 240, 268, parent, 0, nullptr, nullptr);
}

// Takes every message waiting for this thread and dispatches it; returns how many.
inline int Pump() {
  int count = 0;
  win::MSG msg;
  while (win::PeekMessage(&msg, 0, 0, 0, win::PM_REMOVE)) {
    win::DispatchMessage(&msg);
    ++count;
  }
  return count;
}

}  // namespace wintest
