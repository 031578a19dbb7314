// RSSReader_API_Qvh: the ticker provider of the Qvh edition. Init starts the
// ticker program that HKLM "Software\Jeyo\MobileRssTicker.Qvh" "launch"
// names (command line "hidden") and binds its interface library
// "mProRssInterface.dll":
//   "GetNextEntry" (record*) -> nonzero when it filled the record,
//   "OnDetailClick" (entry id) opens the entry's detail.
// The record is polled every 3 seconds (or as "Timer" says); the message text
// loses its <...> tags. A failed poll keeps the last message, fires nothing
// and forgets the entry id. Texts are read only within their fields.
// UI thread only (rss_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/rss/polled_provider.h"

namespace Qor::Services::RSSReader {

// The entry record that "GetNextEntry" fills (2044 bytes, UTF-16 texts);
// the reader never clears it.
struct QvhEntry {
  char16_t title[255];
  char16_t description[255];
  char16_t otherInfo[255];
  char16_t imagePath[255];
  std::int32_t id;
};
static_assert(sizeof(QvhEntry) == 2044 && offsetof(QvhEntry, description) == 510 &&
              offsetof(QvhEntry, otherInfo) == 1020 && offsetof(QvhEntry, imagePath) == 1530 &&
              offsetof(QvhEntry, id) == 2040);

inline constexpr char16_t kQvhLibrary[] = u"mProRssInterface.dll";
inline constexpr char16_t kQvhTickerKey[] = u"Software\\Jeyo\\MobileRssTicker.Qvh";

class RSSReader_API_Qvh : public PolledProvider {
 public:
  using GetNextEntry = int (*)(QvhEntry* record);
  using OnDetailClick = int (*)(std::int32_t entryId);

  explicit RSSReader_API_Qvh(RegistryKeyPtr settings);

  bool Init(RSSInfo& info);
  void Launch();

 protected:
  void Fetch() override;

 private:
  GetNextEntry m_GetNextEntry = nullptr;
  OnDetailClick m_OnDetailClick = nullptr;
  QvhEntry m_Entry{};
  RegistryValue<BString> m_TickerProgram;
};

// `text` without its tags: each "<" through the next ">" goes, and a "<"
// without a later ">" takes the rest of the text with it.
BString StripTags(std::u16string_view text);

}  // namespace Qor::Services::RSSReader
