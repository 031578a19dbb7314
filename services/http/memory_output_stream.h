// MemoryOutputStream: a response body collected in memory.
//
// The buffer starts at 32 bytes and doubles when full, up to kCapacityLimit;
// a byte beyond the limit puts the stream in its failed state, which fails
// the request that writes into it (a cut body never counts as complete).
// Setting the write position to 0 starts the body again (a retried request);
// any other position is refused. Body() is the bytes written so far.
// One thread at a time (the UI thread, where the HTTP client writes).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "services/http/sink_stream.h"

namespace Lumvik::Services::HTTP {

class MemoryOutputStream final : public SinkStream {
 public:
  static constexpr std::size_t kInitialCapacity = 32;
  static constexpr std::size_t kCapacityLimit = 5'000'000;

  MemoryOutputStream();
  MemoryOutputStream(const MemoryOutputStream&) = delete;
  MemoryOutputStream& operator=(const MemoryOutputStream&) = delete;

  std::string_view Body() const;
  std::size_t Capacity() const { return m_Buffer.size(); }

 private:
  int_type overflow(int_type byte) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;

  std::vector<char> m_Buffer;
};

}  // namespace Lumvik::Services::HTTP
