/*
 * Feeds the ticker from the provider library. Init resolves the ordinals and binds the RSSInfo;
 * each poll then has Fetch take one message, copy its texts there, set the next interval and raise
 * OnDataChanged. The record stays in m_Message afterwards, because Launch takes the application
 * text from it.
 */
#include "services/rss/kqmx_policy.h"

#include <cstring>
#include <string>

#include "platform/text/utf.h"
#include "services/rss/ticker_trace.h"

namespace Qor::Services::RSSReader {

namespace {

constexpr std::uint32_t kDefaultSpeed = 100;
constexpr std::uint64_t kPauseSeconds = 2;

// The field's UTF-8 text up to its first NUL or its end.
template <std::size_t Size>
BString FieldText(const char (&field)[Size]) {
  return __UTF8ToBString(field, strnlen(field, Size));
}

}  // namespace

std::int32_t ScrollSeconds(std::uint32_t speed) {
  if (speed == 0) speed = kDefaultSpeed;
  // Testing the remainder avoids the overflow that adding 99 first could cause at huge speeds: 250
  // gives 2 + 1 = 3, 200 gives 2.
  return static_cast<std::int32_t>(speed / 100 + (speed % 100 != 0 ? 1 : 0));
}

bool RSSReader_API::Init(RSSInfo& info) {
  if (!LoadProvider(kKqmxLibrary)) return false;
  m_NextMessage = library::ProcAs<NextMessage>(library::GetProcAddress(m_Library, std::uint16_t{1}));
  if (!m_NextMessage) return false;
  m_ScrollSpeed = library::ProcAs<ScrollSpeed>(library::GetProcAddress(m_Library, std::uint16_t{2}));
  if (!m_ScrollSpeed) return false;
  m_OpenApplication = library::ProcAs<OpenApplication>(library::GetProcAddress(m_Library, std::uint16_t{4}));
  if (!m_OpenApplication) return false;
  // Bound last, so a first Init that misses an ordinal leaves m_Info null and Fetch returns at
  // once.
  Bind(info);
  return true;
}

void RSSReader_API::Fetch() {
  if (!m_Info) return;
  // Cleared before each call, so no text of the last message lingers; when no message follows, the
  // shown info and the interval stay as they were.
  m_Message = KqmxMessage{};
  if (!m_NextMessage(&m_Message)) return;
  m_Info->strTitle = FieldText(m_Message.title);
  m_Info->strImagePath = FieldText(m_Message.imagePath);
  m_Info->strDescription = FieldText(m_Message.message);
  m_Info->strOtherInfo = BString();
  m_Info->IsRed = m_Message.isRed;
  const std::uint32_t speed = m_ScrollSpeed();
  m_Info->nScrollSpeed = speed == 0 ? kDefaultSpeed : speed;
  m_Info->iScrollTime = ScrollSeconds(speed);
  TraceKqmxTexts(*m_Info);
  // A speed of 250 scrolls for 3 seconds, so the next poll comes after 5.
  SetPollSeconds(static_cast<std::uint64_t>(m_Info->iScrollTime) + kPauseSeconds);
  OnDataChanged.Invoke();
}

void RSSReader_API::Launch() {
  if (!m_OpenApplication) return;
  // The provider gets its application text terminated, whatever it wrote.
  char application[sizeof m_Message.application + 1] = {};
  std::memcpy(application, m_Message.application, strnlen(m_Message.application, sizeof m_Message.application));
  TraceLine(u"launch application(" + text::Utf8ToUtf16(application) + u")");
  m_OpenApplication(application);
}

}  // namespace Qor::Services::RSSReader
