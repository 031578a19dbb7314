// CachedNetworkSettings: the networking values of the shell's registry key
// (see NetworkSettings), each read from the registry once and then kept until
// the registry reports a change of it, so that a request does not pay a
// registry read per setting.
//
// A value is watched from its first read on; a change by any process (the
// settings store, another program) arrives as a registry notification and
// makes the next read go to the registry again, so a changed setting takes
// effect as soon as the registry has reported it. Writes through this object
// are kept at once. The destructor closes the watches. Thread-safe.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace Lumvik::Services {

class CachedNetworkSettings {
 public:
  CachedNetworkSettings() = default;
  ~CachedNetworkSettings();
  CachedNetworkSettings(const CachedNetworkSettings&) = delete;
  CachedNetworkSettings& operator=(const CachedNetworkSettings&) = delete;

  // As NetworkSettings::Read and Write, for the names NetworkSettings defines.
  std::optional<std::uint32_t> Read(const char16_t* name);
  bool Write(const char16_t* name, std::uint32_t value);

 private:
  // One value; stays at one address while its watch lives.
  struct Kept {
    std::u16string name;
    std::optional<std::uint32_t> value;
    bool known = false;
    std::uint64_t changes = 0;  // reported changes, so a read that raced one is not kept
    bool watched = false;
    winreg::HREGNOTIFY watch = nullptr;
    CachedNetworkSettings* owner = nullptr;
  };

  static void OnRegistryChange(winreg::HREGNOTIFY, std::uintptr_t kept, const void*, std::uint32_t);
  // Under the lock: the record of `name`, made on first use.
  Kept& Find(const char16_t* name);
  void Watch(Kept& kept);

  std::mutex m_Lock;
  std::list<Kept> m_Values;
};

}  // namespace Lumvik::Services
