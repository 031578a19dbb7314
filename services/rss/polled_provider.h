// What the two polled ticker providers (Kqmx and Qvh) share: the outside
// library they call, the poll timer with its "Timer" setting, the RSSInfo
// they fill and their OnDataChanged event.
//
// The timer runs from construction with its initial interval; its ticks
// reach Fetch only between Start and Stop. When the settings key holds
// "Timer" at Bind, that value (seconds) sets the interval at once and on
// every later change, restarting a running timer. The library stays loaded
// until the provider is destroyed. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/script/event.h"
#include "foundation/timer/timer.h"
#include "platform/library/library.h"
#include "services/rss/rss_reader.h"

namespace Qor::Services::RSSReader {

// The longest poll interval, in seconds: what a 16.16 interval can hold.
inline constexpr std::uint64_t kLongestPollSeconds = 0x7FFF;

class PolledProvider {
 public:
  PolledProvider(RegistryKeyPtr settings, std::int32_t initialSeconds);
  virtual ~PolledProvider();
  PolledProvider(const PolledProvider&) = delete;
  PolledProvider& operator=(const PolledProvider&) = delete;

  // Polls from now on (the timer starts again after a Stop); twice connects once.
  void Start();
  void Stop();
  const calvane::timer& GetTimer() const { return m_Timer; }

  calvane::event<void()> OnDataChanged;

 protected:
  // Loads the library `name` once; false when it is not there.
  bool LoadProvider(std::u16string_view name);
  // Fills `info` from now on and follows the "Timer" setting.
  void Bind(RSSInfo& info);
  // The poll interval becomes `seconds` (at most kLongestPollSeconds) from now.
  void SetPollSeconds(std::uint64_t seconds);
  // One poll of the provider (only after Bind).
  virtual void Fetch() = 0;

  library::HMODULE m_Library = 0;
  RSSInfo* m_Info = nullptr;

 private:
  void OnTick(calvane::timer*, LuaObject) { Fetch(); }
  void ApplyTimerSetting() { SetPollSeconds(m_TimerSetting.GetValue()); }

  calvane::timer m_Timer;
  RegistryValue<unsigned int> m_TimerSetting;
};

}  // namespace Qor::Services::RSSReader
