// Lumvik::Log::IScopedLog and ScopedLog: a named logger.
//
// A logger knows its name and its manager (not counted: the manager outlives
// every logger). It is held through boost::intrusive_ptr with an atomic count.
// Callers test IsEnabled(level) first and only then build a statement:
//   if (log->IsEnabled(2)) *log->CreateStream(2) << u"opened " << count;
// The sink operations act on the shared manager.
#pragma once

#include <atomic>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/log_manager.h"
#include "foundation/log/log_stream.h"

namespace Lumvik::Log {

class IScopedLog {
 public:
  virtual ~IScopedLog() = default;
  virtual void AddSink(ILogSink* sink, std::int32_t level, BString filter) = 0;
  virtual void AddSink(ILogSink* sink, BString filter) = 0;
  virtual void AddSink(ILogSink* sink, std::int32_t level) = 0;
  virtual void AddSink(ILogSink* sink) = 0;
  virtual void RemoveSink(ILogSink* sink) = 0;
  virtual bool IsEnabled(std::int32_t level) = 0;
  virtual boost::intrusive_ptr<IScopedLog> GetScopedLog(BString name) = 0;
  virtual boost::intrusive_ptr<LogStream> CreateStream(std::int32_t level) = 0;

 private:
  friend void intrusive_ptr_add_ref(IScopedLog* log) noexcept {
    log->m_RefCount.fetch_add(1, std::memory_order_relaxed);
  }
  friend void intrusive_ptr_release(IScopedLog* log) noexcept {
    if (log->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete log;
  }

  std::atomic<long> m_RefCount{0};
};

class ScopedLog final : public IScopedLog {
 public:
  ScopedLog(LogManager& manager, BString name) : m_Manager(manager), m_Name(std::move(name)) {}

  void AddSink(ILogSink* sink, std::int32_t level, BString filter) override;
  void AddSink(ILogSink* sink, BString filter) override;
  void AddSink(ILogSink* sink, std::int32_t level) override;
  void AddSink(ILogSink* sink) override;
  void RemoveSink(ILogSink* sink) override;
  bool IsEnabled(std::int32_t level) override;
  boost::intrusive_ptr<IScopedLog> GetScopedLog(BString name) override;
  boost::intrusive_ptr<LogStream> CreateStream(std::int32_t level) override;

 private:
  LogManager& m_Manager;
  const BString m_Name;  // copied only under the manager's lock
};

}  // namespace Lumvik::Log
