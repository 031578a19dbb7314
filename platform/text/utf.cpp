#include "platform/text/utf.h"

namespace text {

std::size_t Utf16LengthOfUtf8(std::string_view utf8) {
  std::size_t units = 0;
  DecodeUtf8(utf8, [&](char16_t) { ++units; });
  return units;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // A UTF-8 text never has more UTF-16 units than bytes.
  std::u16string out(utf8.size(), u'\0');
  char16_t* next = out.data();
  DecodeUtf8(utf8, [&](char16_t unit) { *next++ = unit; });
  out.resize(next - out.data());
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  // At most three bytes per unit: a surrogate pair is two units for four bytes.
  std::string out(utf16.size() * 3, '\0');
  char* next = out.data();
  EncodeUtf8(utf16, [&](char byte) { *next++ = byte; });
  out.resize(next - out.data());
  return out;
}

}  // namespace text
