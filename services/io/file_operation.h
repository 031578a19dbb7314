// FileOperation: the few file operations page scripts may do on the device
// (find, delete, move, size), on device paths mapped under the device root.
// A path that cannot be mapped (one naming "..") fails like a missing file.
//
// No state: any thread may call. Read-only is the owner-write bit.
// FileSize writes what it found to the standard output.
#pragma once

#include <cstdint>
#include <string_view>

namespace Lumvik::IO {

class FileOperation {
 public:
  // False only when the file is missing from a folder that exists: a file in
  // a missing folder, a folder, or a file that cannot be opened count as found.
  bool FindFile(std::u16string_view path) const;
  // Removes an empty folder.
  bool DelDir(std::u16string_view path) const;
  // Makes a read-only file writable first.
  bool DelFile(std::u16string_view path) const;
  // Moves `source` over `destination`, which is replaced in one step: a
  // missing source, or any failure, leaves the destination as it was.
  bool Move(std::u16string_view source, std::u16string_view destination) const;
  // The size in bytes; -1 when the file cannot be opened.
  std::int64_t FileSize(std::u16string_view path) const;
};

}  // namespace Lumvik::IO
