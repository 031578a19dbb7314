#include "services/database/exception.h"

#include <cstdint>

namespace Lumvik {

namespace {
BString HResultText(wintypes::HRESULT result) {
  BString text;
  text.format(u"0x%x", static_cast<std::uint32_t>(result));
  return text;
}
}  // namespace

Exception::Exception(BString message, BString function, int line)
    : m_Message(std::move(message)), m_Function(std::move(function)), m_Line(line) {}

Exception::Exception(wintypes::HRESULT result, BString function, int line)
    : Exception(HResultText(result), std::move(function), line) {}

}  // namespace Lumvik
