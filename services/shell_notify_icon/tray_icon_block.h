// The tray block that the tray proxy shares with the shell: four notify-icon
// records of 156 bytes, and the icon table through which an icon handle
// names a picture in every process.
//
// The block is one POSIX shared-memory object per user and device root,
// created zero-filled with mode 0600 by whichever side opens it first. An
// object that belongs to another user or that others may open is refused,
// so no other user can make the shell post messages for it. Readers and
// writers hold the object's file lock (flock) for a whole pass over the
// records: the lock lives in the kernel, not in the shared memory, so it
// needs no initialising and is released when its holder dies. Another
// program of the same user may still hold the lock for long or shrink the
// object: the lock is awaited for kTrayLockWait at most, and the shell reads
// the records as one copy (pread) that must be whole, never through the
// mapping, which faults once the object is shorter than it.
//
// Records are read and written byte by byte (little-endian), with no
// assumption about alignment. A TrayIconBlock is used by one thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/string/bstring.h"
#include "platform/posix/file_descriptor.h"

namespace Lumvik::Services::ShellNotifyIcon {

inline constexpr std::size_t kTrayRecordSize = 156;
inline constexpr std::size_t kTrayRecordCount = 4;
inline constexpr std::size_t kTrayBlockSize = kTrayRecordSize * kTrayRecordCount;
// How long a reader or writer waits for another holder of the block's lock.
inline constexpr std::chrono::milliseconds kTrayLockWait{500};

// dwMessage values.
inline constexpr std::uint32_t kTrayIconAdded = 0;
inline constexpr std::uint32_t kTrayIconModified = 1;
inline constexpr std::uint32_t kTrayRecordEmpty = 255;
// The uFlags bit that says the record carries an icon.
inline constexpr std::uint32_t kTrayIconFlag = 0x2;

// The fields the shell uses (the tool tip at offset 28 is not read).
struct TrayIconRecord {
  std::uint32_t dwMessage = kTrayRecordEmpty;
  std::uint32_t cbSize = 0;
  std::uint32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::uint32_t hIcon = 0;
};

TrayIconRecord ReadTrayRecord(const std::uint8_t* record);
void WriteTrayRecord(std::uint8_t* record, const TrayIconRecord& fields);

// The shared-memory name for this user and the current device root.
std::string TrayBlockName();

class TrayIconBlock {
 public:
  TrayIconBlock() = default;
  ~TrayIconBlock();
  TrayIconBlock(const TrayIconBlock&) = delete;
  TrayIconBlock& operator=(const TrayIconBlock&) = delete;

  // Opens (or creates) and maps the block; false when it cannot be made or
  // is refused. Call once.
  bool Open();
  bool IsOpen() const { return m_View != nullptr; }
  // Copies the four records, under the lock; false when the object is now
  // shorter than the block.
  bool ReadAll(std::array<std::uint8_t, kTrayBlockSize>& records) const;
  // Record `index` (0..3) of an open block, for writers; the object must not shrink meanwhile.
  std::uint8_t* Record(std::size_t index) { return m_View + index * kTrayRecordSize; }

  // Holds the block's file lock while alive, once taken within kTrayLockWait.
  class Lock {
   public:
    explicit Lock(TrayIconBlock& block);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool Held() const { return m_Held; }

   private:
    int m_Fd;
    bool m_Held = false;
  };

 private:
  posix::FileDescriptor m_Fd;
  std::uint8_t* m_View = nullptr;
};

// The icon table: HKCU "Software\Qor\Stovix\Icons", one string value per
// icon handle (eight hex digits) holding the device path of its picture.
bool RegisterTrayIconPicture(std::uint32_t icon, std::u16string_view picturePath);
std::optional<BString> TrayIconPicture(std::uint32_t icon);

// The proxy's key, which it changes after each change of the records.
inline constexpr const char16_t* kTrayProxyKey = u"Software\\Qor\\Stovix";

}  // namespace Lumvik::Services::ShellNotifyIcon
