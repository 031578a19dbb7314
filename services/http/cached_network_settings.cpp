/*
 * Keeps registry numbers in memory and reads them again after a change notification. Read, Write
 * and the notification meet in one Kept entry per name: its change count tells a reader whether
 * the value it fetched without the lock is still current.
 */
#include "services/http/cached_network_settings.h"

#include "services/http/network_settings.h"
#include "services/store/persistant_storage_provider.h"

namespace Lumvik::Services {

CachedNetworkSettings::~CachedNetworkSettings() {
  // No lock: a callback still running takes it, and closing waits for that callback.
  for (Kept& kept : m_Values)
    if (kept.watch) winreg::RegistryCloseNotification(kept.watch);
}

std::optional<std::uint32_t> CachedNetworkSettings::Read(const char16_t* name) {
  std::unique_lock<std::mutex> lock(m_Lock);
  // The entry is used after the lock is released and its address is given to the registry watch,
  // so entries must not move while this object lives.
  Kept& kept = Find(name);
  if (kept.known) return kept.value;
  // The exchange under the lock lets one thread register the watch; the lock is then released
  // because Watch takes it itself.
  if (!std::exchange(kept.watched, true)) {
    lock.unlock();
    Watch(kept);  // before the read, so that a change after it is never missed
    lock.lock();
  }
  const std::uint64_t changes = kept.changes;
  lock.unlock();
  const std::optional<std::uint32_t> value = NetworkSettings::Read(name);
  lock.lock();
  // If a Read starts at count 4 and a Write makes it 5 meanwhile, the older value is returned but
  // not kept. Without a watch nothing is kept, as a change would go unnoticed. A missing value is
  // remembered too.
  if (kept.changes == changes && kept.watch) {
    kept.value = value;
    kept.known = true;
  }
  return value;
}

bool CachedNetworkSettings::Write(const char16_t* name, std::uint32_t value) {
  std::lock_guard<std::mutex> lock(m_Lock);
  Kept& kept = Find(name);
  const bool written = NetworkSettings::Write(name, value);
  // Outdates a Read that is fetching right now. After a failed write the entry is unknown, so the
  // next Read asks the registry.
  ++kept.changes;
  kept.known = written && kept.watch;
  kept.value = value;
  return written;
}

// The caller must hold m_Lock, since this searches and may extend m_Values.
CachedNetworkSettings::Kept& CachedNetworkSettings::Find(const char16_t* name) {
  for (Kept& kept : m_Values)
    if (kept.name == name) return kept;
  Kept& made = m_Values.emplace_back();
  made.name = name;
  made.owner = this;
  return made;
}

void CachedNetworkSettings::Watch(Kept& kept) {
  winreg::HREGNOTIFY watch = nullptr;
  const auto result =
      winreg::RegistryNotifyCallback(winreg::HKEY_CURRENT_USER, PersistantStorageProvider::kSubkey, kept.name.c_str(),
                                     &OnRegistryChange, reinterpret_cast<std::uintptr_t>(&kept), nullptr, &watch);
  std::lock_guard<std::mutex> lock(m_Lock);
  if (wintypes::Succeeded(result)) {
    kept.watch = watch;
  } else {
    kept.watched = false;  // unwatched values are read afresh each time; the next read tries again
  }
}

void CachedNetworkSettings::OnRegistryChange(winreg::HREGNOTIFY, std::uintptr_t userData, const void*, std::uint32_t) {
  Kept& kept = *reinterpret_cast<Kept*>(userData);
  std::lock_guard<std::mutex> lock(kept.owner->m_Lock);
  // The new value is not taken from the notification; the next Read fetches it.
  ++kept.changes;
  kept.known = false;
}

}  // namespace Lumvik::Services
