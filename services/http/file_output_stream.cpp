/*
 * Bytes put into the stream gather in m_Block, which is the put area; when it is full, overflow
 * has WriteBlock append it to the temporary file and empty the area for the next bytes. Open sets
 * this up, and Close or Discard takes it down through CloseFile. A valid m_File is what marks the
 * stream as open. Once m_WriteFailed is set, overflow refuses bytes until the body restarts at 0
 * or the stream is opened anew.
 */
#include "services/http/file_output_stream.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/device/device_path.h"
#include "services/http/download_temporary.h"

namespace Lumvik::Services::HTTP {

namespace {

std::atomic<FileOutputStream::SyncCall> syncCall{&::fsync};

}  // namespace

void FileOutputStream::SetSyncCall(SyncCall call) { syncCall = call ? call : &::fsync; }

// With no put area, a byte written before Open goes straight to overflow, which answers eof.
FileOutputStream::FileOutputStream() { setp(nullptr, nullptr); }

FileOutputStream::~FileOutputStream() { Discard(); }

bool FileOutputStream::Open(std::u16string_view devicePath) {
  if (IsOpen() || devicePath.empty() || devicePath.size() > kMaxPath) return false;
  const std::optional<std::filesystem::path> target = device::MapPath(devicePath);
  if (!target || !target->has_filename()) return false;
  SweepUnheldTemporaries(target->parent_path());
  // Beside the target, so the rename stays on one file system.
  std::optional<HeldTemporary> temporary = MakeHeldTemporary(*target);
  if (!temporary) return false;
  m_File = std::move(temporary->file);
  m_Target = *target;
  m_Temporary = std::move(temporary->path);
  m_Written = 0;
  m_WriteFailed = false;
  m_Block.assign(kBlockSize, 0);
  ResetWriteArea();
  // A reused stream may still carry the error bits of an earlier body, and std::ostream refuses to
  // write while they are set.
  clear();
  return true;
}

bool FileOutputStream::Close() {
  if (!IsOpen()) return false;
  // The file stays open, and so held, until it has its target's name: no
  // sweep may take it in between. Once synced, its bytes are on the disk
  // whatever closing it answers.
  const bool written = WriteBlock() && !m_WriteFailed && syncCall.load()(m_File.Get()) == 0;
  const bool renamed = written && std::rename(m_Temporary.c_str(), m_Target.c_str()) == 0;
  // A rename that worked has already taken the temporary name away, so only the other outcomes
  // have a file to remove.
  if (!renamed) ::unlink(m_Temporary.c_str());
  m_File.Close();
  CloseFile();
  return renamed;
}

void FileOutputStream::Discard() {
  if (!IsOpen()) return;
  ::unlink(m_Temporary.c_str());
  m_File.Close();
  CloseFile();
}

// Leaves m_Written alone, so Written() still answers for the finished body until the next Open.
void FileOutputStream::CloseFile() {
  m_Block.clear();
  m_Block.shrink_to_fit();
  setp(nullptr, nullptr);
  m_Temporary.clear();
  m_Target.clear();
}

void FileOutputStream::ResetWriteArea() { setp(m_Block.data(), m_Block.data() + m_Block.size()); }

// A body of 40000 bytes goes out as 16384, 16384 and, at Close, 7232 bytes, and the callback hears
// 16384, 32768 and 40000.
bool FileOutputStream::WriteBlock() {
  const std::size_t waiting = static_cast<std::size_t>(pptr() - pbase());
  if (waiting == 0) return true;
  if (!posix::WriteAll(m_File.Get(), pbase(), waiting)) {
    // The block stays in the put area and Close tries it again; the flag makes Close report false
    // even if that second try succeeds.
    m_WriteFailed = true;
    return false;
  }
  m_Written += static_cast<std::int64_t>(waiting);
  std::fill(m_Block.begin(), m_Block.end(), 0);
  ResetWriteArea();
  if (m_OnProgress) m_OnProgress(m_Written);
  return true;
}

FileOutputStream::int_type FileOutputStream::overflow(int_type byte) {
  if (!IsOpen() || m_WriteFailed) return traits_type::eof();
  // The answer must differ from eof on success, hence not_eof; on failure `byte` is itself eof.
  if (traits_type::eq_int_type(byte, traits_type::eof())) return Close() ? traits_type::not_eof(byte) : byte;
  if (!WriteBlock()) return traits_type::eof();
  *pptr() = traits_type::to_char_type(byte);
  pbump(1);
  return byte;
}

// A flush asks for nothing more: blocks are written whole, the rest at Close.
int FileOutputStream::sync() { return IsOpen() && !m_WriteFailed ? 0 : -1; }

FileOutputStream::pos_type FileOutputStream::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                     std::ios_base::openmode which) {
  const pos_type failed(off_type(-1));
  if (!IsOpen() || offset != 0 || direction == std::ios_base::end || !(which & std::ios_base::out)) return failed;
  // Counts the waiting bytes too: 16384 written and 100 waiting give 16484.
  if (direction == std::ios_base::cur) return pos_type(m_Written + (pptr() - pbase()));
  // ftruncate does not move the file offset; without the lseek the next block would land past the
  // new end, behind a gap of zeros.
  if (::ftruncate(m_File.Get(), 0) != 0 || ::lseek(m_File.Get(), 0, SEEK_SET) != 0) {
    m_WriteFailed = true;
    return failed;
  }
  m_Written = 0;
  m_WriteFailed = false;
  std::fill(m_Block.begin(), m_Block.end(), 0);
  ResetWriteArea();
  return pos_type(0);
}

}  // namespace Lumvik::Services::HTTP
