// An outside library of the Corval edition, loaded by name on first use, and
// its exports bound by (decorated) name.
//
// Bind(name) loads the library when it is not loaded yet and resolves the
// export into its slot. A filled slot is used from then on; a library that
// did not load and an export that was not found are tried again at the next
// call, so a library installed later is found. The library is never unloaded.
// A missing library or export is not an error: Bind gives null.
//
// The edition's libraries are process-wide (CorvalDownloadsLibrary,
// CorvalPhotoLibrary); tests make their own. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/library/library.h"

namespace Lumvik::Operators::Corval {

class OutsideLibrary {
 public:
  explicit OutsideLibrary(std::u16string name) : m_Name(std::move(name)) {}
  OutsideLibrary(const OutsideLibrary&) = delete;
  OutsideLibrary& operator=(const OutsideLibrary&) = delete;

  // The export `exportName`, or null while the library or the export is missing.
  library::FARPROC Bind(std::u16string_view exportName);
  template <class Function>
  Function BindAs(std::u16string_view exportName) {
    return library::ProcAs<Function>(Bind(exportName));
  }

 private:
  std::u16string m_Name;
  library::HMODULE m_Module = 0;
  std::map<std::u16string, library::FARPROC, std::less<>> m_Slots;
};

// "CorvalDownloads.DLL", the operator's content-download service.
OutsideLibrary& CorvalDownloadsLibrary();
// "nbCorvalPhotoAPI.DLL", the operator's photo service.
OutsideLibrary& CorvalPhotoLibrary();

}  // namespace Lumvik::Operators::Corval
