#include "foundation/registry/binary_registry_data.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/lua/allocator.h"

namespace Lumvik::Services {

BinaryRegistryData::BinaryRegistryData(const void* bytes, std::uint32_t count) {
  Reset(count);
  if (count) std::memcpy(m_Data, bytes, count);
}

BinaryRegistryData::BinaryRegistryData(const BinaryRegistryData& other)
    : BinaryRegistryData(other.m_Data, other.m_Count) {}

BinaryRegistryData::BinaryRegistryData(BinaryRegistryData&& other) noexcept
    : m_Count(std::exchange(other.m_Count, 0)), m_Data(std::exchange(other.m_Data, nullptr)) {}

BinaryRegistryData& BinaryRegistryData::operator=(const BinaryRegistryData& other) {
  if (this != &other) *this = BinaryRegistryData(other);
  return *this;
}

BinaryRegistryData& BinaryRegistryData::operator=(BinaryRegistryData&& other) noexcept {
  if (this != &other) {
    Free();
    m_Count = std::exchange(other.m_Count, 0);
    m_Data = std::exchange(other.m_Data, nullptr);
  }
  return *this;
}

BinaryRegistryData::~BinaryRegistryData() { Free(); }

void BinaryRegistryData::Reset(std::uint32_t count) {
  std::uint8_t* fresh = nullptr;
  if (count) {
    fresh = static_cast<std::uint8_t*>(fast_malloc(count));
    if (!fresh) throw std::bad_alloc();
  }
  Free();
  m_Data = fresh;
  m_Count = count;
}

void BinaryRegistryData::Free() noexcept {
  fast_free(m_Data);
  m_Data = nullptr;
  m_Count = 0;
}

}  // namespace Lumvik::Services
