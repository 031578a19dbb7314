// Result codes of the imaging layer, in the COM shape the system's code
// expects: a 32-bit signed value, negative for failure.
//
// The general codes keep their usual values (E_FAIL is 0x80004005); the
// image codes are this layer's own, in the interface facility.
#pragma once

#include <cerrno>
#include <cstdint>

namespace imaging {

using HRESULT = std::int32_t;

constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);   // from ERROR_FILE_NOT_FOUND
inline constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);   // from ERROR_PATH_NOT_FOUND
inline constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001D);     // from ERROR_WRITE_FAULT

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
