/*
 * Turns a charset name into a code page by narrowing it to ASCII and searching the code-page
 * table; creation first consults the shared, locked test state for a planned failure.
 */
#include "platform/codepage/multi_language.h"

#include <string>

#include "platform/codepage/code_page_table.h"

namespace codepage {

std::unique_ptr<MultiLanguage> MultiLanguage::Create() {
  if (detail::State().Lock().test().multiLanguageCreation.NextCallFails()) return nullptr;
  return std::unique_ptr<MultiLanguage>(new MultiLanguage);
}

wintypes::HRESULT MultiLanguage::GetCharsetInfo(std::u16string_view charset, MimeCharsetInfo& info) const {
  std::string name;
  name.reserve(charset.size());
  for (char16_t unit : charset) {
    // Refused before the cast, which keeps only the low byte: U+0141 would otherwise turn into
    // "A".
    if (unit == 0 || unit >= 0x80) return wintypes::E_INVALIDARG;
    name.push_back(static_cast<char>(unit));
  }
  const detail::CodePageEntry* entry = detail::FindCharset(name);
  if (!entry) return wintypes::E_INVALIDARG;
  info.codePage = entry->codePage;
  info.internetEncoding = entry->codePage;
  return wintypes::S_OK;
}

}  // namespace codepage
