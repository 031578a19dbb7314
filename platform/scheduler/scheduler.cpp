/*
 * Keeps the appointments as lines of a text file and hands out those that have come due. Each
 * entry point takes the schedule lock, has Read parse the whole file into a map, and works on that
 * map; the two that change it give the map to Write before the lock goes. Nothing is cached
 * between calls, so the file is the only state and another process's change is seen at the next
 * call. The lock must span both Read and Write, or a change made between them would be
 * overwritten.
 */
#include "platform/scheduler/scheduler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/device/device_path.h"
#include "platform/scheduler/test_control.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace scheduler {

namespace {

constexpr char16_t kScheduleFile[] = u"\\Windows\\schedule.txt";

// Program (lower case, UTF-8) -> its appointment line's time text.
using Appointments = std::map<std::string, std::pair<std::string, std::string>>;

std::mutex& FileLock() {
  static std::mutex lock;
  return lock;
}

// Holds the schedule for one read-change-write: the lock within the process,
// and an exclusive flock on the schedule's folder against other processes
// (the Today host's runner takes appointments while programs add theirs).
class ScheduleLock {
 public:
  // The mutex is taken before the folder is opened, so only one thread of this process at a time
  // goes on to wait for the flock. The folder is locked and not the file, because Write replaces
  // the file and a lock on the old one would not hold back a process that opens the new one.
  ScheduleLock() : lock_(FileLock()) {
    const auto path = device::MapPath(kScheduleFile);
    if (path) folder_ = ::open(path->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ >= 0) ::flock(folder_, LOCK_EX);
  }
  // The body runs before the members are destroyed, so the flock goes first and the mutex last,
  // the reverse of the order they were taken in.
  ~ScheduleLock() {
    if (folder_ >= 0) ::close(folder_);  // closing releases the flock
  }
  ScheduleLock(const ScheduleLock&) = delete;
  ScheduleLock& operator=(const ScheduleLock&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
  int folder_ = -1;
};

Appointments Read() {
  Appointments appointments;
  const auto path = device::MapPath(kScheduleFile);
  if (!path) return appointments;
  std::ifstream file(*path);
  std::string line;
  while (std::getline(file, line)) {
    // The first tab splits the line: the time text has none, and CeRunAppAtTime refuses a program
    // that contains one. A line without a tab is skipped and so disappears at the next Write.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string program = line.substr(tab + 1);
    // "\Windows\Alarm.exe" is filed under "\windows\alarm.exe" but keeps its own spelling for the
    // start. Of two lines that differ only in case, the later wins.
    appointments[text::Utf16ToUtf8(text::ToLower(text::Utf8ToUtf16(program)))] = {line.substr(0, tab), program};
  }
  return appointments;
}

// Replaced whole, so a reader never sees half a schedule.
bool Write(const Appointments& appointments) {
  std::ostringstream text;
  for (const auto& [key, appointment] : appointments) text << appointment.first << '\t' << appointment.second << '\n';
  return device::ReplaceFile(kScheduleFile, text.str());
}

std::string TimeText(const winlocale::SYSTEMTIME& time) {
  // Seven 16-bit fields of at most five digits, six separators and the terminator need 42
  // characters at most.
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02u %02u:%02u:%02u.%03u", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  return buffer;
}

std::optional<winlocale::SYSTEMTIME> ParseTime(const std::string& text) {
  unsigned year, month, day, hour, minute, second, milliseconds;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u.%u", &year, &month, &day, &hour, &minute, &second, &milliseconds) !=
      7) {
    return std::nullopt;
  }
  winlocale::SYSTEMTIME time{
      static_cast<std::uint16_t>(year),   static_cast<std::uint16_t>(month),       0,
      static_cast<std::uint16_t>(day),    static_cast<std::uint16_t>(hour),        static_cast<std::uint16_t>(minute),
      static_cast<std::uint16_t>(second), static_cast<std::uint16_t>(milliseconds)};
  if (!winlocale::IsValidSystemTime(time)) return std::nullopt;
  // The text carries no weekday, so the record starts with 0 there and gets the real one from its
  // date.
  time.wDayOfWeek = winlocale::DayOfWeek(time);
  return time;
}

}  // namespace

bool CeRunAppAtTime(const char16_t* program, const winlocale::SYSTEMTIME* time) {
  if (!program || !*program || (time && !winlocale::IsValidSystemTime(*time))) return false;
  const std::string name = text::Utf16ToUtf8(program);
  // A tab or line break in the name would split the entry wrongly when it is read back.
  if (name.find_first_of("\t\n") != std::string::npos) return false;
  ScheduleLock lock;
  Appointments appointments = Read();
  const std::string key = text::Utf16ToUtf8(text::ToLower(program));
  if (time) {
    appointments[key] = {TimeText(*time), name};
  } else {
    // Removing an appointment that does not exist still rewrites the file and succeeds if the
    // write does.
    appointments.erase(key);
  }
  return Write(appointments);
}

std::vector<std::u16string> TakeDueAppointments(const winlocale::SYSTEMTIME& localNow) {
  winlocale::FILETIME now{};
  if (!winlocale::SystemTimeToFileTime(&localNow, &now)) return {};
  ScheduleLock lock;
  Appointments appointments = Read();
  std::vector<std::pair<std::uint64_t, std::u16string>> due;
  for (auto it = appointments.begin(); it != appointments.end();) {
    // An entry whose time cannot be parsed is never due; it stays in the map and is written back.
    const auto time = ParseTime(it->second.first);
    winlocale::FILETIME at{};
    if (time && winlocale::SystemTimeToFileTime(&*time, &at) &&
        winlocale::FileTimeValue(at) <= winlocale::FileTimeValue(now)) {
      due.emplace_back(winlocale::FileTimeValue(at), text::Utf8ToUtf16(it->second.second));
      it = appointments.erase(it);
    } else {
      ++it;
    }
  }
  // The programs are handed out only once the file without them is written. If the write fails
  // they are still on the schedule, and returning them as well would start them twice.
  if (due.empty() || !Write(appointments)) return {};
  // With now at 08:00, entries at 08:00, 07:00 and 09:00 give the 07:00 program, then the 08:00
  // one, and leave 09:00 in the file. Equal times keep the map's key order.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::u16string> programs;
  for (auto& [at, program] : due) programs.push_back(std::move(program));
  return programs;
}

namespace testing {

std::optional<winlocale::SYSTEMTIME> AppointmentOf(std::u16string_view program) {
  ScheduleLock lock;
  const Appointments appointments = Read();
  const auto found = appointments.find(text::Utf16ToUtf8(text::ToLower(program)));
  if (found == appointments.end()) return std::nullopt;
  // An entry with an unreadable time gives nullopt, the same answer as no entry.
  return ParseTime(found->second.first);
}

}  // namespace testing

}  // namespace scheduler
