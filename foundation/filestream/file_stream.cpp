/*
 * Reads raw bytes from a regular file through a POSIX descriptor and frames integers and strings
 * on top of one write call. Open must succeed first: it sets the handle, the size and a zero
 * position, and without it transfers return -1 and Seek returns 0. Successful reads, writes and
 * seeks move the cached position along with the descriptor's own offset, and Close resets all
 * three fields.
 */
#include "foundation/filestream/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <limits>
#include <string_view>

#include "platform/device/device_path.h"
#include "platform/posix/file_descriptor.h"

namespace {

// Shifting out the low byte first fixes the order whatever the host's own is: 0x12345678 gives 78
// 56 34 12.
template <class Unsigned>
std::array<std::uint8_t, sizeof(Unsigned)> LittleEndian(Unsigned value) {
  std::array<std::uint8_t, sizeof(Unsigned)> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

}  // namespace

bool FileStream::Open(const char16_t* path, int /*mode*/) {
  if (!path) return false;
  // A null path leaves the current file open, but any failure from here on leaves the stream
  // closed.
  Close();
  const auto file = device::MapPath(std::u16string_view(path));
  if (!file) return false;
  const int handle = posix::RetryOnInterrupt([&] { return ::open(file->c_str(), O_RDONLY | O_CLOEXEC); });
  if (handle < 0) return false;
  struct stat status {};
  // A directory can be opened read-only, so the type is checked here. The size must be below
  // 4294967295 to fit the 32-bit fields.
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) >= std::numeric_limits<std::uint32_t>::max()) {
    ::close(handle);
    return false;
  }
  m_handle = handle;
  m_size = static_cast<std::uint32_t>(status.st_size);
  m_position = 0;
  return true;
}

std::int32_t FileStream::ReadAt(void* buffer, std::int32_t offset, std::int32_t count) {
  if (!IsOpen() || !buffer || offset < 0 || count < 0) return -1;
  // Seek answers with the new position, so any other value than the offset means the move failed
  // and nothing is read.
  if (Seek(offset, FromStart) != static_cast<std::uint32_t>(offset)) return -1;
  return Read(buffer, count);
}

std::int32_t FileStream::Read(void* buffer, std::int32_t count) {
  if (!IsOpen() || !buffer || count < 0) return -1;
  const ssize_t read = posix::ReadFull(m_handle, buffer, static_cast<std::size_t>(count));  // less at the end of file
  if (read < 0) return -1;
  m_position += static_cast<std::uint32_t>(read);
  return static_cast<std::int32_t>(read);
}

std::uint32_t FileStream::Seek(std::int32_t offset, int origin) {
  if (!IsOpen()) return 0;
  const int whence = origin == FromCurrent ? SEEK_CUR : origin == FromEnd ? SEEK_END : SEEK_SET;
  const off_t position = ::lseek(m_handle, offset, whence);
  if (position < 0 || position > std::numeric_limits<std::uint32_t>::max()) return 0;
  m_position = static_cast<std::uint32_t>(position);
  return m_position;
}

bool FileStream::WriteString(const BString& text) {
  static_assert(std::endian::native == std::endian::little, "16-bit units are written as they lie in memory");
  const std::u16string_view units = text.view();
  // The count is in units, not bytes: a text of three units becomes 03 00 00 00 and then six
  // bytes.
  if (!WriteInt32(static_cast<std::uint32_t>(units.size()))) return false;
  // Empty text is complete after its zero count; Write would refuse the null pointer that an empty
  // view may hold.
  if (units.empty()) return true;
  const auto bytes = static_cast<std::int32_t>(units.size() * sizeof(char16_t));
  return Write(units.data(), bytes) == bytes;
}

bool FileStream::WriteInt32(std::uint32_t value) {
  const auto bytes = LittleEndian(value);
  return Write(bytes.data(), static_cast<std::int32_t>(bytes.size())) == static_cast<std::int32_t>(bytes.size());
}

bool FileStream::WriteInt32(std::int32_t value) { return WriteInt32(static_cast<std::uint32_t>(value)); }

bool FileStream::WriteByte(std::uint8_t value) { return Write(&value, 1) == 1; }

std::int32_t FileStream::Write(const void* buffer, std::int32_t count) {
  if (!IsOpen() || !buffer || count < 0) return -1;
  if (!posix::WriteAll(m_handle, buffer, static_cast<std::size_t>(count))) return -1;
  m_position += static_cast<std::uint32_t>(count);
  return count;
}

void FileStream::Close() {
  if (m_handle >= 0) ::close(m_handle);
  m_handle = -1;
  m_size = 0;
  m_position = 0;
}
