// The dump's writing. Not strictly async-signal-safe, and why:
//  - the loaded images are walked with dl_iterate_phdr, which takes the
//    loader's (recursive) lock, as the phone's dump walked its module list
//    under the loader lock;
//  - backtrace is only safe once the unwinder is loaded, which
//    PrepareCrashDump does;
//  - each Memory line is also written to the debug output, which takes its
//    lock.
// Everything else is open/write/read/mkdir/clock_gettime and fixed buffers.

#include "app/crash/crash_dump.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "app/crash/dump_writer.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"
#include "platform/posix/file_descriptor.h"

namespace Lumvik::Crash {

namespace {

constexpr int kMaximumFrames = 32;
// The innermost frames that WriteCallStack drops when it cannot find the failure's start address:
// its own, WriteCrashDump's and that of WriteCrashDump's caller. Another call level in between
// changes this count.
constexpr int kCrashHandlingFrames = 3;
constexpr std::uint32_t kBuildIdSignature = 0x00554E47;  // "GNU" read as a little-endian word
// Keep this below DumpWriter::kLineCapacity: CreateDumpFile builds folder and file name in one
// line, and text beyond the line is cut.
constexpr std::size_t kPathCapacity = 4096;

// Filled by PrepareCrashDump, read by the crash.
struct Prepared {
  // False until the other fields are complete; WriteCrashDump prepares on the spot when it finds
  // it false.
  std::atomic<bool> ready{false};
  char folder[kPathCapacity] = {};
  char program[kPathCapacity] = {};
  // Seconds east of UTC: 3600 turns 12:00 UTC into 13:00 in BreakDownTime.
  std::int64_t utcOffset = 0;
  std::uint64_t addressSpaceLimit = 0;
};
Prepared g_prepared;

// A path without a slash comes back whole. The result points into the caller's characters and
// lives no longer than they do.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// --- images ---

struct ImageIdentity {
  std::uintptr_t base = 0;
  std::uint64_t size = 0;
  std::uint8_t guid[16] = {};
  bool hasBuildId = false;
  // Borrowed from g_prepared or from the loader's entry, so an ImageIdentity is used only inside
  // the VisitImage call that made it.
  std::string_view path;
};

// Walks the notes of one mapped PT_NOTE segment and copies the first GNU build-id found. Without
// one, the image is left unchanged and DescribeImage tries the next note segment.
void ReadBuildId(const dl_phdr_info& info, const ElfW(Phdr) & header, ImageIdentity& image) {
  const auto* note = reinterpret_cast<const std::uint8_t*>(info.dlpi_addr + header.p_vaddr);
  const std::uint8_t* end = note + header.p_memsz;
  while (note + sizeof(ElfW(Nhdr)) <= end) {
    ElfW(Nhdr) entry;
    std::memcpy(&entry, note, sizeof entry);
    const std::uint8_t* name = note + sizeof entry;
    // Name and description are each padded to 4 bytes: a build-id note with a 4-byte name and a
    // 20-byte description takes 12 + 4 + 20 = 36 bytes.
    const std::uint8_t* description = name + ((entry.n_namesz + 3) & ~3u);
    const std::uint8_t* next = description + ((entry.n_descsz + 3) & ~3u);
    // A note whose padded end lies beyond the segment, or not past its own start, ends the search
    // without a build-id.
    if (next > end || next <= note) return;
    if (entry.n_type == NT_GNU_BUILD_ID && entry.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
      // Of a 20-byte build-id the first 16 bytes are kept; a shorter one leaves the rest of the
      // GUID zero.
      std::memcpy(image.guid, description, std::min<std::size_t>(entry.n_descsz, sizeof image.guid));
      image.hasBuildId = true;
      return;
    }
    note = next;
  }
}

ImageIdentity DescribeImage(const dl_phdr_info& info, std::string_view path) {
  ImageIdentity image;
  image.path = path;
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type == PT_LOAD) {
      low = std::min<std::uintptr_t>(low, header.p_vaddr);
      high = std::max<std::uintptr_t>(high, header.p_vaddr + header.p_memsz);
    } else if (header.p_type == PT_NOTE && !image.hasBuildId) {
      ReadBuildId(info, header, image);
    }
  }
  // Without a loadable segment, low stays above high, and base and size remain 0.
  if (low <= high) {
    // Header addresses are relative to dlpi_addr. The size spans gaps between segments: 0x1000
    // bytes at 0 and 0x500 bytes at 0x2000 give 0x2500, printed as 9472.
    image.base = info.dlpi_addr + low;
    image.size = high - low;
  }
  return image;
}

void WriteImageLine(DumpWriter& out, std::string_view kind, std::string_view name, const ImageIdentity& image) {
  out.Text(kind).Char(',').Text(name).Char(',').Hex(image.base).Char(',').Unsigned(image.size).Char(',');
  out.Hex(image.hasBuildId ? kBuildIdSignature : 0).Char(',').Decimal(0).Char(',');
  const std::uint8_t* g = image.guid;
  // {%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}
  out.Char('{');
  // The bytes go out in memory order, with no swapping: 01 23 45 67 89 ab cd ef begins the text as
  // 01234567-89ab-cdef.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.Char('-');
    out.LowerHexDigits(g[i], 2);
  }
  out.Char('}').Char(',').Text(image.hasBuildId ? image.path : std::string_view()).EndLine();
}

struct ImageWalk {
  DumpWriter* out;
  bool program;  // true: the program's own entry only
};

int VisitImage(dl_phdr_info* info, std::size_t, void* data) {
  auto& walk = *static_cast<ImageWalk*>(data);
  // The loader lists the main program with an empty name, which is why its path comes from
  // g_prepared instead.
  const bool isProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  if (walk.program) {
    if (!isProgram) return 0;
    const std::string_view path(g_prepared.program);
    WriteImageLine(*walk.out, "Process", BaseName(path), DescribeImage(*info, path));
    // A non-zero result stops dl_iterate_phdr; 0 moves on to the next image.
    return 1;  // done
  }
  if (isProgram) return 0;
  const std::string_view path(info->dlpi_name);
  WriteImageLine(*walk.out, "Module", BaseName(path), DescribeImage(*info, path));
  return 0;
}

// --- call stack ---

__attribute__((noinline)) void WriteCallStack(DumpWriter& out, std::uintptr_t stackStart) {
  // The 64 extra entries leave room for handler frames ahead of the failure, so these do not use
  // up the 32 that are printed.
  void* frames[kMaximumFrames + 64];
  const int count = backtrace(frames, kMaximumFrames + 64);
  int first = std::min(kCrashHandlingFrames, count);
  // The crash handling and signal frames come first in the trace, so the failure's own address
  // marks where the useful part begins. A zero or unmatched address leaves the fixed skip in
  // place.
  for (int i = 0; stackStart != 0 && i < count; ++i) {
    if (reinterpret_cast<std::uintptr_t>(frames[i]) == stackStart) {
      first = i;
      break;
    }
  }
  // With 40 frames and a match at index 5, 35 remain and 32 are printed, indices 5 to 36. As first
  // never exceeds count, the result is never negative.
  const int shown = std::min(kMaximumFrames, count - first);
  out.Text("CallStack,Begin,").Decimal(shown).EndLine();
  for (int i = first; i < first + shown; ++i)
    out.Text("CallStack,").Hex(reinterpret_cast<std::uintptr_t>(frames[i])).EndLine();
  out.Text("CallStack,End").EndLine();
}

// --- memory ---

// The number after `key` in a "/proc" file of "Key:   123 kB" lines, in bytes.
std::uint64_t ProcValue(std::string_view contents, std::string_view key) {
  std::size_t at = contents.find(key);
  // A missing key, like an empty text from a failed read, counts as 0.
  if (at == std::string_view::npos) return 0;
  at += key.size();
  while (at < contents.size() && (contents[at] == ' ' || contents[at] == '\t')) ++at;
  // "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616. Parsing stops at the first non-digit or at the
  // end of the text.
  std::uint64_t value = 0;
  while (at < contents.size() && contents[at] >= '0' && contents[at] <= '9')
    value = value * 10 + (contents[at++] - '0');
  return value * 1024;  // the files count in kB
}

// The result is a view into the caller's buffer, without a terminating zero. Content beyond the
// capacity is not read.
std::string_view ReadProcFile(const char* path, char* buffer, std::size_t capacity) {
  const posix::FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) return {};
  const ssize_t read = posix::ReadFull(file.Get(), buffer, capacity);
  return {buffer, read < 0 ? 0 : static_cast<std::size_t>(read)};
}

void WriteMemoryLine(DumpWriter& out) {
  char status[8192];
  char memory[8192];
  const std::string_view statusText = ReadProcFile("/proc/self/status", status, sizeof status);
  const std::uint64_t reserved = ProcValue(statusText, "VmSize:");
  const std::uint64_t committed = ProcValue(statusText, "VmRSS:");
  const std::uint64_t physical = ProcValue(ReadProcFile("/proc/meminfo", memory, sizeof memory), "MemAvailable:");
  const std::uint64_t limit = g_prepared.addressSpaceLimit;
  // Clamped at 0, as the unsigned subtraction would wrap if more were reserved than the limit
  // allows.
  const std::uint64_t virtualFree = limit > reserved ? limit - reserved : 0;
  out.Text("Memory,").Text(BaseName(g_prepared.program)).Char(',').Unsigned(reserved).Char(',');
  out.Unsigned(committed).Char(',').Unsigned(physical).Char(',').Unsigned(virtualFree);
  // Copied before EndLine, which empties the line that Line() points into. The extra byte holds
  // the newline even when the line is full.
  char echo[DumpWriter::kLineCapacity + 1];
  const std::string_view line = out.Line();
  std::memcpy(echo, line.data(), line.size());
  echo[line.size()] = '\n';
  debugout::WriteUtf8(std::string_view(echo, line.size() + 1));
  out.EndLine();
}

// --- the file ---

void AppendDumpFileName(DumpWriter& out, const BrokenDownTime& time) {
  out.Text("Lumvik_").Decimal(time.year).Padded(time.month, 2).Padded(time.day, 2).Char('_');
  out.Padded(time.hour, 2).Padded(time.minute, 2).Padded(time.second, 2).Text(".dmp");
}

// Returns the open descriptor, or -1. Only the last folder level is created, so the device root
// must exist.
int CreateDumpFile() {
  ::mkdir(g_prepared.folder, 0755);  // an existing folder is fine
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const BrokenDownTime local = BreakDownTime(now.tv_sec, g_prepared.utcOffset);
  char path[kPathCapacity + 64];
  // Serves as a text builder only: the descriptor -1 is never written to because EndLine is not
  // called.
  DumpWriter name(-1);
  AppendDumpFileName(name.Text(g_prepared.folder).Char('/'), local);
  const std::string_view text = name.Line();
  if (text.size() >= sizeof path) return -1;
  std::memcpy(path, text.data(), text.size());
  path[text.size()] = '\0';
  // A second dump within the same second has the same name and replaces the first.
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

// Splits off the time of day, then counts years from 1 March, so that a leap day is the last day
// of its year and needs no special case in the month arithmetic.
BrokenDownTime BreakDownTime(std::int64_t secondsSinceEpoch, std::int64_t offsetSeconds) {
  const std::int64_t local = secondsSinceEpoch + offsetSeconds;
  std::int64_t days = local / 86400;
  std::int64_t seconds = local % 86400;
  // Division truncates towards zero, so times before 1970 are moved back a day: -1 becomes day -1,
  // second 86399, which is 1969-12-31 23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  days += 719468;
  // An era is 400 years, 146097 days. The adjustment for negative days makes the division round
  // down, which keeps dayOfEra within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  // For 3 February 2008, days is 733380 after the shift: era 5, dayOfEra 2895, yearOfEra 7,
  // dayOfYear 339.
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Five months from March on have 153 days. Day 339 gives monthIndex 11, and from it day 3 and
  // month 2.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February belong to the March-based year before, hence the 1: 7 + 5 * 400 + 1 =
  // 2008.
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year,
          month,
          day,
          static_cast<int>(seconds / 3600),
          static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

std::string DumpFileName(const BrokenDownTime& time) {
  DumpWriter name(-1);
  AppendDumpFileName(name, time);
  return std::string(name.Line());
}

void PrepareCrashDump() {
  // Cleared while the fields change, so a crash in between does not take them as complete.
  g_prepared.ready = false;
  const std::string folder = device::MapPath(u"\\QorLog").value_or(device::Root() / "QorLog").string();
  std::snprintf(g_prepared.folder, sizeof g_prepared.folder, "%s", folder.c_str());
  const ssize_t length = ::readlink("/proc/self/exe", g_prepared.program, sizeof g_prepared.program - 1);
  // readlink adds no terminator, which is why one byte was held back; a failure leaves an empty
  // program path.
  g_prepared.program[length > 0 ? length : 0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  g_prepared.utcOffset = local.tm_gmtoff;
  rlimit limit{};
  const bool limited = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  // Without a limit, or when it cannot be read, 128 TiB is taken as the address space.
  g_prepared.addressSpaceLimit = limited ? limit.rlim_cur : (std::uint64_t{1} << 47);
  void* warmUp[1];
  backtrace(warmUp, 1);  // loads the unwinder now rather than in a signal handler
  g_prepared.ready = true;
}

bool WriteCrashDump(const CrashRecord& record) {
  if (!g_prepared.ready) PrepareCrashDump();
  const int fd = CreateDumpFile();
  if (fd < 0) return false;
  DumpWriter out(fd);
  out.Text("ExceptionInfo,").Hex(record.code).Char(',').Hex(record.address).EndLine();
  // Two walks, so the Process line comes before the Module lines whatever order the loader
  // reports.
  ImageWalk walk{&out, true};
  dl_iterate_phdr(VisitImage, &walk);
  walk.program = false;
  dl_iterate_phdr(VisitImage, &walk);
  WriteCallStack(out, record.stackStart);
  WriteMemoryLine(out);
  // Failed() covers every line written so far; one failed write does not stop the later lines.
  const bool written = !out.Failed() && ::fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is released even after a failed
  // write.
  return ::close(fd) == 0 && written;
}

}  // namespace Lumvik::Crash
