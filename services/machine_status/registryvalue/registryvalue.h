// Lumvik::Services::RegistryValue<Raw, T>: a typed view of one named value of
// a shared registry key, and the event that tells when it changes.
//
// Raw is the registry form (unsigned int for REG_DWORD, BString for strings,
// BinaryRegistryData for REG_BINARY); T the type native code and scripts use.
// GetValue reads the registry every time (nothing is cached) and converts;
// a failed read converts the default. SetValue runs the setter, if any, then
// writes the unconverter's result, if there is one. A value with neither is
// read-only: writing it changes nothing and is reported as a broken
// assertion (except where ReportsMissingWriter says otherwise).
//
// The object is itself the change event (OnValueChanged). Watching starts
// when the first handler connects and lasts until the value is destroyed. The
// registry reports a change on its notifier thread, which only posts, under
// the value's posting id, to the main Dispatcher; the event fires on the UI
// thread, once per report. The destructor closes the notification and then
// cancels the id, so no call of a destroyed value runs.
//
// Values belong to the UI thread. Other threads may make, read, write and
// destroy values of their own as long as they connect no handler.
// Construction throws std::runtime_error when no main Dispatcher exists.
// Converters, unconverters and setters are plain functions; what they throw
// reaches the caller (an unconverter that throws leaves the registry alone).
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/script/event.h"
#include "services/machine_status/registryvalue/registry_access.h"

namespace Lumvik::Services {

// Whether writing a read-only value of these forms reports the broken
// assertion. The plain DWORD values stay silent; the owner of another silent
// value type specialises this next to that type.
template <class Raw, class T>
struct ReportsMissingWriter : std::true_type {};
template <>
struct ReportsMissingWriter<unsigned int, unsigned int> : std::false_type {};

template <class Raw, class T = Raw>
class RegistryValue : public calvane::event<void()> {
 public:
  using Converter = T (*)(const Raw& raw);
  using Unconverter = Raw (*)(const Raw& current, const T& value);
  using Setter = void (*)(const T& value);

  // Identity conversions both ways (T is Raw).
  RegistryValue(RegistryKeyPtr key, BString name, Raw defaultValue = Raw()) requires std::is_same_v<Raw, T>
      : RegistryValue(std::move(key), std::move(name), std::move(defaultValue), &Identity, &IdentityBack, nullptr) {}
  // Read-only.
  RegistryValue(RegistryKeyPtr key, BString name, Converter converter, Raw defaultValue = Raw())
      : RegistryValue(std::move(key), std::move(name), std::move(defaultValue), converter, nullptr, nullptr) {}
  RegistryValue(RegistryKeyPtr key, BString name, Converter converter, Unconverter unconverter,
                Raw defaultValue = Raw())
      : RegistryValue(std::move(key), std::move(name), std::move(defaultValue), converter, unconverter, nullptr) {}
  // Written only by the setter.
  RegistryValue(RegistryKeyPtr key, BString name, Converter converter, Setter setter)
      : RegistryValue(std::move(key), std::move(name), Raw(), converter, nullptr, setter) {}
  RegistryValue(RegistryKeyPtr key, BString name, Converter converter, Unconverter unconverter, Setter setter)
      : RegistryValue(std::move(key), std::move(name), Raw(), converter, unconverter, setter) {}
  // The general form; the unconverter and the setter may be null.
  RegistryValue(RegistryKeyPtr key, BString name, Raw defaultValue, Converter converter, Unconverter unconverter,
                Setter setter);
  ~RegistryValue() override;

  T GetValue();
  void SetValue(T value);
  bool GetExists() { return m_Key->ValueExists(m_Name); }

  // The count callback of the event: starts watching at the first Connect.
  void StartWatching(unsigned handlerCount);
  // The raw watch, for owners that handle changes themselves: registers the
  // platform's change callback on this value's key and name into `handle`,
  // only while `handle` is empty (a failed registration leaves it empty). The
  // owner closes the handle.
  void WatchRaw(winreg::RegistryNotifyCallbackFunction callback, std::uintptr_t context, winreg::HREGNOTIFY& handle);
  // Tries the key again, so that a key created after a failed open is read.
  void ReopenKey() { m_Key->Open(true); }
  // The registry's notification callback (notifier thread).
  static void OnRegistryChange(winreg::HREGNOTIFY notification, std::uintptr_t context, const void* data,
                               std::uint32_t size);
  // The posted call (UI thread).
  void RaiseValueChanged();

 private:
  using ConverterDelegate = calvane::delegate<T(const Raw&)>;
  using UnconverterDelegate = calvane::delegate<Raw(const Raw&, const T&)>;
  using SetterDelegate = calvane::delegate<void(const T&)>;

  static T Identity(const Raw& raw) { return raw; }
  static Raw IdentityBack(const Raw&, const T& value) { return value; }
  template <class Sig, class Function>
  static std::shared_ptr<calvane::delegate<Sig>> Shared(Function function);

  RegistryKeyPtr m_Key;
  winreg::HREGNOTIFY m_Notification = nullptr;
  BString m_Name;
  Raw m_Default;
  ConverterDelegate m_Converter;
  std::shared_ptr<UnconverterDelegate> m_Unconverter;
  std::shared_ptr<SetterDelegate> m_Setter;
  std::int32_t m_Id;
};

// ---------------------------------------------------------------------------

template <class Raw, class T>
template <class Sig, class Function>
std::shared_ptr<calvane::delegate<Sig>> RegistryValue<Raw, T>::Shared(Function function) {
  if (!function) return nullptr;
  return std::make_shared<calvane::delegate<Sig>>(new calvane::detail::FunctionDelegate<Sig>(function));
}

template <class Raw, class T>
RegistryValue<Raw, T>::RegistryValue(RegistryKeyPtr key, BString name, Raw defaultValue, Converter converter,
                                     Unconverter unconverter, Setter setter)
    : m_Key(std::move(key)),
      m_Name(std::move(name)),
      m_Default(std::move(defaultValue)),
      m_Converter(new calvane::detail::FunctionDelegate<T(const Raw&)>(converter)),
      m_Unconverter(Shared<Raw(const Raw&, const T&)>(unconverter)),
      m_Setter(Shared<void(const T&)>(setter)),
      m_Id(Dispatcher::GetMain().NewId()) {
  SetCountCallback(CountCallback(
      new calvane::detail::MemberDelegate<void(unsigned), RegistryValue, void (RegistryValue::*)(unsigned)>(
          this, &RegistryValue::StartWatching)));
}

template <class Raw, class T>
RegistryValue<Raw, T>::~RegistryValue() {
  if (m_Notification) winreg::RegistryCloseNotification(m_Notification);
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_Id);
}

template <class Raw, class T>
T RegistryValue<Raw, T>::GetValue() {
  Raw raw{};
  if (registry_access::Read(*m_Key, m_Name, raw)) return m_Converter.Invoke(raw);
  return m_Converter.Invoke(m_Default);
}

template <class Raw, class T>
void RegistryValue<Raw, T>::SetValue(T value) {
  if (m_Setter) m_Setter->Invoke(value);
  if (!m_Unconverter) {
    if (!m_Setter && ReportsMissingWriter<Raw, T>::value) registry_access::ReportMissingWriter();
    return;
  }
  Raw current = m_Default;
  registry_access::Read(*m_Key, m_Name, current);
  registry_access::Write(*m_Key, m_Name, m_Unconverter->Invoke(current, value));
}

template <class Raw, class T>
void RegistryValue<Raw, T>::StartWatching(unsigned) {
  WatchRaw(&OnRegistryChange, reinterpret_cast<std::uintptr_t>(this), m_Notification);
}

template <class Raw, class T>
void RegistryValue<Raw, T>::WatchRaw(winreg::RegistryNotifyCallbackFunction callback, std::uintptr_t context,
                                     winreg::HREGNOTIFY& handle) {
  if (handle) return;
  const registry_access::KeyLocation location = registry_access::LocationOf(*m_Key);
  winreg::RegistryNotifyCallback(location.root, location.subkey.text(), m_Name.text(), callback, context, nullptr,
                                 &handle);
}

template <class Raw, class T>
void RegistryValue<Raw, T>::OnRegistryChange(winreg::HREGNOTIFY, std::uintptr_t context, const void*, std::uint32_t) {
  auto* value = reinterpret_cast<RegistryValue*>(context);
  if (Dispatcher* dispatcher = Dispatcher::Find())
    dispatcher->Post(value->m_Id, [value] { value->RaiseValueChanged(); });
}

template <class Raw, class T>
void RegistryValue<Raw, T>::RaiseValueChanged() {
  ReopenKey();
  Invoke();
}

}  // namespace Lumvik::Services
