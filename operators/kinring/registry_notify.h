// RegistryNotify: one watched registry value whose changes call a plain
// callback on the registry's notifier thread.
//
// Setup names the value and the callback; Start registers the watch, trying
// twice more (200 ms apart) when the registry refuses it, and traces the
// retries; Stop (also on destruction) closes the watch and returns only when
// no callback is running any more, so the callback's context may go right
// after. Start and Stop belong to one thread; the callback runs on another.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/registry.h"

namespace Lumvik::Operator::Zeb::Kinring {

class RegistryNotify {
 public:
  using Callback = void (*)(std::uintptr_t context);

  RegistryNotify() = default;
  ~RegistryNotify() { Stop(); }
  RegistryNotify(const RegistryNotify&) = delete;
  RegistryNotify& operator=(const RegistryNotify&) = delete;

  // False (and nothing kept) for an empty subkey or value name.
  bool Setup(winreg::HKEY root, std::u16string_view subkey, std::u16string_view valueName, Callback callback,
             std::uintptr_t context);
  // True when the watch is registered (at once or on a retry). Does nothing
  // and gives false when not set up or already watching.
  bool Start();
  void Stop();
  bool IsWatching() const { return m_Notification != nullptr; }

 private:
  static void OnChange(winreg::HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t);
  bool Register();

  winreg::HREGNOTIFY m_Notification = nullptr;
  winreg::HKEY m_Root = nullptr;
  std::u16string m_Subkey;
  std::u16string m_ValueName;
  Callback m_Callback = nullptr;
  std::uintptr_t m_Context = 0;
};

}  // namespace Lumvik::Operator::Zeb::Kinring
