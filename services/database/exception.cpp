/*
 * Makes every text at construction, so what() only returns a stored pointer.
 */
#include "services/database/exception.h"

#include <cstdint>

#include "platform/text/utf.h"

namespace Lumvik {

namespace {
BString HResultText(wintypes::HRESULT result) {
  BString text;
  text.format(u"0x%x", static_cast<std::uint32_t>(result));
  return text;
}
}  // namespace

// m_What converts the member because the parameter is already moved from, so m_Message must stay
// declared before it.
Exception::Exception(BString message, BString function, int line)
    : m_Message(std::move(message)),
      m_Function(std::move(function)),
      m_Line(line),
      m_What(text::Utf16ToUtf8(m_Message.view())) {}

Exception::Exception(wintypes::HRESULT result, BString function, int line)
    : Exception(HResultText(result), std::move(function), line) {}

}  // namespace Lumvik
