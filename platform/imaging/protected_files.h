// The platform's functions for files protected by digital rights
// management: asking whether a file is protected, verifying the rights to
// it, opening, reading and closing it, and committing the rights used.
//
// Linux has no such protection: the installed functions know no protected
// file (IsProtected says no, everything else fails). Tests install a double
// (see test_control.h). Rights and flags are passed through as the
// caller gives them. Install while no other thread uses the functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/imaging/result.h"

namespace imaging::drm {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

// Arguments of Open, with their usual values.
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kFileShareRead = 0x00000001;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileAttributeNormal = 0x00000080;

class ProtectedFiles {
 public:
  virtual ~ProtectedFiles() = default;
  virtual HRESULT IsProtected(const std::filesystem::path& path, bool* isProtected) = 0;
  // May show a dialog owned by `ownerWindow`.
  virtual HRESULT VerifyRights(const std::filesystem::path& path, std::uint32_t ownerWindow, std::uint32_t rights,
                               std::uint32_t flags) = 0;
  virtual FileHandle Open(const std::filesystem::path& path, std::uint32_t access, std::uint32_t share,
                          std::uint32_t creation, std::uint32_t attributes) = 0;
  virtual bool GetSize(FileHandle file, std::uint64_t* size) = 0;
  virtual bool Read(FileHandle file, void* buffer, std::size_t size, std::size_t* read) = 0;
  virtual HRESULT CommitRights(FileHandle file, std::uint32_t rights, std::uint32_t flags) = 0;
  virtual bool Close(FileHandle file) = 0;
};

ProtectedFiles& Current();

// Test face: puts `files` in place of the installed functions; null puts the default back.
void Install(ProtectedFiles* files);

}  // namespace imaging::drm
