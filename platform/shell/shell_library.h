// The shell library's functions that start things for the user: making room
// in program memory, the new-contact form, the picture picker and the
// shell's execution of a program or document.
//
// On Linux there is nothing to close for memory, no new-contact form and no
// picker: CloseApps and NewContact only record, and PickPicture is cancelled
// unless the test face gives it a file. ShellExecuteEx starts the file as a
// program (platform/process) with the parameters as its command line; a
// document has no program to open it and is only recorded there. Every call
// is recorded while a test face (test_control.h) lives. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/windows/types.h"

namespace shell {

// Asks for `bytes` of free program memory, closing background programs.
void CloseApps(std::uint32_t bytes);

// Shows the new-contact form.
void NewContact();

// The picture picker's open-file record (the extended record of the shell library).
inline constexpr std::uint32_t OFN_EXFLAG_THUMBNAILVIEW = 0x2;
inline constexpr std::uint32_t OFN_EXFLAG_DETAILSVIEW = 0x10000;  // pictures without rights checks
inline constexpr std::uint32_t OFN_EXFLAG_HIDEDRMPROTECTED = 0x1000000;
inline constexpr std::uint32_t kPickerRecordSize = 84;

struct OPENFILENAMEEX {
  std::uint32_t lStructSize = kPickerRecordSize;
  win::HWND hwndOwner = 0;
  char16_t* lpstrFile = nullptr;  // receives the chosen path
  std::uint32_t nMaxFile = 0;     // in characters
  const char16_t* lpstrInitialDir = nullptr;
  std::uint32_t ExFlags = 0;
};

// Shows the picker; true with the chosen path in lpstrFile, false when
// cancelled or failed (the reason in LastPickerError).
bool GetOpenFileNameEx(OPENFILENAMEEX* record);
std::uint32_t LastPickerError();

inline constexpr std::uint32_t kShellExecuteRecordSize = 60;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;

struct SHELLEXECUTEINFO {
  std::uint32_t cbSize = kShellExecuteRecordSize;
  std::uint32_t fMask = 0;
  win::HWND hwnd = 0;
  const char16_t* lpFile = nullptr;
  const char16_t* lpParameters = nullptr;
  std::int32_t nShow = SW_SHOWNORMAL;
};

bool ShellExecuteEx(SHELLEXECUTEINFO* info);

}  // namespace shell
