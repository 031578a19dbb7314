#include "foundation/log/log_stream.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/log/log_manager.h"
#include "platform/lua/allocator.h"
#include "platform/text/utf.h"

namespace Lumvik::Log {

LogStream::LogStream(LogManager& manager, std::int32_t level, const BString& loggerName)
    : m_Manager(manager), m_Level(level), m_LoggerName(loggerName) {
  m_Buffer = static_cast<char16_t*>(fast_malloc(kInitialCapacity * sizeof(char16_t)));
  if (!m_Buffer) throw std::bad_alloc();
  m_Capacity = kInitialCapacity;
}

// Runs with the manager's lock held since construction; releases it last.
LogStream::~LogStream() {
  try {
    m_Manager.Write(m_Level, m_LoggerName, BString(m_Buffer, static_cast<std::int32_t>(m_Length)));
  } catch (...) {
    // A statement that cannot be delivered is dropped; logging never throws out of a destructor.
  }
  fast_free(m_Buffer);
  m_LoggerName = BString();
  m_Manager.m_Lock.unlock();
}

bool LogStream::Grow() {
  if (m_Capacity >= kMaximumCapacity) return false;
  std::size_t capacity = std::min(m_Capacity * 2, kMaximumCapacity);
  void* grown = fast_realloc(m_Buffer, capacity * sizeof(char16_t));
  if (!grown) throw std::bad_alloc();
  m_Buffer = static_cast<char16_t*>(grown);
  m_Capacity = capacity;
  return true;
}

LogStream& LogStream::operator<<(std::u16string_view text) {
  while (!m_Failed && !text.empty()) {
    if (m_Length == m_Capacity && !Grow()) {
      m_Failed = true;
      break;
    }
    std::size_t count = std::min(text.size(), m_Capacity - m_Length);
    std::copy_n(text.data(), count, m_Buffer + m_Length);
    m_Length += count;
    text.remove_prefix(count);
  }
  return *this;
}

LogStream& LogStream::operator<<(const char16_t* text) {
  return *this << (text ? std::u16string_view(text) : std::u16string_view(u"(null)"));
}

LogStream& LogStream::operator<<(std::string_view utf8) {
  if (m_Failed) return *this;
  return *this << std::u16string_view(text::Utf8ToUtf16(utf8));
}

LogStream& LogStream::operator<<(const char* utf8) {
  return *this << (utf8 ? std::string_view(utf8) : std::string_view("(null)"));
}

LogStream& LogStream::AppendSigned(long long value) {
  char digits[24];
  int count = std::snprintf(digits, sizeof digits, "%lld", value);
  return *this << std::string_view(digits, static_cast<std::size_t>(count));
}

LogStream& LogStream::AppendUnsigned(unsigned long long value) {
  char digits[24];
  int count = std::snprintf(digits, sizeof digits, "%llu", value);
  return *this << std::string_view(digits, static_cast<std::size_t>(count));
}

LogStream& LogStream::operator<<(double value) {
  char digits[32];
  int count = std::snprintf(digits, sizeof digits, "%g", value);
  return *this << std::string_view(digits, static_cast<std::size_t>(count));
}

}  // namespace Lumvik::Log
