// Lumvik::Services::RegistryKey: the system's handle on one registry key.
//
// A root key and a subkey path, opened read-only on first use, with typed
// reads and writes of named values (an empty name is the key's default value).
// A failed open is remembered, so reads of a missing key cost one platform
// call in all; Open(true) tries again. Writes create the key when it cannot be
// opened and flush after writing. Nothing throws: failures answer false and a
// failed read leaves its out value as it was.
//
// Keys are shared through RegistryKeyPtr and closed with the last holder. A key
// takes no lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/registry/binary_registry_data.h"
#include "foundation/string/bstring.h"
#include "platform/registry/registry.h"

namespace Lumvik::Services {

class RegistryKey {
 public:
  // The longest string value GetString reads, terminator included.
  static constexpr std::uint32_t kStringCapacity = 4096;

  RegistryKey(winreg::HKEY root, BString subkey);
  virtual ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // True when the key is open afterwards. An open key is never reopened; a
  // failed attempt is not repeated unless forced.
  bool Open(bool force);
  // Creates (or opens) the key.
  bool Create();

  bool GetDWORD(BString name, std::uint32_t& value);
  // Values of kStringCapacity units or more (with the terminator) are not read.
  bool GetString(BString name, BString& value);
  // Only a non-empty REG_BINARY value is read.
  bool GetBinary(BString name, BinaryRegistryData& value);
  bool SetDWORD(BString name, std::uint32_t value);
  bool SetString(BString name, BString value);
  // A REG_SZ whose data is the text's characters only, without the
  // terminating NUL, for peers that store strings so.
  bool SetStringWithoutTerminator(BString name, BString value);
  // Only replaces an existing, non-empty REG_BINARY value (with data of any length).
  bool SetBinary(BString name, BinaryRegistryData value);
  bool ValueExists(BString name);

  // Where the key lives, for watching it.
  winreg::HKEY GetRoot() const { return m_Root; }
  const BString& GetSubkey() const { return m_Subkey; }

 private:
  bool OpenForWriting();
  bool Flush();

  std::uint32_t m_OpenAttempted = 0;
  winreg::HKEY m_Root;
  winreg::HKEY m_Handle = nullptr;
  BString m_Subkey;
};

using RegistryKeyPtr = std::shared_ptr<RegistryKey>;

}  // namespace Lumvik::Services
