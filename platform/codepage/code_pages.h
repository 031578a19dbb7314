// Code pages: the platform's conversion of 8-bit text in a numbered code page
// to 16-bit text (MultiByteToWideChar with flags 0) and its validity test.
//
// Code page 0 (kAnsiCodePage) is the system's default code page, windows-1252
// unless a test face sets another. It converts but is not itself a valid
// code page, as on the phone. Bytes a code page does not map become U+FFFD
// (the code page's substitution character for single-byte ones); nothing
// fails for bad input. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

inline constexpr std::uint32_t kAnsiCodePage = 0;
inline constexpr std::uint32_t kUtf8 = 65001;

// True for the code pages this system can convert (see code_page_table.h).
bool IsValidCodePage(std::uint32_t codePage);

// The code page that kAnsiCodePage stands for.
std::uint32_t GetACP();

// `bytes` in `codePage` as UTF-16 into `out` (replacing it). False, with
// `out` emptied, for a code page that neither is valid nor is kAnsiCodePage.
bool MultiByteToWideChar(std::uint32_t codePage, std::string_view bytes, std::u16string& out);

}  // namespace codepage
