// The actions of MachineStatus: next alarm, appointment expiry, system-time
// refresh, phone number and push-mail synchronisation.

#include <pthread.h>

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/debug/problem_report.h"
#include "platform/locale/system_time.h"
#include "platform/registry/registry.h"
#include "platform/systemtime/system_time_setter.h"
#include "platform/telephony/tapi.h"
#include "services/machine_status/status/auxiliary_values.h"
#include "services/machine_status/status/machine_status.h"

namespace Lumvik::Services {
namespace {

constexpr int kMinutesPerDay = 24 * 60;

struct AlarmEntry {
  Time time;
  unsigned char days;
};

// The alarm-day bit of a day of the week (0 Sunday to 6 Saturday): Monday
// 0x01 up to Sunday 0x40.
unsigned char DayBit(std::uint16_t dayOfWeek) {
  if (dayOfWeek > 6) throw std::runtime_error("Unexpected day of week.");
  return static_cast<unsigned char>(1u << ((dayOfWeek + 6) % 7));
}

int MinuteOfDay(const winlocale::SYSTEMTIME& time) { return time.wHour * 60 + time.wMinute; }

// Minutes from `now` until the alarm next rings, when that is within a day:
// today at or after now, or tomorrow at or before now's time of day.
std::optional<int> MinutesUntilRing(const AlarmEntry& alarm, int now, unsigned char today, unsigned char tomorrow) {
  const int at = MinuteOfDay(alarm.time.GetSystemTime());
  if ((alarm.days & today) && at >= now) return at - now;
  if ((alarm.days & tomorrow) && at <= now) return kMinutesPerDay - now + at;
  return std::nullopt;
}

// --- Current appointment ---

constexpr const char16_t* kCurrentAppointmentKey = u"System\\State\\Appointments\\Current";
constexpr std::uint32_t kFileTimeBytes = 8;

// "End Time" into `buffer` of `size` bytes; with no buffer only its size.
bool ReadAppointmentEndTime(std::uint8_t* buffer, std::uint32_t& size) {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_CURRENT_USER, kCurrentAppointmentKey, 0, 0, &key) != winreg::ERROR_SUCCESS) {
    return false;
  }
  std::uint32_t type = winreg::REG_BINARY;
  const bool read = winreg::RegQueryValueEx(key, u"End Time", nullptr, &type, buffer, &size) == winreg::ERROR_SUCCESS;
  winreg::RegCloseKey(key);
  return read;
}

// --- Phone number ---

constexpr const char16_t* kTelephonyAppName = u"ExTapi_Lib";
constexpr std::uint32_t kTelephonyApiVersion = 0x20000;
constexpr std::u16string_view kCellularLineName = u"Cellular Line";
constexpr std::uint32_t kFirstCapabilityBytes = 512;
constexpr std::size_t kPhoneNumberUnits = 4096;  // terminator included

// One telephony session, shut down when it goes.
class TelephonySession {
 public:
  TelephonySession() {
    telephony::LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = telephony::LINEINITIALIZEEXOPTION_USEEVENT;
    std::uint32_t version = kTelephonyApiVersion;
    m_Started = telephony::lineInitializeEx(&m_LineApp, kTelephonyAppName, &m_DeviceCount, &version, &params) == 0;
  }
  ~TelephonySession() {
    if (m_Started) telephony::lineShutdown(m_LineApp);
  }
  TelephonySession(const TelephonySession&) = delete;
  TelephonySession& operator=(const TelephonySession&) = delete;

  bool Started() const { return m_Started; }
  telephony::HLINEAPP Handle() const { return m_LineApp; }
  std::uint32_t DeviceCount() const { return m_DeviceCount; }

 private:
  telephony::HLINEAPP m_LineApp = 0;
  std::uint32_t m_DeviceCount = 0;
  bool m_Started = false;
};

// A variable-sized capability record: its first field is its total size.
class CapabilityBuffer {
 public:
  explicit CapabilityBuffer(std::uint32_t bytes) { Resize(bytes); }

  template <class Record>
  Record* As() {
    return reinterpret_cast<Record*>(m_Words.data());
  }

  // Asks `query` (record → result) and, when the answer needs more room,
  // grows to the size it needs and asks once more. True on success.
  template <class Record, class Query>
  bool Fill(Query query) {
    if (query(As<Record>()) != 0) return false;
    const std::uint32_t needed = As<Record>()->dwNeededSize;
    if (needed <= Bytes()) return true;
    Resize(needed);
    return query(As<Record>()) == 0;
  }

  // The text of `size` bytes (terminator included) at `offset`; empty when
  // it lies outside the record.
  std::u16string_view TextAt(std::uint32_t size, std::uint32_t offset) const {
    if (size < sizeof(char16_t) || offset > Bytes() || size > Bytes() - offset || offset % sizeof(char16_t)) {
      return {};
    }
    const auto* text =
        reinterpret_cast<const char16_t*>(reinterpret_cast<const std::uint8_t*>(m_Words.data()) + offset);
    const std::u16string_view units(text, size / sizeof(char16_t));
    return units.substr(0, units.find(u'\0'));
  }

 private:
  std::uint32_t Bytes() const { return static_cast<std::uint32_t>(m_Words.size() * sizeof(std::uint32_t)); }
  void Resize(std::uint32_t bytes) {
    m_Words.assign((bytes + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t), 0);
    m_Words[0] = Bytes();
  }

  std::vector<std::uint32_t> m_Words;
};

// The first device whose line name is "Cellular Line".
std::optional<std::uint32_t> FindCellularLine(const TelephonySession& session, CapabilityBuffer& buffer) {
  for (std::uint32_t device = 0; device < session.DeviceCount(); ++device) {
    std::uint32_t version = 0;
    if (telephony::lineNegotiateAPIVersion(session.Handle(), device, kTelephonyApiVersion, kTelephonyApiVersion,
                                           &version) != 0) {
      continue;
    }
    const bool read = buffer.Fill<telephony::LINEDEVCAPS>([&](telephony::LINEDEVCAPS* caps) {
      return telephony::lineGetDevCaps(session.Handle(), device, kTelephonyApiVersion, 0, caps);
    });
    const auto* caps = buffer.As<telephony::LINEDEVCAPS>();
    if (read && buffer.TextAt(caps->dwLineNameSize, caps->dwLineNameOffset) == kCellularLineName) return device;
  }
  return std::nullopt;
}

std::u16string ReadPhoneNumber() {
  const TelephonySession session;
  if (!session.Started()) return {};
  CapabilityBuffer buffer(kFirstCapabilityBytes);
  const std::optional<std::uint32_t> device = FindCellularLine(session, buffer);
  if (!device) return {};
  const bool read = buffer.Fill<telephony::LINEADDRESSCAPS>([&](telephony::LINEADDRESSCAPS* caps) {
    return telephony::lineGetAddressCaps(session.Handle(), *device, 0, kTelephonyApiVersion, 0, caps);
  });
  if (!read) return {};
  const auto* caps = buffer.As<telephony::LINEADDRESSCAPS>();
  const std::u16string_view address = buffer.TextAt(caps->dwAddressSize, caps->dwAddressOffset);
  return std::u16string(address.substr(0, kPhoneNumberUnits - 1));
}

// --- Push-mail synchronisation ---

constexpr const char16_t* kShellSettingsKey = u"Software\\Qor\\Lumvik";
// The name a synchronisation thread carries (for debuggers and tests).
constexpr const char* kPushMailSyncThreadName = "lumvik-pushsync";

void SyncPushMailRegistryValues() {
  const int state = QueryPushMailState();
  WriteAuxiliaryDword(winreg::HKEY_CURRENT_USER, kShellSettingsKey, u"PushMailOn", state == 1 ? 1 : 0);
  WriteAuxiliaryDword(winreg::HKEY_CURRENT_USER, kShellSettingsKey, u"ActiveSyncConfigured",
                      (state == 0 || state == 1) ? 1 : 0);
}

void ReportSyncFailure(const char* what) {
  debugout::ReportProblem(debugout::ProblemLevel::Warning, "MachineStatus",
                          std::string("push-mail synchronisation failed: ") + what);
}

// The thread body: nothing that fails here may end the process (the main
// Dispatcher may already be gone when it runs).
void RunPushMailSync() {
  pthread_setname_np(pthread_self(), kPushMailSyncThreadName);
  try {
    SyncPushMailRegistryValues();
  } catch (const std::exception& failure) {
    ReportSyncFailure(failure.what());
  }
}

}  // namespace

bool MachineStatus::GetNextAlarm(Time& next) {
  winlocale::SYSTEMTIME now{};
  winlocale::GetLocalTime(&now);
  const unsigned char today = DayBit(now.wDayOfWeek);
  const unsigned char tomorrow = DayBit((now.wDayOfWeek + 1) % 7);

  std::vector<AlarmEntry> alarms;
  if (AlarmOn_0.GetValue()) alarms.push_back({AlarmTime_0.GetValue(), AlarmDays_0.GetValue()});
  if (AlarmOn_1.GetValue()) alarms.push_back({AlarmTime_1.GetValue(), AlarmDays_1.GetValue()});
  if (AlarmOn_2.GetValue()) alarms.push_back({AlarmTime_2.GetValue(), AlarmDays_2.GetValue()});

  const AlarmEntry* soonest = nullptr;
  int soonestMinutes = 0;
  for (const AlarmEntry& alarm : alarms) {
    const std::optional<int> minutes = MinutesUntilRing(alarm, MinuteOfDay(now), today, tomorrow);
    if (!minutes || (soonest && *minutes >= soonestMinutes)) continue;
    soonest = &alarm;
    soonestMinutes = *minutes;
  }
  if (!soonest) return false;
  next = soonest->time;
  return true;
}

bool MachineStatus::IsCurrentAppointmentExpired() {
  std::uint32_t size = 0;
  if (!ReadAppointmentEndTime(nullptr, size) || size == 0) return false;
  std::vector<std::uint8_t> buffer(size);
  if (!ReadAppointmentEndTime(buffer.data(), size) || size < kFileTimeBytes) return false;
  std::uint32_t words[2];
  std::memcpy(words, buffer.data(), sizeof words);
  winlocale::SYSTEMTIME now{};
  winlocale::GetSystemTime(&now);
  winlocale::FILETIME nowFileTime{};
  if (!winlocale::SystemTimeToFileTime(&now, &nowFileTime)) return false;
  return winlocale::FileTimeValue(winlocale::FILETIME{words[0], words[1]}) < winlocale::FileTimeValue(nowFileTime);
}

bool MachineStatus::SetSystemTimeByCurrentSystemTime() {
  winlocale::SYSTEMTIME now{};
  winlocale::GetSystemTime(&now);
  return systemtime::SetSystemTime(&now);
}

BString MachineStatus::GetPhoneNumber() {
  try {
    const std::u16string number = ReadPhoneNumber();
    return BString(number.data(), static_cast<std::int32_t>(number.size()));
  } catch (const std::bad_alloc&) {
    return BString();
  }
}

void MachineStatus::ForceRegistrySync() {
  try {
    std::thread(&RunPushMailSync).detach();
  } catch (const std::system_error& failure) {
    ReportSyncFailure(failure.what());
  }
}

}  // namespace Lumvik::Services
