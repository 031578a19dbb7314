// UTF-8 <-> UTF-16 conversion, the one codec of the system.
//
// Scripts, files and the network speak UTF-8; the system's own text is 16-bit
// (char16_t). Malformed input never fails: every bad UTF-8 sequence and every
// lone surrogate becomes U+FFFD. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char16_t kReplacement = 0xFFFD;

// Calls `emit(char16_t)` for each UTF-16 unit of `utf8`.
template <class Emit>
void DecodeUtf8(std::string_view utf8, Emit&& emit);

// Calls `emit(char)` for each UTF-8 byte of `utf16`.
template <class Emit>
void EncodeUtf8(std::u16string_view utf16, Emit&& emit);

std::size_t Utf16LengthOfUtf8(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ---------------------------------------------------------------------------

template <class Emit>
void DecodeUtf8(std::string_view utf8, Emit&& emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    unsigned lead = *p;
    if (lead < 0x80) {
      emit(static_cast<char16_t>(lead));
      ++p;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
      minimum = 0x10000;
    } else {
      emit(kReplacement);
      ++p;
      continue;
    }
    const unsigned char* q = p + 1;
    int taken = 0;
    while (taken < extra && q < end && (*q & 0xC0) == 0x80) {
      cp = (cp << 6) | (*q & 0x3F);
      ++q;
      ++taken;
    }
    if (taken < extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      emit(kReplacement);
      p = q;  // the lead and the continuation bytes it claimed form one bad sequence
      continue;
    }
    p = q;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
      emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      emit(static_cast<char16_t>(cp));
    }
  }
}

template <class Emit>
void EncodeUtf8(std::u16string_view utf16, Emit&& emit) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      emit(static_cast<char>(cp));
    } else if (cp < 0x800) {
      emit(static_cast<char>(0xC0 | (cp >> 6)));
      emit(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      emit(static_cast<char>(0xE0 | (cp >> 12)));
      emit(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      emit(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      emit(static_cast<char>(0xF0 | (cp >> 18)));
      emit(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      emit(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      emit(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

}  // namespace text
