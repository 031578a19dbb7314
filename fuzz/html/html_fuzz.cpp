// Converts arbitrary bytes taken as an HTML mail body to text, and checks the
// one-pass entity replacement against the table applied entity by entity.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/text/utf.h"
#include "services/messaging/html/html_to_text_converter.h"
#include "tests/support/html_entity_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  BString text;
  Lumvik::messaging::HtmlToTextConverter(&text).Feed(bytes, size);

  const std::u16string units = text::Utf8ToUtf16(std::string_view(bytes, size));
  if (Lumvik::messaging::ReplaceHtmlEntities(units) != Lumvik::messaging::testing::ReplaceEntityByEntity(units)) {
    std::abort();
  }
  return 0;
}
