/*
 * Performs one activation from start to end: it reads the power state, enters unattended mode,
 * handles the options, closes the shell if the device was resuming, books the next midnight and
 * leaves unattended mode.
 */
#include "today/activate/activate_today.h"

#include <thread>

#include "platform/power/power.h"
#include "platform/scheduler/scheduler.h"
#include "platform/text/case.h"
#include "today/common/launch_record.h"
#include "today/common/shell_control.h"
#include "today/common/today_places.h"

namespace today {

namespace {

constexpr std::uint64_t kOneSecond = 10'000'000;  // in FILETIME units

std::u16string SystemPowerStateName() {
  char16_t name[260] = {};
  // On failure the empty name does not match "resuming", so the shell is left running.
  if (power::GetSystemPowerState(name, 260, nullptr) != 0) return {};
  return name;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// True when the command line asks for scheduling only ("-t"), which is then done.
bool HandleOptions(std::u16string_view line) {
  // Only the character after the dash counts, so "-t" and "-tx" act alike. Other options are
  // skipped, and the first word without a dash ends the scan.
  bool scheduleOnly = false;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    if (at >= line.size() || line[at] != u'-') break;
    const char16_t option = at + 1 < line.size() ? line[at + 1] : u'\0';
    if (option == u't') {
      ScheduleNextMidnight();
      scheduleOnly = true;
    }
    while (at < line.size() && !IsSpace(line[at])) ++at;
  }
  return scheduleOnly;
}

void CloseShellForRestart(const ActivateTiming& timing) {
  const win::HWND window = FindShellWindow();
  if (!window) return;
  SaveLastLaunch(0);
  // The process is opened while the arguments are evaluated, before the close is sent, because the
  // window that leads to it may be gone afterwards.
  CloseShellWindow(window, CloseDelivery::kSend, OpenWindowProcess(window), timing.closeWait);
  if (timing.sleep) {
    timing.sleep(timing.settle);
  } else {
    std::this_thread::sleep_for(timing.settle);
  }
}

}  // namespace

winlocale::SYSTEMTIME NextMidnight(const winlocale::SYSTEMTIME& localNow) {
  // Going to 23:59:59.000 and adding one second lets the FILETIME arithmetic carry over month and
  // year ends: any time on 31 December gives 1 January, 00:00:00.
  winlocale::SYSTEMTIME lastSecond = localNow;
  lastSecond.wHour = 23;
  lastSecond.wMinute = 59;
  lastSecond.wSecond = 59;
  lastSecond.wMilliseconds = 0;
  winlocale::FILETIME fileTime{};
  winlocale::SystemTimeToFileTime(&lastSecond, &fileTime);
  const winlocale::FILETIME next = winlocale::MakeFileTime(winlocale::FileTimeValue(fileTime) + kOneSecond);
  winlocale::SYSTEMTIME midnight{};
  winlocale::FileTimeToSystemTime(&next, &midnight);
  return midnight;
}

void ScheduleNextMidnight() {
  winlocale::SYSTEMTIME now{};
  winlocale::GetLocalTime(&now);
  const winlocale::SYSTEMTIME midnight = NextMidnight(now);
  scheduler::CeRunAppAtTime(kActivateTodayProgram, &midnight);
}

int RunActivateToday(std::u16string_view commandLine, const ActivateTiming& timing) {
  // Read before unattended mode is requested, so that the test below sees the state the program
  // started in.
  const std::u16string powerState = SystemPowerStateName();
  power::PowerPolicyNotify(power::PPN_UNATTENDEDMODE, 1);
  if (!HandleOptions(commandLine)) {
    if (text::EqualIgnoringCase(powerState, u"resuming")) CloseShellForRestart(timing);
    // Booked after any start without "-t", whether or not the shell was closed; with "-t",
    // HandleOptions has already done it.
    ScheduleNextMidnight();
  }
  power::PowerPolicyNotify(power::PPN_UNATTENDEDMODE, 0);
  return 0;
}

}  // namespace today
