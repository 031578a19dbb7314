#include "foundation/registry/registry_key.h"

#include <utility>

namespace Lumvik::Services {

using namespace winreg;

RegistryKey::RegistryKey(HKEY root, BString subkey) : m_Root(root), m_Subkey(std::move(subkey)) {}

RegistryKey::~RegistryKey() {
  if (m_Handle) RegCloseKey(m_Handle);
}

bool RegistryKey::Open(bool force) {
  if (m_Handle) return true;
  if (m_OpenAttempted && !force) return false;
  m_OpenAttempted = 1;
  HKEY handle = nullptr;
  if (RegOpenKeyEx(m_Root, m_Subkey.text(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  m_Handle = handle;
  return true;
}

bool RegistryKey::Create() {
  if (m_Handle) return true;
  HKEY handle = nullptr;
  if (RegCreateKeyEx(m_Root, m_Subkey.text(), 0, nullptr, 0, 0, nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return false;
  m_Handle = handle;
  return true;
}

bool RegistryKey::OpenForWriting() { return Open(false) || Create(); }

bool RegistryKey::Flush() { return RegFlushKey(m_Handle) == ERROR_SUCCESS; }

bool RegistryKey::GetDWORD(BString name, std::uint32_t& value) {
  if (!Open(false)) return false;
  std::uint32_t read = 0;
  if (RegistryGetDWORD(m_Handle, nullptr, name.text(), &read) != S_OK) return false;
  value = read;
  return true;
}

bool RegistryKey::GetString(BString name, BString& value) {
  if (!Open(false)) return false;
  char16_t buffer[kStringCapacity];
  if (RegistryGetString(m_Handle, nullptr, name.text(), buffer, kStringCapacity) != S_OK) return false;
  value = buffer;
  return true;
}

bool RegistryKey::GetBinary(BString name, BinaryRegistryData& value) {
  if (!Open(false)) return false;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  RegQueryValueEx(m_Handle, name.text(), nullptr, &type, nullptr, &size);
  if (type != REG_BINARY || size == 0) return false;
  // Read into a record of our own, so a read that fails leaves `value` as it was.
  BinaryRegistryData read;
  read.Reset(size);
  std::uint32_t readSize = size;
  if (RegQueryValueEx(m_Handle, name.text(), nullptr, nullptr, read.GetData(), &readSize) != ERROR_SUCCESS)
    return false;
  value = readSize == size ? std::move(read) : BinaryRegistryData(read.GetData(), readSize);
  return true;
}

bool RegistryKey::SetDWORD(BString name, std::uint32_t value) {
  if (!OpenForWriting()) return false;
  return RegistrySetDWORD(m_Handle, nullptr, name.text(), value) == S_OK && Flush();
}

bool RegistryKey::SetString(BString name, BString value) {
  if (!OpenForWriting()) return false;
  return RegistrySetString(m_Handle, nullptr, name.text(), value.text()) == S_OK && Flush();
}

bool RegistryKey::SetStringWithoutTerminator(BString name, BString value) {
  if (!OpenForWriting()) return false;
  const std::u16string_view text = value.view();
  return RegSetValueEx(m_Handle, name.text(), 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.data()),
                       static_cast<std::uint32_t>(text.size() * sizeof(char16_t))) == ERROR_SUCCESS &&
         Flush();
}

bool RegistryKey::SetBinary(BString name, BinaryRegistryData value) {
  if (!OpenForWriting()) return false;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  RegQueryValueEx(m_Handle, name.text(), nullptr, &type, nullptr, &size);
  if (type != REG_BINARY || size == 0) return false;
  return RegSetValueEx(m_Handle, name.text(), 0, REG_BINARY, value.GetData(), value.GetCount()) == ERROR_SUCCESS &&
         Flush();
}

bool RegistryKey::ValueExists(BString name) {
  if (!Open(false)) return false;
  return RegQueryValueEx(m_Handle, name.text(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace Lumvik::Services
