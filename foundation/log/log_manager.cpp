#include "foundation/log/log_manager.h"

#include <algorithm>
#include <chrono>

#include "foundation/log/credentials.h"
#include "foundation/log/log_stream.h"
#include "foundation/log/scoped_log.h"
#include "platform/clock/clock.h"

namespace Lumvik::Log {

namespace {

// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ull;

std::uint64_t CurrentFileTime() {
  auto sinceEpoch = sysclock::Now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch);
  return kFileTimeOfUnixEpoch + static_cast<std::uint64_t>(ticks.count());
}

}  // namespace

boost::intrusive_ptr<IScopedLog> LogManager::GetScopedLog(BString name) {
  return boost::intrusive_ptr<IScopedLog>(new ScopedLog(*this, std::move(name)));
}

void LogManager::AddSink(ILogSink* sink, std::int32_t level, BString filter) {
  if (!sink) return;
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_Sinks.push_back(Entry{sink, level, std::move(filter)});
}

void LogManager::RemoveSink(ILogSink* sink) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  std::erase_if(m_Sinks, [sink](const Entry& entry) { return entry.sink == sink; });
}

bool LogManager::Accepts(const Entry& entry, std::int32_t level, const BString& loggerName) {
  return entry.level <= level && (entry.filter.length() == 0 || entry.filter.view() == loggerName.view());
}

bool LogManager::IsEnabled(std::int32_t level, const BString& loggerName) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return std::any_of(m_Sinks.begin(), m_Sinks.end(),
                     [&](const Entry& entry) { return Accepts(entry, level, loggerName); });
}

void LogManager::Write(std::int32_t level, const BString& loggerName, const BString& message) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  std::uint64_t time = CurrentFileTime();
  BString shown;
  bool masked = false;
  // A sink may add or remove sinks; walk by index over the list as it stands.
  for (std::size_t i = 0; i < m_Sinks.size(); ++i) {
    const Entry& entry = m_Sinks[i];
    if (!Accepts(entry, level, loggerName)) continue;
    if (!masked) {
      shown = MaskCredentials(message);
      masked = true;
    }
    entry.sink->Write(time, level, loggerName, shown);
  }
}

boost::intrusive_ptr<LogStream> LogManager::CreateStream(std::int32_t level, const BString& loggerName) {
  m_Lock.lock();
  try {
    return boost::intrusive_ptr<LogStream>(new LogStream(*this, level, loggerName));
  } catch (...) {
    m_Lock.unlock();
    throw;
  }
}

// --- ScopedLog -------------------------------------------------------------

void ScopedLog::AddSink(ILogSink* sink, std::int32_t level, BString filter) {
  m_Manager.AddSink(sink, level, std::move(filter));
}
void ScopedLog::AddSink(ILogSink* sink, BString filter) { m_Manager.AddSink(sink, 0, std::move(filter)); }
void ScopedLog::AddSink(ILogSink* sink, std::int32_t level) { m_Manager.AddSink(sink, level, BString()); }
void ScopedLog::AddSink(ILogSink* sink) { m_Manager.AddSink(sink, 0, BString()); }
void ScopedLog::RemoveSink(ILogSink* sink) { m_Manager.RemoveSink(sink); }
bool ScopedLog::IsEnabled(std::int32_t level) { return m_Manager.IsEnabled(level, m_Name); }

boost::intrusive_ptr<IScopedLog> ScopedLog::GetScopedLog(BString name) {
  return m_Manager.GetScopedLog(std::move(name));
}

boost::intrusive_ptr<LogStream> ScopedLog::CreateStream(std::int32_t level) {
  return m_Manager.CreateStream(level, m_Name);
}

}  // namespace Lumvik::Log
