/*
 * Each call builds its own RegistryValue over a key object of its own, reads or writes once
 * through it and drops both on return, so no state is kept here between calls.
 */
#include "services/machine_status/status/auxiliary_values.h"

#include <memory>

#include "foundation/registry/registry_key.h"
#include "services/machine_status/registryvalue/registryvalue.h"

namespace Lumvik::Services {
namespace {

RegistryKeyPtr TemporaryKey(winreg::HKEY root, const char16_t* subkey) {
  return std::make_shared<RegistryKey>(root, BString(subkey));
}

}  // namespace

// The fallback is handed over as the value's default, so with 0 a missing value and a stored 0
// look alike.
unsigned int ReadAuxiliaryDword(winreg::HKEY root, const char16_t* subkey, const char16_t* name,
                                unsigned int fallback) {
  return RegistryValue<unsigned int>(TemporaryKey(root, subkey), BString(name), fallback).GetValue();
}

void WriteAuxiliaryDword(winreg::HKEY root, const char16_t* subkey, const char16_t* name, unsigned int value) {
  RegistryValue<unsigned int>(TemporaryKey(root, subkey), BString(name)).SetValue(value);
}

BString ReadAuxiliaryString(winreg::HKEY root, const char16_t* subkey, const char16_t* name) {
  return RegistryValue<BString>(TemporaryKey(root, subkey), BString(name)).GetValue();
}

}  // namespace Lumvik::Services
