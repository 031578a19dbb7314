/*
 * Runs the polling timer of a ticker provider and holds its library. LoadProvider and Bind prepare
 * it, Start connects the tick and runs the timer, and the destructor frees the library last, after
 * the timer has stopped.
 */
#include "services/rss/polled_provider.h"

#include <algorithm>

namespace Qor::Services::RSSReader {

namespace {
// Intervals are 16.16 fixed point: 2 seconds are 131072.
constexpr std::int32_t kOneSecond = 1 << 16;
}  // namespace

PolledProvider::PolledProvider(RegistryKeyPtr settings, std::int32_t initialSeconds)
    : m_Timer(initialSeconds * kOneSecond), m_TimerSetting(std::move(settings), u"Timer") {}

PolledProvider::~PolledProvider() {
  m_TimerSetting.DisconnectMember(this, &PolledProvider::ApplyTimerSetting);
  m_Timer.Stop();
  if (m_Library) library::FreeLibrary(m_Library);
}

void PolledProvider::Start() {
  m_Timer.ConnectMember(this, &PolledProvider::OnTick);
  m_Timer.Start();
}

void PolledProvider::Stop() {
  m_Timer.Stop();
  m_Timer.DisconnectMember(this, &PolledProvider::OnTick);
}

bool PolledProvider::LoadProvider(std::u16string_view name) {
  // A repeated call keeps the library already loaded, whatever the name.
  if (!m_Library) m_Library = library::LoadLibrary(name);
  return m_Library != 0;
}

void PolledProvider::Bind(RSSInfo& info) {
  m_Info = &info;
  // A setting absent at this moment is not watched later either.
  if (!m_TimerSetting.GetExists()) return;
  m_TimerSetting.ConnectMember(this, &PolledProvider::ApplyTimerSetting);
  ApplyTimerSetting();
}

void PolledProvider::SetPollSeconds(std::uint64_t seconds) {
  // Capped while still 64 bits wide, so a huge value cannot wrap in the cast.
  m_Timer.SetInterval(static_cast<std::int32_t>(std::min(seconds, kLongestPollSeconds)) * kOneSecond);
}

}  // namespace Qor::Services::RSSReader
