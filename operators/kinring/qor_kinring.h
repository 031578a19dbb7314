// Lumvik::Operator::Zeb::Kinring::QorKinring: the five favourite people of
// the carousel and the feature's settings, read from HKLM
// "\Software\Qor\Rvx\Lumvik" (people in its subkeys "0" to "4"), six
// watched registry values turned into script events, and the contact
// launcher that performs operations on a person.
//
// Scripts address people by carousel position 0 to 4 (5 shows the same
// person as 0): position p shows subkey (5 - p) mod 5, never negative, so
// negative positions show people too (-1 shows subkey 1). A position above 5
// is refused: getters give an empty text or 0 and NotifyRvxService does
// nothing.
//
// Each object starts its own six watches at construction and then reads the
// registry, so nothing written meanwhile is lost. A change arrives on the
// registry's notifier thread, which only posts to the main Dispatcher under
// the object's id; the matching event then fires on the UI thread with the
// argument 1. Destruction stops the watches (waiting for a running callback)
// and cancels what is still posted, so nothing of a destroyed object runs.
// Trace lines go to the debug output. Needs the main Dispatcher; UI thread
// only.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "operators/kinring/registry_notify.h"

namespace Lumvik::Operator::Zeb::Kinring {

// The operations of NotifyRvxService.
struct RvxOperation {
  enum Value : std::int32_t {
    Add = 0,
    Open = 1,  // clears the person's missed calls; starts nothing
    Call = 2,
    Sms = 3,
    Mms = 4,
    Email = 5,
    ActivityLog = 6,
    Edit = 7,
    Replace = 8,
    Favorite = 9,
    Settings = 10,
  };
};

class QorKinring {
 public:
  static constexpr int kPeople = 5;

  QorKinring();
  ~QorKinring();
  QorKinring(const QorKinring&) = delete;
  QorKinring& operator=(const QorKinring&) = delete;

  calvane::event<void(std::int32_t)> OnRvxUpdate;
  calvane::event<void(std::int32_t)> OnSendKeyUpdate;
  calvane::event<void(std::int32_t)> OnGizmoStatusUpdate;
  calvane::event<void(std::int32_t)> OnTimeDateFmtUpdate;
  calvane::event<void(std::int32_t)> OnMinimizeModeUpdate;

  BString GetContactName(std::int32_t position);
  BString GetContactPhone(std::int32_t position);
  BString GetContactImagePath(std::int32_t position);
  std::int32_t GetMissedCallCount(std::int32_t position);
  std::int32_t GetUnReadMessagesCount(std::int32_t position);
  std::int32_t GetBirthdayDaysCount(std::int32_t position);
  std::int32_t GetAnniversaryDayCount(std::int32_t position);
  std::int32_t GetNotifications(std::int32_t position);

  bool GetMinimizedEnabled() const { return m_MinimizeEnabled; }
  std::int32_t GetMinimizedTimerCount() const { return m_MinimizeTimerCount; }
  std::int32_t GetMicroIconDuration() const { return m_MicroIconDuration; }
  std::int32_t GetCarouselThreshold() const { return m_CarouselThreshold; }
  bool IsLumvikEnabled() const { return m_TodayItemEnabled; }
  const BString& GetLauncherPath() const { return m_LauncherPath; }

  // Writes the carousel's "Enabled" when it differs from `active`.
  void SetRvxGizmoActive(bool active);
  // "WheelMsgFilter", read on every call; 10 when it cannot be read.
  std::int32_t GetWheelFilterCount();
  // The tick count in milliseconds, low 16 bits only (wraps every 65536 ms).
  static std::int32_t GetTickCount();
  // `number` truncated toward zero through single precision, so 16777217
  // gives 16777216 (0 for NaN).
  static double ToInteger(double number);
  // Starts the contact launcher with "-open <slot> -mop:<operation text>" as
  // its arguments, or, for RvxOperation::Open, clears the person's missed calls.
  void NotifyRvxService(std::int32_t position, std::int32_t operation);

  // The subkey slot shown at `position`: (5 - position) mod 5, never
  // negative, so -1 shows slot 1; -1 for a position above 5.
  static std::int32_t SlotOf(std::int32_t position);

 private:
  enum Watch { LastUpdate, SendKey, GizmoEnabled, TimeFormat, DateFormat, MinimizeMode, kWatches };

  void ReadSettings();
  void UpdateRvxDB();
  void ReadMinimizeEnabled();
  void StartWatches();
  void ClearMissedCalls(std::int32_t position);
  // The watches' callbacks (notifier thread) and what they post (UI thread).
  template <Watch Which>
  static void OnWatch(std::uintptr_t context);
  void OnWatchOnUiThread(Watch which);

  std::int32_t m_PostId;
  std::array<RegistryNotify, kWatches> m_Watches;
  BString m_LauncherPath;
  std::array<BString, kPeople> m_Names;
  std::array<BString, kPeople> m_Phones;
  std::array<BString, kPeople> m_Images;
  std::array<std::int32_t, kPeople> m_MissedCalls{};
  std::array<std::int32_t, kPeople> m_Messages{};
  std::array<std::int32_t, kPeople> m_BirthdayDays{};
  std::array<std::int32_t, kPeople> m_AnniversaryDays{};
  std::array<std::int32_t, kPeople> m_Notifications{};
  bool m_MinimizeEnabled = false;
  std::int32_t m_MinimizeTimerCount = 5;
  std::int32_t m_MicroIconDuration = 4;
  std::int32_t m_CarouselThreshold = 110;
  bool m_TodayItemEnabled = false;
};

}  // namespace Lumvik::Operator::Zeb::Kinring
