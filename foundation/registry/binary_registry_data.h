// BinaryRegistryData: the bytes of a REG_BINARY registry value.
//
// Owns its buffer, which comes from the system allocator (fast_malloc); copies
// allocate a buffer of their own. The empty record {0, null} is the default of
// every binary registry value. One thread at a time.
#pragma once

#include <cstdint>

namespace Lumvik::Services {

class BinaryRegistryData {
 public:
  BinaryRegistryData() noexcept = default;
  // A copy of `count` bytes at `bytes`.
  BinaryRegistryData(const void* bytes, std::uint32_t count);
  BinaryRegistryData(const BinaryRegistryData& other);
  BinaryRegistryData(BinaryRegistryData&& other) noexcept;
  BinaryRegistryData& operator=(const BinaryRegistryData& other);
  BinaryRegistryData& operator=(BinaryRegistryData&& other) noexcept;
  ~BinaryRegistryData();

  std::uint32_t GetCount() const noexcept { return m_Count; }
  const std::uint8_t* GetData() const noexcept { return m_Data; }
  std::uint8_t* GetData() noexcept { return m_Data; }

  // Replaces the buffer by a new one of `count` bytes (contents unset; none
  // for 0) and frees the old one. Throws std::bad_alloc.
  void Reset(std::uint32_t count);

 private:
  void Free() noexcept;

  std::uint32_t m_Count = 0;
  std::uint8_t* m_Data = nullptr;
};

}  // namespace Lumvik::Services
