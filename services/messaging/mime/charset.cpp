/*
 * Maps a charset name to a code page, answering "utf-8" before the platform's charset database is
 * opened, so that name works even where the database cannot be created.
 */
#include "services/messaging/mime/charset.h"

#include "platform/codepage/code_pages.h"
#include "platform/codepage/multi_language.h"
#include "platform/text/case.h"

namespace Lumvik::messaging {

std::uint32_t CharsetToCodePage(const BString& charset) {
  const std::u16string name = text::ToLower(charset.view());
  if (name == u"utf-8") return codepage::kUtf8;
  const std::unique_ptr<codepage::MultiLanguage> multiLanguage = codepage::MultiLanguage::Create();
  if (!multiLanguage) return 0;
  codepage::MimeCharsetInfo info;
  if (multiLanguage->GetCharsetInfo(name, info) != wintypes::S_OK) return 0;
  return info.codePage;
}

}  // namespace Lumvik::messaging
