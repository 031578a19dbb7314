// Lumvik::Services::SoundProfileMonitor keeps the profile that the shell shows
// ("ActiveProfile": Normal, Silent, Vibrate, Automatic) and the sound type of
// all events (on, vibrate, none) in step while the shell runs.
//
// At construction and whenever the ring tone's sound changes, the profile
// follows the sound type (SyncProfileWithSoundType); at construction and
// whenever the profile or the busy status of the current or all-day
// appointment changes, the sound type follows the Automatic profile
// (ApplyAutomaticProfile): vibrate while an appointment marks the user busy
// or tentative, on otherwise.
//
// The application makes one after registering the main Dispatcher and
// releases it before the Dispatcher goes. The four registry watches call
// back on the registry's notifier thread, not on the UI thread: each
// callback works on a temporary MachineStatus of its own and touches no
// object that the UI thread uses (the Dispatcher's id counter and queue lock
// are the only shared state). The destructor closes the watches, waiting for
// a running callback, before anything else goes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/registry/registry.h"
#include "services/machine_status/status/machine_status.h"

namespace Lumvik::Services {

class SoundProfileMonitor : public MachineStatus {
 public:
  SoundProfileMonitor();
  ~SoundProfileMonitor() override;

  // The profile follows the sound type of all events.
  static void SyncProfileWithSoundType();
  // Under the Automatic profile, the sound type follows the appointments.
  static void ApplyAutomaticProfile();

 private:
  static void OnProfileTrigger(winreg::HREGNOTIFY, std::uintptr_t, const void*, std::uint32_t);
  static void OnRingToneTrigger(winreg::HREGNOTIFY, std::uintptr_t, const void*, std::uint32_t);

  // ActiveProfile, CurrentAppointmentBusyStatus, AllDayAppointmentBusyStatus, CurrentRingtonePath.
  std::array<winreg::HREGNOTIFY, 4> m_Watches{};
};

}  // namespace Lumvik::Services
