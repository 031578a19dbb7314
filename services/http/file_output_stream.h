// FileOutputStream: a response body written to a file of the device.
//
// The body goes to a temporary file beside the target (download_temporary.h:
// held while the stream is open), in blocks of kBlockSize bytes, each written
// whole. Close syncs the finished file to the disk, once, and puts it in place
// of the target in one rename; Discard (and destruction without Close) removes
// it, so a failed, refused or abandoned download never touches the file
// already there. Rules:
//  - Open takes a device path (platform/device), which cannot leave the
//    device root; false for an empty path, a path longer than kMaxPath
//    units (never cut short), a path outside the root, a stream already open
//    or a temporary file that cannot be made. It first sweeps the target's
//    folder of temporary files that no download holds (those of a process
//    killed while it downloaded);
//  - putting the end-of-file marker closes the stream (as Close does);
//  - after each block that reaches the file, the progress callback (when
//    set) hears the running count of bytes written;
//  - a block that cannot be written puts the stream in its failed state (the
//    request writing into it fails) and Close then reports false;
//  - setting the write position to 0 starts the body again from nothing
//    (bytes already in the temporary file go too); other positions fail;
// One thread at a time (the UI thread, where the HTTP client writes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/posix/file_descriptor.h"

#include "services/http/sink_stream.h"

namespace Lumvik::Services::HTTP {

class FileOutputStream final : public SinkStream {
 public:
  static constexpr std::size_t kBlockSize = 16384;
  static constexpr std::size_t kMaxPath = 260;
  using ProgressCallback = std::function<void(std::int64_t written)>;

  // The call that makes a finished file durable before its rename (fsync).
  // Process-wide; a test replaces it (to count the syncs) while no stream is
  // open, and null puts fsync back.
  using SyncCall = int (*)(int fd);
  static void SetSyncCall(SyncCall call);

  FileOutputStream();
  ~FileOutputStream() override;
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;

  bool Open(std::u16string_view devicePath);
  // Writes the waiting bytes, syncs the file and renames it over the target;
  // true when every byte reached it. A stream that is not open answers false.
  bool Close();
  // Drops the temporary file; the target stays as it was.
  void Discard();
  bool IsOpen() const { return m_File.Valid(); }

  // Bytes written to the file so far (the waiting block not included).
  std::int64_t Written() const { return m_Written; }
  void SetProgressCallback(ProgressCallback onProgress) { m_OnProgress = std::move(onProgress); }

  // Puts one byte when the block is full; the end-of-file marker closes the
  // stream instead (eof when that fails). Public, so a writer can end the
  // body that way.
  int_type overflow(int_type byte) override;

 private:
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;

  bool WriteBlock();
  void ResetWriteArea();
  void CloseFile();

  std::vector<char> m_Block;
  std::filesystem::path m_Target;
  std::filesystem::path m_Temporary;
  posix::FileDescriptor m_File;
  std::int64_t m_Written = 0;
  bool m_WriteFailed = false;
  ProgressCallback m_OnProgress;
};

}  // namespace Lumvik::Services::HTTP
