/*
 * Moves notify-icon records between a shared-memory object and plain structs, and finds an icon
 * handle's picture path in the registry. Open vets the object, gives it its full size and keeps
 * both the mapping and the descriptor: writers use the mapping through Record, while ReadAll and
 * Lock work on the descriptor. A pass over the records needs a successful Open first, then a Lock
 * whose Held is true.
 */
#include "services/shell_notify_icon/tray_icon_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "foundation/string/formatter.h"
#include "platform/device/device_path.h"
#include "platform/registry/registry.h"

namespace Lumvik::Services::ShellNotifyIcon {

namespace {

constexpr std::size_t kFieldCount = 7;
constexpr const char16_t* kIconTableKey = u"Software\\Qor\\Stovix\\Icons";
constexpr std::size_t kPictureCapacity = 260;

// Lowest byte first: 2C 01 00 00 gives 0x12C, or 300. Each byte is widened to 32 unsigned bits
// before the shift, so a top byte of 0x80 or more does not run into the sign of an int.
std::uint32_t ReadWord(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
         (std::uint32_t{bytes[3]} << 24);
}

void WriteWord(std::uint8_t* bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Ours alone: owned by this user, nobody else may open it.
bool PrivateToUs(int fd) {
  // The mask 077 covers every group and other permission bit: mode 0600 leaves 0 and passes, 0640
  // leaves 040 and is refused.
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// Registration and lookup share this name, so both must keep the same format: handle 0x1A2B
// becomes "00001A2B".
std::u16string IconValueName(std::uint32_t icon) { return formatting::Format(u"%08X", icon); }

}  // namespace

// The seven words sit at offsets 0, 4, up to 24, in the declaration order of TrayIconRecord, which
// the braces below rely on. WriteTrayRecord must list them in the same order; it leaves the bytes
// from 28 on untouched.
TrayIconRecord ReadTrayRecord(const std::uint8_t* record) {
  std::uint32_t words[kFieldCount];
  for (std::size_t i = 0; i < kFieldCount; ++i) words[i] = ReadWord(record + 4 * i);
  return {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
}

void WriteTrayRecord(std::uint8_t* record, const TrayIconRecord& fields) {
  const std::uint32_t words[kFieldCount] = {fields.dwMessage, fields.cbSize,           fields.hWnd, fields.uID,
                                            fields.uFlags,    fields.uCallbackMessage, fields.hIcon};
  for (std::size_t i = 0; i < kFieldCount; ++i) WriteWord(record + 4 * i, words[i]);
}

// Processes meet on one block only when user id, root and hash all agree. Hashing turns the root
// path into digits, so its slashes do not get into the object name.
std::string TrayBlockName() {
  const std::size_t root = std::hash<std::string>{}(device::Root().string());
  return "/lumvik-" + std::to_string(::geteuid()) + "-" + std::to_string(root) + "-DataMapping_Lumvik";
}

TrayIconBlock::~TrayIconBlock() {
  if (m_View) ::munmap(m_View, kTrayBlockSize);
}

bool TrayIconBlock::Open() {
  // Mode 0600 applies only to an object created here; an existing one keeps its owner and mode,
  // hence the check on what was really opened.
  posix::FileDescriptor fd(::shm_open(TrayBlockName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.Valid() || !PrivateToUs(fd.Get())) return false;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return false;
  // A new object has size 0 and grows to 624 bytes (4 records of 156), filled with zeros; a larger
  // one is left as it is.
  if (static_cast<std::size_t>(status.st_size) < kTrayBlockSize && ::ftruncate(fd.Get(), kTrayBlockSize) != 0) {
    return false;
  }
  void* view = ::mmap(nullptr, kTrayBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (view == MAP_FAILED) return false;
  m_View = static_cast<std::uint8_t*>(view);
  m_Fd = std::move(fd);
  return true;
}

bool TrayIconBlock::ReadAll(std::array<std::uint8_t, kTrayBlockSize>& records) const {
  // A short copy counts as failure: 600 bytes of 624 give false, and the caller must not use the
  // buffer.
  const ssize_t read = posix::RetryOnInterrupt([&] { return ::pread(m_Fd.Get(), records.data(), records.size(), 0); });
  return read == static_cast<ssize_t>(records.size());
}

// Since flock has no timeout, this tries without blocking, pauses 5 ms and repeats until 500 ms
// have passed. At least one try is made, and an error other than "held by someone else" ends the
// wait at once. The lock belongs to the open descriptor, so two Locks on one TrayIconBlock do not
// exclude each other.
TrayIconBlock::Lock::Lock(TrayIconBlock& block) : m_Fd(block.m_Fd.Get()) {
  constexpr std::chrono::milliseconds kRetryPause{5};
  const auto deadline = std::chrono::steady_clock::now() + kTrayLockWait;
  for (;;) {
    m_Held = posix::RetryOnInterrupt([&] { return ::flock(m_Fd, LOCK_EX | LOCK_NB); }) == 0;
    if (m_Held || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kRetryPause);
  }
}

TrayIconBlock::Lock::~Lock() {
  if (m_Held) ::flock(m_Fd, LOCK_UN);
}

bool RegisterTrayIconPicture(std::uint32_t icon, std::u16string_view picturePath) {
  // A string_view need not end in a zero, which the registry call needs, so the path is copied
  // first.
  const std::u16string path(picturePath);
  return winreg::RegistrySetString(winreg::HKEY_CURRENT_USER, kIconTableKey, IconValueName(icon).c_str(),
                                   path.c_str()) == winreg::S_OK;
}

std::optional<BString> TrayIconPicture(std::uint32_t icon) {
  char16_t path[kPictureCapacity] = {};
  if (winreg::RegistryGetString(winreg::HKEY_CURRENT_USER, kIconTableKey, IconValueName(icon).c_str(), path,
                                kPictureCapacity) != winreg::S_OK) {
    return std::nullopt;
  }
  return BString(path);
}

}  // namespace Lumvik::Services::ShellNotifyIcon
