// Result codes of the imaging layer, in the COM shape the system's code
// expects: a 32-bit signed value, negative for failure.
//
// The general codes are the shared ones of platform/wintypes; the image codes
// are this layer's own, in the interface facility.
#pragma once

#include <cerrno>
#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace imaging {

using wintypes::E_ACCESSDENIED;
using wintypes::E_FAIL;
using wintypes::E_INVALIDARG;
using wintypes::E_NOTIMPL;
using wintypes::E_OUTOFMEMORY;
using wintypes::E_POINTER;
using wintypes::Failed;
using wintypes::HRESULT;
using wintypes::S_OK;
using wintypes::Succeeded;

inline constexpr HRESULT kFileNotFound = wintypes::HResultFromWin32(wintypes::ERROR_FILE_NOT_FOUND);
inline constexpr HRESULT kPathNotFound = wintypes::HResultFromWin32(wintypes::ERROR_PATH_NOT_FOUND);
inline constexpr HRESULT kWriteFault = wintypes::HResultFromWin32(wintypes::ERROR_WRITE_FAULT);

// The data is no picture of a format this layer knows.
inline constexpr HRESULT kUnknownImageFormat = static_cast<HRESULT>(0x80040201);
// The data starts as a known format but is damaged or cut off.
inline constexpr HRESULT kImageDamaged = static_cast<HRESULT>(0x80040202);
// The picture is larger than the layer will hold in memory.
inline constexpr HRESULT kImageTooLarge = static_cast<HRESULT>(0x80040203);
// A bitmap is locked already.
inline constexpr HRESULT kBitmapLocked = static_cast<HRESULT>(0x80040204);

// The code of a failed file call's errno.
constexpr HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    case ENOSPC:
    case EIO: return kWriteFault;
    default: return E_FAIL;
  }
}

}  // namespace imaging
