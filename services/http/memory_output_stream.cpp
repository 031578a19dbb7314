/*
 * Collects the body in one buffer that is also the put area, so the distance from pbase to pptr is
 * the body's length. A full area leads to overflow, which enlarges the buffer; seeking to 0 only
 * moves the write pointer back and keeps the capacity.
 */
#include "services/http/memory_output_stream.h"

#include <algorithm>

namespace Lumvik::Services::HTTP {

MemoryOutputStream::MemoryOutputStream() : m_Buffer(kInitialCapacity) {
  setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
}

// The view points into the buffer, so growth invalidates it.
std::string_view MemoryOutputStream::Body() const { return {pbase(), static_cast<std::size_t>(pptr() - pbase())}; }

MemoryOutputStream::int_type MemoryOutputStream::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  if (m_Buffer.size() >= kCapacityLimit) return traits_type::eof();
  const std::ptrdiff_t written = pptr() - pbase();
  // The last step is cut short: 4194304 would double to 8388608 but becomes 5000000.
  m_Buffer.resize(std::min(m_Buffer.size() * 2, kCapacityLimit));  // std::bad_alloc when memory runs out
  setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
  // setp put the write pointer back at the start, so it is moved past the bytes already held.
  pbump(static_cast<int>(written));
  *pptr() = traits_type::to_char_type(byte);
  pbump(1);
  return byte;
}

MemoryOutputStream::pos_type MemoryOutputStream::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which) {
  if (offset != 0 || direction == std::ios_base::end || !(which & std::ios_base::out)) return pos_type(off_type(-1));
  if (direction == std::ios_base::cur) return pos_type(pptr() - pbase());
  setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
  return pos_type(0);
}

}  // namespace Lumvik::Services::HTTP
