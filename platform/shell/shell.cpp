#include <atomic>

#include <algorithm>

#include "platform/process/process.h"
#include "platform/shell/shell_folders.h"
#include "platform/shell/shell_library.h"
#include "platform/shell/shell_visibility.h"
#include "platform/shell/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/wintypes/error_codes.h"

namespace shell {
namespace {

// Control neither sets nor resets this flag, so a value stays until the next SetVisibilityFlag.
std::atomic<std::int32_t>& VisibilityFlag() {
  static std::atomic<std::int32_t> flag{0};
  return flag;
}

struct Library {
  std::optional<std::u16string> pickedFile;
  std::uint32_t pickerError = static_cast<std::uint32_t>(wintypes::ERROR_CANCELLED);
  std::vector<std::uint32_t> memoryRequests;
  int newContactForms = 0;
  std::vector<testing::PickerCall> pickers;
  std::vector<testing::ExecuteCall> executions;
};

struct KeptLibrary {
  std::uint32_t lastPickerError = 0;
};

stand_in::StandIn<Library, KeptLibrary>& TheLibrary() {
  static stand_in::StandIn<Library, KeptLibrary> library;
  return library;
}

std::u16string TextOrEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

void CloseApps(std::uint32_t bytes) {
  auto library = TheLibrary().Lock();
  // Calls are noted only while a test records, so the list does not grow in normal running.
  if (library.Recording()) library.test().memoryRequests.push_back(bytes);
}

void NewContact() {
  auto library = TheLibrary().Lock();
  if (library.Recording()) ++library.test().newContactForms;
}

bool GetOpenFileNameEx(OPENFILENAMEEX* record) {
  auto library = TheLibrary().Lock();
  if (library.Recording()) {
    library.test().pickers.push_back({record->lStructSize, record->hwndOwner, record->nMaxFile,
                                      TextOrEmpty(record->lpstrInitialDir), record->ExFlags});
  }
  // This refers into the locked library, so it is valid only while `library` holds the lock, here
  // to the end of the function.
  const std::optional<std::u16string>& picked = library.test().pickedFile;
  // The comparison leaves room for the terminator: a path of 10 characters needs nMaxFile of at
  // least 11. A null buffer with a file picked is reported as too small as well.
  if (!picked || !record->lpstrFile || picked->size() >= record->nMaxFile) {
    library.kept().lastPickerError =
        picked ? static_cast<std::uint32_t>(wintypes::ERROR_INSUFFICIENT_BUFFER) : library.test().pickerError;
    return false;
  }
  std::copy(picked->begin(), picked->end(), record->lpstrFile);
  record->lpstrFile[picked->size()] = u'\0';
  return true;
}

// Only a failed pick writes this value, so it tells something about the last call only when that
// call returned false.
std::uint32_t LastPickerError() { return TheLibrary().Lock().kept().lastPickerError; }

bool ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (!info || !info->lpFile) return false;
  {
    // The inner block releases the lock before Launch, so a slow start does not hold up other
    // shell calls. The call is recorded even if the launch then fails.
    auto library = TheLibrary().Lock();
    if (library.Recording()) {
      library.test().executions.push_back({info->cbSize, info->fMask, info->hwnd, TextOrEmpty(info->lpFile),
                                           TextOrEmpty(info->lpParameters), info->nShow});
    }
  }
  return process::Launch(info->lpFile, TextOrEmpty(info->lpParameters));
}

std::optional<std::u16string> SHGetSpecialFolderPath(int folder) {
  switch (folder) {
    case CSIDL_PROGRAMS: return u"\\Windows\\Start Menu\\Programs";
    case CSIDL_STARTMENU: return u"\\Windows\\Start Menu";
    default: return std::nullopt;
  }
}

std::int32_t GetVisibilityFlag() { return VisibilityFlag().load(); }

namespace testing {

void SetVisibilityFlag(std::int32_t flag) { VisibilityFlag().store(flag); }

Control::Control() { TheLibrary().StartRecording(); }
Control::~Control() { TheLibrary().Reset(); }

// Path and error change under one lock, so a picker never sees one without the other. The error
// counts only when `path` is nullopt.
void Control::SetPickedFile(std::optional<std::u16string> path, std::uint32_t error) {
  auto library = TheLibrary().Lock();
  library.test().pickedFile = std::move(path);
  library.test().pickerError = error;
}

// The lock is a temporary that lives until the result has been copied, so the caller gets a list
// that later calls do not change.
std::vector<std::uint32_t> Control::MemoryRequests() const { return TheLibrary().Lock().test().memoryRequests; }
int Control::NewContactForms() const { return TheLibrary().Lock().test().newContactForms; }
std::vector<PickerCall> Control::Pickers() const { return TheLibrary().Lock().test().pickers; }
std::vector<ExecuteCall> Control::Executions() const { return TheLibrary().Lock().test().executions; }

}  // namespace testing
}  // namespace shell
