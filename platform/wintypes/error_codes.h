// Win32 error codes, as the platform calls return them or GetLastError
// reports them; declared once for every stand-in.
//
// The codes are signed LONG values, as the platform's own are: a call that
// returns a status (LSTATUS, int) and one that reports a DWORD compare with
// the same constants without a signedness warning. A stand-in takes the codes
// it uses into its own namespace (`using wintypes::ERROR_SUCCESS;`).
// Header-only, no state.
#pragma once

#include "platform/wintypes/types.h"

namespace wintypes {

using LSTATUS = LONG;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr LONG ERROR_INVALID_SIZE = 632;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG ERROR_CANCELLED = 1223;
inline constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr LONG ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr LONG ERROR_TIMEOUT = 1460;
inline constexpr LONG ERROR_DATATYPE_MISMATCH = 1629;
inline constexpr LONG ERROR_IO_PENDING = 997;

// WinInet's codes.
inline constexpr LONG ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr LONG ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr LONG ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr LONG ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr LONG ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr LONG ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr LONG ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr LONG ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr LONG ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044;
inline constexpr LONG ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr LONG ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr LONG ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr LONG ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// Telephony (TAPI line) results.
inline constexpr LONG LINEERR_BADDEVICEID = static_cast<LONG>(0x80000002);
inline constexpr LONG LINEERR_INCOMPATIBLEAPIVERSION = static_cast<LONG>(0x8000000C);
inline constexpr LONG LINEERR_INVALADDRESSID = static_cast<LONG>(0x80000015);
inline constexpr LONG LINEERR_INVALAPPHANDLE = static_cast<LONG>(0x80000016);
inline constexpr LONG LINEERR_INVALPOINTER = static_cast<LONG>(0x80000035);
inline constexpr LONG LINEERR_OPERATIONFAILED = static_cast<LONG>(0x80000048);
inline constexpr LONG LINEERR_STRUCTURETOOSMALL = static_cast<LONG>(0x8000004D);

}  // namespace wintypes
