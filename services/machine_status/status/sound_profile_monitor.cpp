/*
 * Keeps the active profile and the sound of all events in step while a monitor exists. Registry
 * watches call back on a notifier thread: a new "Sound" value makes the profile follow the sound,
 * while a changed profile or busy status makes the sound follow the appointments if the profile is
 * Automatic. The constructor runs both synchronisations once itself.
 */
#include "services/machine_status/status/sound_profile_monitor.h"

#include <exception>
#include <string>

#include "platform/debug/debug_output.h"
#include "platform/sound/sound.h"

namespace Lumvik::Services {
namespace {

struct Watch {
  std::size_t key;  // index into kMachineStatusKeys
  const char16_t* valueName;
  winreg::RegistryNotifyCallbackFunction callback;
};

bool IsBusyOrTentative(BusyStatus::Value status) {
  return status == BusyStatus::Busy || status == BusyStatus::Tentative;
}

// A failure inside a notification callback must not end the notifier thread.
template <class Synchronisation>
void RunOnNotifierThread(Synchronisation synchronise) {
  try {
    synchronise();
  } catch (const std::exception& failure) {
    debugout::WriteUtf8(std::string("[Lumvik][SoundProfileMonitor] ") + failure.what() + "\n");
  }
}

}  // namespace

// The watches come first, so a change made while the monitor starts is
// either seen by the first synchronisation or reported to a watch.
SoundProfileMonitor::SoundProfileMonitor() {
  // Row i fills m_Watches[i], so the table needs a row for every slot.
  const Watch watches[] = {
      {2, u"ActiveProfile", &OnProfileTrigger},
      {20, u"Busy Status", &OnProfileTrigger},
      {19, u"Busy Status", &OnProfileTrigger},
      {0, u"Sound", &OnRingToneTrigger},
  };
  for (std::size_t i = 0; i < m_Watches.size(); ++i) {
    if (m_Watches[i]) continue;
    const MachineStatusKey& place = kMachineStatusKeys[watches[i].key];
    const winreg::HKEY root =
        place.root == RegistryRoot::CurrentUser ? winreg::HKEY_CURRENT_USER : winreg::HKEY_LOCAL_MACHINE;
    winreg::RegistryNotifyCallback(root, place.subkey, watches[i].valueName, watches[i].callback, 0, nullptr,
                                   &m_Watches[i]);
  }
  // The order matters: a silent sound first turns an Automatic profile into Silent, and the second
  // call then does nothing. The other way round, the second call would replace the silence.
  SyncProfileWithSoundType();
  ApplyAutomaticProfile();
}

SoundProfileMonitor::~SoundProfileMonitor() {
  for (winreg::HREGNOTIFY& watch : m_Watches) {
    if (watch) winreg::RegistryCloseNotification(watch);
    watch = nullptr;
  }
}

void SoundProfileMonitor::SyncProfileWithSoundType() {
  MachineStatus status;
  const Profile::Value profile = status.ActiveProfile.GetValue();
  sound::SNDFILEINFO allEvents{};
  // An unreadable sound leaves the profile alone.
  if (sound::SndGetSound(sound::SND_EVENT_ALL, &allEvents) < 0) return;
  // Silence overrides every profile, Automatic included.
  if (allEvents.sstType == sound::SND_SOUNDTYPE_NONE) {
    if (profile != Profile::Silent) status.ActiveProfile.SetValue(Profile::Silent);
    return;
  }
  // Vibrate and sound are what ApplyAutomaticProfile sets itself; following them would replace
  // Automatic with Vibrate at the first busy appointment.
  if (profile == Profile::Automatic) return;
  if (allEvents.sstType == sound::SND_SOUNDTYPE_VIBRATE && profile != Profile::Vibrate) {
    status.ActiveProfile.SetValue(Profile::Vibrate);
  } else if (allEvents.sstType == sound::SND_SOUNDTYPE_ON && profile != Profile::Normal) {
    status.ActiveProfile.SetValue(Profile::Normal);
  }
}

void SoundProfileMonitor::ApplyAutomaticProfile() {
  // Made afresh in each call, since a MachineStatus belongs to its thread and this runs on both
  // the constructing and the notifier thread.
  MachineStatus status;
  if (status.ActiveProfile.GetValue() != Profile::Automatic) return;
  // One busy or tentative appointment, current or all-day, is enough for vibration.
  const bool busy = IsBusyOrTentative(status.CurrentAppointmentBusyStatus.GetValue()) ||
                    IsBusyOrTentative(status.AllDayAppointmentBusyStatus.GetValue());
  EnsureAllEventsSoundType(busy ? sound::SND_SOUNDTYPE_VIBRATE : sound::SND_SOUNDTYPE_ON);
}

void SoundProfileMonitor::OnProfileTrigger(winreg::HREGNOTIFY, std::uintptr_t, const void*, std::uint32_t) {
  RunOnNotifierThread(&ApplyAutomaticProfile);
}

void SoundProfileMonitor::OnRingToneTrigger(winreg::HREGNOTIFY, std::uintptr_t, const void*, std::uint32_t) {
  RunOnNotifierThread(&SyncProfileWithSoundType);
}

}  // namespace Lumvik::Services
