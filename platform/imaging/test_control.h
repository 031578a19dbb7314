// A test double of the protected-file functions: files named to it count as
// protected and are served from disk; every call is recorded as a line of
// text ("verify owner=7 rights=2 flags=1", "open", "commit rights=2
// flags=1", "close"). Installs itself while alive. One thread at a time.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/imaging/protected_files.h"

namespace imaging::drm::testing {

class FakeProtectedFiles final : public ProtectedFiles {
 public:
  FakeProtectedFiles() { Install(this); }
  ~FakeProtectedFiles() override;
  FakeProtectedFiles(const FakeProtectedFiles&) = delete;
  FakeProtectedFiles& operator=(const FakeProtectedFiles&) = delete;

  void MarkProtected(const std::filesystem::path& path) { protected_.insert(path); }
  void SetVerifyResult(HRESULT result) { verifyResult_ = result; }
  // The next Read hands over one byte less than asked.
  void ShortenNextRead() { shortenNextRead_ = true; }
  const std::vector<std::string>& Calls() const { return calls_; }
  std::size_t OpenFiles() const { return open_.size(); }

  HRESULT IsProtected(const std::filesystem::path& path, bool* isProtected) override;
  HRESULT VerifyRights(const std::filesystem::path& path, std::uint32_t ownerWindow, std::uint32_t rights,
                       std::uint32_t flags) override;
  FileHandle Open(const std::filesystem::path& path, std::uint32_t access, std::uint32_t share, std::uint32_t creation,
                  std::uint32_t attributes) override;
  bool GetSize(FileHandle file, std::uint64_t* size) override;
  bool Read(FileHandle file, void* buffer, std::size_t size, std::size_t* read) override;
  HRESULT CommitRights(FileHandle file, std::uint32_t rights, std::uint32_t flags) override;
  bool Close(FileHandle file) override;

 private:
  std::set<std::filesystem::path> protected_;
  std::set<FileHandle> open_;
  std::vector<std::string> calls_;
  HRESULT verifyResult_ = S_OK;
  bool shortenNextRead_ = false;
};

}  // namespace imaging::drm::testing
