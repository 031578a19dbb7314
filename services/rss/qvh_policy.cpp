/*
 * Takes messages from an outside ticker library and turns each polled record into the reader's
 * RSSInfo. Init resolves the library's two functions and only then binds the message. Fetch copies
 * the record's texts and fires OnDataChanged, while Launch passes on the id that the latest poll
 * left in m_Entry.
 */
#include "services/rss/qvh_policy.h"

#include <memory>

#include "platform/registry/registry.h"
#include "services/rss/ticker_program.h"
#include "services/rss/ticker_trace.h"

namespace Qor::Services::RSSReader {

namespace {

// The field's text up to its first NUL or its end.
template <std::size_t Size>
std::u16string_view FieldText(const char16_t (&field)[Size]) {
  // The bound is tested before the character is read, so a field without a NUL yields its full 255
  // characters.
  std::size_t length = 0;
  while (length < Size && field[length] != u'\0') ++length;
  // The view points into the record itself, so it must be copied before the next poll overwrites
  // the field.
  return {field, length};
}

BString ToBString(std::u16string_view text) { return BString(text.data(), static_cast<std::int32_t>(text.size())); }

}  // namespace

BString StripTags(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t open = text.find(u'<', position);
    // With "a<b>c" the first round appends "a" and moves position to 4. The second finds no "<",
    // and substr cuts the huge count back to the end, so "c" follows.
    kept.append(text.substr(position, open - position));
    if (open == std::u16string_view::npos) break;
    const std::size_t close = text.find(u'>', open + 1);
    if (close == std::u16string_view::npos) break;
    position = close + 1;
  }
  return ToBString(kept);
}

RSSReader_API_Qvh::RSSReader_API_Qvh(RegistryKeyPtr settings)
    : PolledProvider(std::move(settings), 3),
      m_TickerProgram(
          std::make_shared<Lumvik::Services::RegistryKey>(winreg::HKEY_LOCAL_MACHINE, BString(kQvhTickerKey)),
          u"launch") {}

bool RSSReader_API_Qvh::Init(RSSInfo& info) {
  StartTickerProgram(m_TickerProgram.GetValue(), u"hidden");
  if (!LoadProvider(kQvhLibrary)) return false;
  m_GetNextEntry = library::ProcAs<GetNextEntry>(library::GetProcAddress(m_Library, u"GetNextEntry"));
  if (!m_GetNextEntry) return false;
  m_OnDetailClick = library::ProcAs<OnDetailClick>(library::GetProcAddress(m_Library, u"OnDetailClick"));
  if (!m_OnDetailClick) return false;
  // Binding comes last, so a failed load or lookup never hands over the message, and Fetch returns
  // at its null check.
  Bind(info);
  return true;
}

void RSSReader_API_Qvh::Fetch() {
  if (!m_Info) return;
  if (!m_GetNextEntry(&m_Entry)) {
    TraceLine(u"m_fGetNextEntry get data fail");
    m_Entry.id = 0;
    return;
  }
  const std::u16string_view description = FieldText(m_Entry.description);
  TraceLine(std::u16string(u"m_MsgInfo.Description\t\t: (").append(description).append(u")"));
  m_Info->strTitle = ToBString(FieldText(m_Entry.title));
  m_Info->strImagePath = ToBString(FieldText(m_Entry.imagePath));
  m_Info->strDescription = StripTags(description);
  m_Info->strOtherInfo = ToBString(FieldText(m_Entry.otherInfo));
  TraceTexts(*m_Info);
  // Fired after all four texts are set, so handlers never see a half-filled message.
  OnDataChanged.Invoke();
}

void RSSReader_API_Qvh::Launch() {
  if (m_OnDetailClick) m_OnDetailClick(m_Entry.id);
}

}  // namespace Qor::Services::RSSReader
