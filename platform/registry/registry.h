// The device registry: keys under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
// holding named DWORD, string and binary values, with change notifications.
//
// This is the production face the system calls. The functions have the shape
// of the phone's registry calls (RegOpenKeyEx and friends, which return 0 or a
// Windows error code) and of its state-and-notifications broker (RegistryGetDWORD
// and friends, which return an HRESULT). Behind them is one SQLite database in
// the device root, shared by every process that uses the device.
//
// Rules:
// - Key paths are separated by backslashes; leading, trailing and doubled
//   backslashes are ignored. Key and value names match without regard to case.
//   A null or empty value name is the key's default value.
// - Access rights are not enforced: a key opened for reading may be written.
// - Reading a value as the wrong type fails (the broker's readers).
// - Every committed write survives the writing process being killed.
// - Thread-safe. Handles stay valid until RegCloseKey.
// - Notification callbacks run on the registry's notifier thread, one at a
//   time, in the order of the changes. Writes in this process are noticed at
//   once; writes by other processes within a poll interval (about 50 ms). A
//   callback may call any function here, including RegistryCloseNotification.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace winreg {

static_assert(std::endian::native == std::endian::little, "registry data is stored little-endian");

using HKEY = struct RegistryKeyHandle*;
using HREGNOTIFY = struct RegistryNotification*;
using wintypes::HRESULT;
using wintypes::LSTATUS;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

// The access mask the system opens keys with (accepted and ignored).
inline constexpr std::uint32_t KEY_READ = 0x20019;

// RegCreateKeyEx dispositions.
inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Return codes of the Reg* calls.
using wintypes::ERROR_DATATYPE_MISMATCH;
using wintypes::ERROR_FILE_NOT_FOUND;
using wintypes::ERROR_INSUFFICIENT_BUFFER;
using wintypes::ERROR_INVALID_HANDLE;
using wintypes::ERROR_INVALID_PARAMETER;
using wintypes::ERROR_MORE_DATA;
using wintypes::ERROR_NO_MORE_ITEMS;
using wintypes::ERROR_REGISTRY_IO_FAILED;
using wintypes::ERROR_SUCCESS;

// Return codes of the broker calls.
using wintypes::E_INVALIDARG;
using wintypes::E_NOTIMPL;
using wintypes::HResultFromWin32;
using wintypes::S_OK;

// --- Keys and values --------------------------------------------------------

LSTATUS RegOpenKeyEx(HKEY root, const char16_t* subkey, std::uint32_t options, std::uint32_t access, HKEY* result);
// Opens the key, creating it and every missing key above it. `keyClass`,
// `options` and `security` are accepted and ignored; `disposition` may be null.
LSTATUS RegCreateKeyEx(HKEY root, const char16_t* subkey, std::uint32_t reserved, const char16_t* keyClass,
                       std::uint32_t options, std::uint32_t access, const void* security, HKEY* result,
                       std::uint32_t* disposition);
LSTATUS RegCloseKey(HKEY key);
// Every committed write is already durable; this only checks the handle.
LSTATUS RegFlushKey(HKEY key);

// `type` and `size` may be null. With `data` null, reports the type and the size
// in bytes. With a `size` too small, reports the size needed and ERROR_MORE_DATA.
LSTATUS RegQueryValueEx(HKEY key, const char16_t* valueName, std::uint32_t* reserved, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size);
// A REG_DWORD value must be 4 bytes. String data is stored as given (UTF-16LE,
// the terminator included when the caller counts it).
LSTATUS RegSetValueEx(HKEY key, const char16_t* valueName, std::uint32_t reserved, std::uint32_t type,
                      const std::uint8_t* data, std::uint32_t size);

// The number of direct subkeys and values of a key.
LSTATUS RegQueryInfoKey(HKEY key, std::uint32_t* subkeyCount, std::uint32_t* valueCount);
// The name of the index-th direct subkey (in the order of creation), into
// `name` of `*nameChars` units; `*nameChars` becomes the length without the
// terminator. ERROR_NO_MORE_ITEMS past the last one.
LSTATUS RegEnumKeyEx(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameChars);
// The index-th value (in name order) like RegEnumKeyEx for the name and
// RegQueryValueEx for type, data and size.
LSTATUS RegEnumValue(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameChars, std::uint32_t* type,
                     std::uint8_t* data, std::uint32_t* size);

// --- The broker ---------------------------------------------------------------
// `root` is a predefined root or an open key; `subkey` may be null.

HRESULT RegistryGetDWORD(HKEY root, const char16_t* subkey, const char16_t* valueName, std::uint32_t* value);
// Copies the text and its terminator into `buffer` of `capacity` units; a
// text that does not fit fails with HResultFromWin32(ERROR_INSUFFICIENT_BUFFER).
HRESULT RegistryGetString(HKEY root, const char16_t* subkey, const char16_t* valueName, char16_t* buffer,
                          std::uint32_t capacity);
// The writers create the key when it is missing.
HRESULT RegistrySetDWORD(HKEY root, const char16_t* subkey, const char16_t* valueName, std::uint32_t value);
HRESULT RegistrySetString(HKEY root, const char16_t* subkey, const char16_t* valueName, const char16_t* text);

// Conditions are not supported: every change notifies (pass null).
struct NotificationCondition;

// `data` and `size` are the value as that change wrote it (a DWORD's 4 bytes,
// a string's UTF-16 units with the terminator as written), so quick writes are
// reported one value each; null and 0 for a key's creation or a value written empty.
using RegistryNotifyCallbackFunction = void (*)(HREGNOTIFY notification, std::uintptr_t userData, const void* data,
                                                std::uint32_t size);

// Watches one value of a key (or, with a null value name, the key's creation
// and every value of it). The key need not exist yet.
HRESULT RegistryNotifyCallback(HKEY root, const char16_t* subkey, const char16_t* valueName,
                               RegistryNotifyCallbackFunction callback, std::uintptr_t userData,
                               const NotificationCondition* condition, HREGNOTIFY* notification);
// Synchronous: when it returns, the callback is not running and never runs
// again (unless called from that very callback, which then finishes normally).
HRESULT RegistryCloseNotification(HREGNOTIFY notification);

}  // namespace winreg
