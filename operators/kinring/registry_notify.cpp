/*
 * Ties one registry value to a plain callback. Setup stores the names, callback and context, Start
 * registers this object as the notification's context, and OnChange passes each change to the
 * stored callback. The notification handle marks the watching state: Start refuses while it is
 * set. Stop clears it together with the names, so Setup is needed again before another Start.
 */
#include "operators/kinring/registry_notify.h"

#include <chrono>
#include <thread>

#include "foundation/log/debug_printf.h"

namespace Lumvik::Operator::Zeb::Kinring {

namespace {

constexpr std::size_t kMaxTextUnits = 4096;
constexpr int kRetries = 2;
constexpr auto kRetryPause = std::chrono::milliseconds(200);

}  // namespace

bool RegistryNotify::Setup(winreg::HKEY root, std::u16string_view subkey, std::u16string_view valueName,
                           Callback callback, std::uintptr_t context) {
  if (subkey.empty() || valueName.empty()) return false;
  m_Root = root;
  // The texts are copied, so the caller's views may end after the call; anything beyond 4096 units
  // is cut off.
  m_Subkey = subkey.substr(0, kMaxTextUnits);
  m_ValueName = valueName.substr(0, kMaxTextUnits);
  m_Callback = callback;
  m_Context = context;
  return true;
}

bool RegistryNotify::Start() {
  if (!m_Root || m_Subkey.empty() || m_ValueName.empty() || m_Notification) return false;
  bool registered = Register();
  if (!registered) {
    DebugPrintf(u"QorKinring RegistryNotify::Start() error %s %s do retry", m_Subkey, m_ValueName);
    for (int retry = 0; retry < kRetries && !registered; ++retry) {
      // Sleeps on the calling thread, up to 400 ms over both retries.
      std::this_thread::sleep_for(kRetryPause);
      registered = Register();
    }
    if (!registered)
      DebugPrintf(u"QorKinring RegistryNotify::Start() error %s %s do retry failed", m_Subkey, m_ValueName);
  }
  return registered;
}

// Success also requires a handle, since Stop could not close the watch without one.
bool RegistryNotify::Register() {
  return winreg::RegistryNotifyCallback(m_Root, m_Subkey.c_str(), m_ValueName.c_str(), &OnChange,
                                        reinterpret_cast<std::uintptr_t>(this), nullptr,
                                        &m_Notification) == wintypes::S_OK &&
         m_Notification;
}

void RegistryNotify::Stop() {
  // Closing waits for a callback that is running, so none runs afterwards.
  if (m_Notification) winreg::RegistryCloseNotification(m_Notification);
  // Keeps a second Stop, such as the destructor's, from closing the same handle again.
  m_Notification = nullptr;
  m_Subkey.clear();
  m_ValueName.clear();
}

void RegistryNotify::OnChange(winreg::HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t) {
  const auto* watcher = reinterpret_cast<RegistryNotify*>(self);
  watcher->m_Callback(watcher->m_Context);
}

}  // namespace Lumvik::Operator::Zeb::Kinring
