/*
 * Keeps an in-memory copy of five people and some settings from the registry, and serves it
 * through getters that turn a carousel position into a slot. Construction takes a dispatcher id,
 * starts the watches, then loads settings and people. A registry change travels from OnWatch on
 * the notifier thread through a posted call to OnWatchOnUiThread, which reloads what is cached
 * before firing the event, so the cached fields need no lock. SetRvxGizmoActive and
 * GetWheelFilterCount bypass the copy and go to the registry. NotifyRvxService either starts the
 * launcher or clears missed calls there.
 */
#include "operators/kinring/qor_kinring.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/debug_printf.h"
#include "foundation/registry/registry_key.h"
#include "foundation/string/formatter.h"
#include "platform/clock/clock.h"
#include "platform/process/process.h"

namespace Lumvik::Operator::Zeb::Kinring {

namespace {

using Services::RegistryKey;
using winreg::HKEY_LOCAL_MACHINE;

constexpr const char16_t* kSettingsKey = u"\\Software\\Qor\\Rvx\\Lumvik";
constexpr const char16_t* kCustomizedKey = u"\\Software\\Qor\\Rvx\\CustomizedKey";
constexpr const char16_t* kTimeFormatKey = u"nls\\overrides";
constexpr const char16_t* kTodayItemKey = u"\\Software\\Microsoft\\Today\\Items\\3D Vintrel";
constexpr const char16_t* kRvxAppKey = u"\\Software\\Qor\\Rvx\\RvxApp";
// Taken when the settings key opens but holds no ContactCardLaunch. When the key itself does not
// open, this default is not applied.
constexpr const char16_t* kDefaultLauncher = u"\\Windows\\kinringLauncher.exe";
constexpr std::int32_t kDefaultWheelFilterCount = 10;
// Contact ids and missed-call sums are read as at most this many characters.
constexpr std::size_t kNumberTextUnits = 9;

// The launcher's operation texts, by operation; other operations send "".
constexpr std::u16string_view kOperationTexts[] = {u"open",   u"",     u"Call",    u"SMS",       u"MMS",     u"Email",
                                                   u"ActLog", u"Edit", u"Replace", u"Favourite", u"Settings"};

std::u16string_view OperationText(std::int32_t operation) {
  // The operation arrives as a plain number, so both ends are checked: 2 gives "Call", while -1 or
  // 11 gives an empty text.
  if (operation < 0 || operation >= static_cast<std::int32_t>(std::size(kOperationTexts))) return u"";
  return kOperationTexts[operation];
}

// Keeps `target` when the value cannot be read.
void ReadInt(RegistryKey& key, const char16_t* name, std::int32_t& target) {
  std::uint32_t value = 0;
  // The registry holds unsigned values, so one above 0x7FFFFFFF turns negative here: 0xFFFFFFFF
  // becomes -1.
  if (key.GetDWORD(name, value)) target = static_cast<std::int32_t>(value);
}

// A short text of decimal digits, as the registry holds it ("" when missing).
BString ReadNumberText(RegistryKey& key, const char16_t* name) {
  BString text;
  if (!key.GetString(name, text)) return {};
  const std::u16string_view view = text.view();
  // Cutting at nine characters keeps the sum in LeadingNumber far from overflow; the text
  // 1234567890 is read as 123456789.
  return view.size() <= kNumberTextUnits ? text : BString(view.data(), static_cast<std::int32_t>(kNumberTextUnits));
}

// The leading decimal number of `text` (an optional minus, then digits); 0 when there is none.
std::int64_t LeadingNumber(std::u16string_view text) {
  // The minus is taken off first so that the loop meets digits only: "-12x" gives -12, and "x12"
  // or a lone minus gives 0. The loop does not test for overflow and relies on being given short
  // texts.
  const bool negative = !text.empty() && text.front() == u'-';
  if (negative) text.remove_prefix(1);
  std::int64_t number = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') break;
    number = number * 10 + (unit - u'0');
  }
  return negative ? -number : number;
}

}  // namespace

// The dispatcher id must exist before the watches start, because a watch can fire at once and
// posts under that id.
QorKinring::QorKinring() : m_PostId(Dispatcher::GetMain().NewId()) {
  DebugPrintf(u"QorKinring QorKinring::QorKinring()");
  StartWatches();  // before the reads, so no change falls between
  ReadSettings();
  UpdateRvxDB();
}

QorKinring::~QorKinring() {
  DebugPrintf(u"QorKinring QorKinring::~QorKinring()");
  // Stopping comes before cancelling. In the other order a callback still running could post after
  // the cancel, and its lambda would then use a destroyed object.
  for (auto watch = m_Watches.rbegin(); watch != m_Watches.rend(); ++watch) watch->Stop();
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostId);
}

// (5 - p) mod 5, with the modulo's result never negative, so negative
// positions have slots too; positions above 5 are refused.
std::int32_t QorKinring::SlotOf(std::int32_t position) {
  if (position > kPeople) return -1;
  // The subtraction is done in 64 bits because 5 minus the lowest 32-bit position does not fit in
  // 32. Position 2 gives 3 % 5 = 3, position 0 gives 5 % 5 = 0 and position -7 gives 12 % 5 = 2.
  const std::int64_t slot = (kPeople - static_cast<std::int64_t>(position)) % kPeople;
  return static_cast<std::int32_t>(slot < 0 ? slot + kPeople : slot);
}

// Runs once, from the constructor, so later changes to the launcher path, the duration, the
// threshold and the timer count are not picked up. Numbers that cannot be read keep the defaults
// set in the class.
void QorKinring::ReadSettings() {
  RegistryKey settings(HKEY_LOCAL_MACHINE, kSettingsKey);
  if (settings.Open(false)) {
    if (!settings.GetString(u"ContactCardLaunch", m_LauncherPath)) m_LauncherPath = kDefaultLauncher;
    ReadInt(settings, u"MicroIconDuration", m_MicroIconDuration);
    ReadInt(settings, u"CarouselThreshold", m_CarouselThreshold);
    ReadInt(settings, u"MinimizeTimerCount", m_MinimizeTimerCount);
  }
  ReadMinimizeEnabled();
  RegistryKey todayItem(HKEY_LOCAL_MACHINE, kTodayItemKey);
  std::uint32_t enabled = 0;
  // Unlike the numbers read by ReadInt, a missing value here counts as off.
  m_TodayItemEnabled = todayItem.GetDWORD(u"Enabled", enabled) && enabled != 0;
}

// Separate from ReadSettings so that the MinimizeMode watch can refresh this one value. When it
// cannot be read, the previous state stays.
void QorKinring::ReadMinimizeEnabled() {
  RegistryKey settings(HKEY_LOCAL_MACHINE, kSettingsKey);
  std::uint32_t enabled = 0;
  if (settings.GetDWORD(u"MinimizeEnabled", enabled)) m_MinimizeEnabled = enabled != 0;
}

// Runs at construction and again on each LastUpdate change. Every slot is read on its own, so one
// missing person does not hold up the others.
void QorKinring::UpdateRvxDB() {
  DebugPrintf(u"QorKinring QorKinring::UpdateRvxDB()");
  for (int slot = 0; slot < kPeople; ++slot) {
    RegistryKey person(HKEY_LOCAL_MACHINE, formatting::Format(u"%s\\%d", kSettingsKey, slot).c_str());
    // A slot whose subkey does not open keeps what was loaded before; it is not cleared.
    if (!person.Open(false)) continue;
    DebugPrintf(u"QorKinring People === %d ===", slot);
    person.GetString(u"Name", m_Names[slot]);
    // Without this, a person stored with no phone would keep the number read earlier for the same
    // slot.
    if (!person.GetString(u"Phone", m_Phones[slot])) m_Phones[slot] = BString();
    person.GetString(u"Image", m_Images[slot]);
    DebugPrintf(u"QorKinring %s, %s, %s", m_Names[slot], m_Phones[slot], m_Images[slot]);
    // A count that cannot be read keeps its last value, which is 0 if it was never read.
    ReadInt(person, u"MissedCallCount", m_MissedCalls[slot]);
    ReadInt(person, u"MessageCount", m_Messages[slot]);
    ReadInt(person, u"BirthdayDaysCount", m_BirthdayDays[slot]);
    ReadInt(person, u"AnniversaryDaysCount", m_AnniversaryDays[slot]);
    ReadInt(person, u"Notifications", m_Notifications[slot]);
    DebugPrintf(u"QorKinring %d, %d, %d, %d, %d", m_MissedCalls[slot], m_Messages[slot], m_BirthdayDays[slot],
                m_AnniversaryDays[slot], m_Notifications[slot]);
  }
}

// --- watches ---

void QorKinring::StartWatches() {
  struct WatchedValue {
    const char16_t* subkey;
    const char16_t* valueName;
    RegistryNotify::Callback callback;
  };
  // Each callback carries its Watch as a template argument, and that argument, not the row's
  // place, decides which event follows. The loop below visits kWatches rows, so a new Watch needs
  // a row here too.
  const WatchedValue watched[kWatches] = {
      {kSettingsKey, u"LastUpdate", &OnWatch<LastUpdate>},  {kCustomizedKey, u"SendKey", &OnWatch<SendKey>},
      {kCustomizedKey, u"Enabled", &OnWatch<GizmoEnabled>}, {kTimeFormatKey, u"STFmt", &OnWatch<TimeFormat>},
      {kTimeFormatKey, u"SSDte", &OnWatch<DateFormat>},     {kSettingsKey, u"MinimizeEnabled", &OnWatch<MinimizeMode>},
  };
  for (int which = 0; which < kWatches; ++which) {
    const WatchedValue& value = watched[which];
    // A watch that cannot be set up or started is left off and the others still go ahead. The
    // object's own address is the context, so it has to stay in place until the watches are
    // stopped.
    if (m_Watches[which].Setup(HKEY_LOCAL_MACHINE, value.subkey, value.valueName, value.callback,
                               reinterpret_cast<std::uintptr_t>(this)))
      m_Watches[which].Start();
  }
}

// Runs on the notifier thread, so it reads only the id and leaves the work to the posted call.
// With no dispatcher the change is dropped. The raw pointer in the lambda holds because the
// destructor stops the watches and then cancels the id's posts.
template <QorKinring::Watch Which>
void QorKinring::OnWatch(std::uintptr_t context) {
  auto* self = reinterpret_cast<QorKinring*>(context);
  if (Dispatcher* dispatcher = Dispatcher::Find())
    dispatcher->Post(self->m_PostId, [self] { self->OnWatchOnUiThread(Which); });
}

// Cached data is reloaded before the event is fired, so a handler that calls the getters sees the
// new values.
void QorKinring::OnWatchOnUiThread(Watch which) {
  switch (which) {
    case LastUpdate:
      DebugPrintf(u"QorKinring QorKinring::MainThreadRvxUpdate()");
      UpdateRvxDB();
      OnRvxUpdate.Invoke(1);
      break;
    // Neither SendKey nor the gizmo's Enabled is cached here, so these two cases only pass the
    // news on.
    case SendKey:
      DebugPrintf(u"QorKinring QorKinring::MainThreadSendKeyUpdate()");
      OnSendKeyUpdate.Invoke(1);
      break;
    case GizmoEnabled:
      DebugPrintf(u"QorKinring QorKinring::MainThreadGizmoStatus()");
      OnGizmoStatusUpdate.Invoke(1);
      break;
    // Both formats lead to the same event, so a handler cannot tell from it which of them changed.
    case TimeFormat:
    case DateFormat:
      DebugPrintf(u"QorKinring QorKinring::MainThreadTimeDateFmt()");
      OnTimeDateFmtUpdate.Invoke(1);
      break;
    case MinimizeMode:
      DebugPrintf(u"QorKinring QorKinring::MainThreadMinimizeMode()");
      ReadMinimizeEnabled();
      OnMinimizeModeUpdate.Invoke(1);
      break;
    // The number of watches is no watch itself; it is listed so that the switch names every
    // enumerator.
    case kWatches: break;
  }
}

// --- people ---

namespace {

// Shared body of the text getters. The slot is tested first because SlotOf gives -1 for a refused
// position, which would index outside the array. The trace text must take a number and then a
// text.
BString TextAt(const std::array<BString, QorKinring::kPeople>& texts, std::int32_t position, const char16_t* trace) {
  const std::int32_t slot = QorKinring::SlotOf(position);
  if (slot < 0) return {};
  DebugPrintf(trace, slot, texts[slot]);
  return texts[slot];
}

// The counterpart of TextAt for numbers; a refused position looks the same to the caller as a true
// count of 0.
std::int32_t CountAt(const std::array<std::int32_t, QorKinring::kPeople>& counts, std::int32_t position,
                     const char16_t* trace) {
  const std::int32_t slot = QorKinring::SlotOf(position);
  if (slot < 0) return 0;
  DebugPrintf(trace, slot, counts[slot]);
  return counts[slot];
}

}  // namespace

BString QorKinring::GetContactName(std::int32_t position) {
  return TextAt(m_Names, position, u"QorKinring QorKinring::GetContactName() %d %s");
}
BString QorKinring::GetContactPhone(std::int32_t position) {
  return TextAt(m_Phones, position, u"QorKinring QorKinring::GetContactPhone() %d %s");
}
BString QorKinring::GetContactImagePath(std::int32_t position) {
  return TextAt(m_Images, position, u"QorKinring QorKinring::GetContactImagePath() %d %s");
}
std::int32_t QorKinring::GetMissedCallCount(std::int32_t position) {
  return CountAt(m_MissedCalls, position, u"QorKinring QorKinring::GetMissedCallCount() %d %d");
}
std::int32_t QorKinring::GetUnReadMessagesCount(std::int32_t position) {
  return CountAt(m_Messages, position, u"QorKinring::GetUnReadMessagesCount() %d %d");
}
std::int32_t QorKinring::GetBirthdayDaysCount(std::int32_t position) {
  return CountAt(m_BirthdayDays, position, u"QorKinring QorKinring::GetBirthdayDaysCount() %d %d");
}
std::int32_t QorKinring::GetAnniversaryDayCount(std::int32_t position) {
  return CountAt(m_AnniversaryDays, position, u"QorKinring QorKinring::GetAnniversaryDayCount() %d %d");
}
std::int32_t QorKinring::GetNotifications(std::int32_t position) {
  return CountAt(m_Notifications, position, u"QorKinring QorKinring::GetNotifications() %d %d");
}

// --- settings and small services ---

void QorKinring::SetRvxGizmoActive(bool active) {
  RegistryKey customized(HKEY_LOCAL_MACHINE, kCustomizedKey);
  std::uint32_t current = 0;
  customized.GetDWORD(u"Enabled", current);
  const std::uint32_t wanted = active ? 1 : 0;
  // Skipping an equal value spares a write to the very value that the GizmoEnabled watch observes.
  // A stored 2 differs from the wanted 1 and is rewritten as 1.
  if (current != wanted) customized.SetDWORD(u"Enabled", wanted);
}

std::int32_t QorKinring::GetWheelFilterCount() {
  RegistryKey customized(HKEY_LOCAL_MACHINE, kCustomizedKey);
  // A key that does not open gives the default silently, while an open key without a readable
  // value is traced first.
  if (!customized.Open(false)) return kDefaultWheelFilterCount;
  std::uint32_t count = 0;
  if (customized.GetDWORD(u"WheelMsgFilter", count)) return static_cast<std::int32_t>(count);
  DebugPrintf(u"QorKinring QorKinring::GetWheelFilterCount() read key REG_RVX_WHEEL_FILTER fail");
  return kDefaultWheelFilterCount;
}

// The mask keeps the result between 0 and 65535, so it is never negative. Differences must be
// taken modulo 65536: from 65530 to 4 is 10 ms.
std::int32_t QorKinring::GetTickCount() { return static_cast<std::int32_t>(sysclock::GetTickCount() & 0xFFFFu); }

// The rounding to single precision comes before the truncation, so 2.99999999 becomes 3.0 and
// gives 3, while -2.7 gives -2. Infinity comes back unchanged.
double QorKinring::ToInteger(double number) {
  if (std::isnan(number)) return 0.0;
  // Beyond single precision's range a number has no float; it is whole already.
  if (std::fabs(number) > std::numeric_limits<float>::max()) return number;
  return static_cast<double>(std::trunc(static_cast<float>(number)));
}

// --- the contact launcher ---

void QorKinring::NotifyRvxService(std::int32_t position, std::int32_t operation) {
  const std::int32_t slot = SlotOf(position);
  if (slot < 0) return;
  DebugPrintf(u"QorKinring QorKinring::NotifyRvxService() %d, %d", slot, operation);
  // Handled before the launcher path is looked at, so missed calls are cleared even when no
  // launcher is configured.
  if (operation == RvxOperation::Open) {
    ClearMissedCalls(position);
    return;
  }
  if (m_LauncherPath.view().empty()) return;  // no launcher configured: nothing to start
  // Position 3 with operation 3 gives slot 2 and the arguments -open, 2 and -mop:SMS. An operation
  // without a text still starts the launcher, with a bare -mop: at the end.
  const std::u16string_view text = OperationText(operation);
  // One argument each, so nothing in them is ever split or interpreted.
  const std::vector<std::u16string> arguments{u"-open", formatting::Format(u"%d", slot),
                                              formatting::Format(u"-mop:%s", text)};
  process::LaunchArguments(m_LauncherPath.view(), arguments, process::CREATE_NEW_CONSOLE);
  DebugPrintf(u"QorKinring QorKinring::NotifyRvxService() %s %s", m_LauncherPath,
              formatting::Format(u"-open %d -mop:%s", slot, text));
}

// Finds the contact through its Pos_ value, then moves that contact's running sum to
// MissedCallsPrev. The cached m_MissedCalls is not touched, so GetMissedCallCount keeps its number
// until the people are next reloaded.
void QorKinring::ClearMissedCalls(std::int32_t position) {
  DebugPrintf(u"QorKinring QorKinring::GetRvxAppContactIDByPosition()");
  RegistryKey rvxApp(HKEY_LOCAL_MACHINE, kRvxAppKey);
  // Going through a number keeps anything after the digits out of the key path: a text of "17 x"
  // leads to Contact_17.
  const std::int64_t contactId =
      LeadingNumber(ReadNumberText(rvxApp, formatting::Format(u"Pos_%d", position).c_str()).view());
  RegistryKey data(HKEY_LOCAL_MACHINE, formatting::Format(u"%s\\Contact_%d\\Data", kRvxAppKey, contactId).c_str());
  const BString sum = ReadNumberText(data, u"MissedCallsSum");
  // With a missing, zero or negative sum both values stay as they are, so an earlier
  // MissedCallsPrev is not overwritten.
  if (LeadingNumber(sum.view()) <= 0) return;
  // Saved before the sum is reset, so the number is still stored if the second write does not
  // happen.
  data.SetStringWithoutTerminator(u"MissedCallsPrev", sum);
  data.SetStringWithoutTerminator(u"MissedCallsSum", u"0");
}

}  // namespace Lumvik::Operator::Zeb::Kinring
