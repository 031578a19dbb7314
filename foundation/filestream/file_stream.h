// FileStream, the small raw-byte file reader of the foundation.
//
// Opens an existing file of the device (a device path, see
// platform/device/device_path.h) for reading only, caches its size and
// tracks the position; reads, seeks and, through the same interface, writes
// raw bytes, 32-bit little-endian values and length-prefixed 16-bit strings.
// A stream opened by Open is read-only, so its writes fail.
//
// Failures are reported only through results: false, -1 (reads and writes)
// or 0 (Seek); nothing is thrown or logged. A stream is a local object used
// by one thread for one operation.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"

class FileStream {
 public:
  enum Origin : int { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

  FileStream() = default;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  virtual ~FileStream() { Close(); }

  // Opens an existing regular file for reading (the mode does not change the
  // access); closes the previous file first. False for a null path, a path
  // leaving the device root, a missing file or one whose size is unknown.
  bool Open(const char16_t* path, int mode = 0);
  bool IsOpen() const { return m_handle >= 0; }

  virtual std::uint32_t GetSize() const { return m_size; }
  virtual std::uint32_t GetPosition() const { return m_position; }
  // Seek to `offset` from the start, then Read.
  virtual std::int32_t ReadAt(void* buffer, std::int32_t offset, std::int32_t count);
  // Up to `count` bytes at the position (fewer at the end); -1 on failure.
  virtual std::int32_t Read(void* buffer, std::int32_t count);
  // The new position, or 0 on failure. An unknown origin counts from the start.
  virtual std::uint32_t Seek(std::int32_t offset, int origin);
  // The length in 16-bit units as a 32-bit count, then the units; true when
  // both writes were complete.
  virtual bool WriteString(const BString& text);
  virtual bool WriteInt32(std::uint32_t value);
  virtual bool WriteInt32(std::int32_t value);
  virtual bool WriteByte(std::uint8_t value);
  // Bytes written at the position, or -1 on failure.
  virtual std::int32_t Write(const void* buffer, std::int32_t count);
  virtual void Close();

 private:
  std::uint32_t m_size = 0;
  std::uint32_t m_position = 0;
  int m_handle = -1;  // file descriptor; -1 when closed
};
