// Lumvik::Log::LogStream: one log statement.
//
// A small 16-bit text stream: texts (16-bit, or UTF-8 for 8-bit text),
// characters and decimal numbers are appended to a buffer from the system
// allocator that starts at 32 units and doubles up to 5,000,000. Text beyond
// that cap is dropped and the stream is failed. When the last reference goes
// the text is written to the manager as one record and the manager's lock,
// taken when the stream was created, is released. Held through
// boost::intrusive_ptr with an atomic count; used on the thread that made it.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string_view>

#include <boost/intrusive_ptr.hpp>

#include "foundation/string/bstring.h"

namespace Lumvik::Log {

class LogManager;

class LogStream {
 public:
  static constexpr std::size_t kInitialCapacity = 32;
  static constexpr std::size_t kMaximumCapacity = 5'000'000;

  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  LogStream& operator<<(std::u16string_view text);
  LogStream& operator<<(const char16_t* text);
  LogStream& operator<<(const BString& text) { return *this << text.view(); }
  LogStream& operator<<(std::string_view utf8);
  LogStream& operator<<(const char* utf8);
  LogStream& operator<<(char16_t unit) { return *this << std::u16string_view(&unit, 1); }
  LogStream& operator<<(char unit) { return *this << std::string_view(&unit, 1); }
  LogStream& operator<<(bool value) { return *this << (value ? u"1" : u"0"); }
  template <std::integral Number>
  requires(!std::same_as<Number, char> && !std::same_as<Number, char16_t> && !std::same_as<Number, bool>) LogStream&
  operator<<(Number value) {
    if constexpr (std::is_signed_v<Number>)
      return AppendSigned(value);
    else
      return AppendUnsigned(value);
  }
  LogStream& operator<<(double value);

  bool Failed() const noexcept { return m_Failed; }
  std::u16string_view Text() const noexcept { return {m_Buffer, m_Length}; }

 private:
  friend class LogManager;
  LogStream(LogManager& manager, std::int32_t level, const BString& loggerName);
  ~LogStream();

  friend void intrusive_ptr_add_ref(LogStream* stream) noexcept {
    stream->m_RefCount.fetch_add(1, std::memory_order_relaxed);
  }
  friend void intrusive_ptr_release(LogStream* stream) noexcept {
    if (stream->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete stream;
  }

  LogStream& AppendSigned(long long value);
  LogStream& AppendUnsigned(unsigned long long value);
  bool Grow();

  std::atomic<long> m_RefCount{0};
  char16_t* m_Buffer = nullptr;
  std::size_t m_Length = 0;
  std::size_t m_Capacity = 0;
  bool m_Failed = false;
  LogManager& m_Manager;
  std::int32_t m_Level;
  BString m_LoggerName;
};

}  // namespace Lumvik::Log
