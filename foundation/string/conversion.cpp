// 8-bit text to BString.
#include <cstring>
#include <limits>
#include <stdexcept>

#include "foundation/string/bstring.h"
#include "platform/text/utf.h"

namespace {

using Bstrlib::BStringBlock;

// A block for `units` units filled by `fill(char16_t* text)`.
template <class Fill>
BString Filled(std::size_t units, const char* tooLarge, Fill&& fill) {
  // Empty input gives a null handle: no block is allocated and `fill` is not called.
  if (units == 0) return BString();
  // The bound keeps units + 1, the capacity with the terminator, within 32 bits: 2147483646 units
  // is the most that passes.
  if (units >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::runtime_error(tooLarge);
  }
  BStringBlock* block = Bstrlib::block::Allocate(static_cast<std::int32_t>(units + 1));
  // `fill` must write exactly `units` units, because the length and terminator set next take that
  // count as given.
  fill(block->text);
  block->length = static_cast<std::int32_t>(units);
  block->text[units] = 0;
  return BString::AdoptBlock(block);
}

// Windows-1252 for the bytes 0x80-0x9F; the five bytes it leaves undefined
// keep their own code.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 gives 0x20AC from the table, while 0xE9 lies outside it and stays 0x00E9.
char16_t Windows1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte);
}

}  // namespace

BString __UTF8ToBString(const char* utf8) {
  // The test must come before strlen, which cannot take null.
  if (!utf8) throw std::runtime_error("BString::__UTF8ToBString -- null pointer passed.");
  return __UTF8ToBString(utf8, std::strlen(utf8));
}

BString __UTF8ToBString(const char* utf8, std::size_t length) {
  if (!utf8) throw std::runtime_error("BString::__UTF8ToBString -- null pointer passed.");
  const std::string_view bytes(utf8, length);
  // The bytes are walked twice, once to count units and once to write them. Both passes must
  // agree, since the block has room for just the counted units and the terminator.
  return Filled(text::Utf16LengthOfUtf8(bytes), "BString::__UTF8ToBString -- text too large.",
                [&](char16_t* out) { text::DecodeUtf8(bytes, [&](char16_t unit) { *out++ = unit; }); });
}

BString __ASCIIToBString(const char* text) {
  if (!text) throw std::runtime_error("BString::__ASCIIToBString -- null pointer passed.");
  return __ASCIIToBString(text, std::strlen(text));
}

BString __ASCIIToBString(const char* text, std::size_t length) {
  if (!text) throw std::runtime_error("BString::__ASCIIToBString -- null pointer passed.");
  // Each byte becomes one unit, so the byte count serves as the unit count without a measuring
  // pass.
  return Filled(length, "BString::__ASCIIToBString -- text too large.", [&](char16_t* out) {
    for (std::size_t i = 0; i < length; ++i) out[i] = Windows1252(static_cast<unsigned char>(text[i]));
  });
}
