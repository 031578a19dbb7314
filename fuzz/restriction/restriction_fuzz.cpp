// Parses arbitrary UTF-8 text as a contacts restriction over a few fields of
// each value type, and evaluates what parses against a contact and an empty one.

#include <cstddef>
#include <cstdint>

#include "platform/pim/restriction.h"
#include "platform/text/utf.h"

namespace {

pim::PropId Field(std::u16string_view name) {
  if (name == u"FirstName") return 0x0082001F;
  if (name == u"Birthday") return 0x00F00040;
  if (name == u"QorFavorite") return 0x8000000B;
  if (name == u"QorFavoriteNumber") return 0x80010013;
  if (name == u"OID") return 0x10000066;
  return 0;
}

const pim::StoredProps& Contact() {
  static const pim::StoredProps contact{{0x0082001F, std::u16string(u"Ann")},
                                        {0x00F00040, pim::FileTime{150'000'000'000'000'000}},
                                        {0x10000066, std::int32_t{7}},
                                        {0x8000000B, true},
                                        {0x80010013, std::uint32_t{9830431}}};
  return contact;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  if (const auto restriction = pim::Restriction::Parse(text, Field)) {
    restriction->Matches(Contact());
    restriction->Matches({});
  }
  return 0;
}
