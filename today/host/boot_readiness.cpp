/*
 * Creates the signs of a booted phone in the constructor and takes down the library mapping,
 * window and class in the destructor, in reverse order. The registry key stays behind.
 */
#include "today/host/boot_readiness.h"

#include "platform/library/library.h"
#include "platform/registry/registry.h"
#include "platform/windows/window.h"

namespace today {

namespace {

constexpr char16_t kProgramManagerClass[] = u"Refrex.MainWnd";
constexpr char16_t kDesktopLibrary[] = u"LumvikDesktop";

}  // namespace

BootReadiness::BootReadiness()
    : shellApiReady_(events::Event::CreateNamed(u"SYSTEM/ShellAPIReady", events::ResetMode::kManual)),
      allAwake_(events::Event::CreateNamed(u"All_Awake", events::ResetMode::kManual)) {
  // A manual-reset event stays set, so items that start waiting later pass as well.
  if (shellApiReady_) shellApiReady_->Set();
  if (allAwake_) allAwake_->Set();
  winreg::HKEY booted = nullptr;
  if (winreg::RegCreateKeyEx(winreg::HKEY_LOCAL_MACHINE, u"SYSTEM\\Shell\\Booted", 0, nullptr, 0, 0, nullptr, &booted,
                             nullptr) == winreg::ERROR_SUCCESS) {
    // The key only has to exist, so its handle is closed at once.
    winreg::RegCloseKey(booted);
  }
  win::WNDCLASS programManager{};
  programManager.lpfnWndProc = &win::DefWindowProc;
  programManager.lpszClassName = kProgramManagerClass;
  // The class must be registered before a window can be created from it.
  win::RegisterClass(&programManager);
  programManager_ = win::CreateWindow(kProgramManagerClass, u"", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  library::MapLibrary(kDesktopLibrary, LUMVIK_DESKTOP_LIBRARY);
}

BootReadiness::~BootReadiness() {
  library::UnmapLibrary(kDesktopLibrary);
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  if (programManager_) win::DestroyWindow(programManager_);
  win::UnregisterClass(kProgramManagerClass, nullptr);
}

}  // namespace today
