/*
 * Keeps one process-wide pointer to the functions for protected files and hands out its target
 * through Current. Until Install changes it, the pointer leads to a default object that reports
 * files as unprotected and fails the other operations.
 */
#include "platform/imaging/protected_files.h"

#include <atomic>

namespace imaging::drm {
namespace {

class NoProtectedFiles final : public ProtectedFiles {
 public:
  HRESULT IsProtected(const std::filesystem::path&, bool* isProtected) override {
    if (!isProtected) return E_POINTER;
    *isProtected = false;
    return S_OK;
  }
  HRESULT VerifyRights(const std::filesystem::path&, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return E_FAIL;
  }
  FileHandle Open(const std::filesystem::path&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return kInvalidFile;
  }
  bool GetSize(FileHandle, std::uint64_t*) override { return false; }
  bool Read(FileHandle, void*, std::size_t, std::size_t*) override { return false; }
  HRESULT CommitRights(FileHandle, std::uint32_t, std::uint32_t) override { return E_FAIL; }
  bool Close(FileHandle) override { return false; }
};

NoProtectedFiles noProtectedFiles;
std::atomic<ProtectedFiles*> installed{&noProtectedFiles};

}  // namespace

ProtectedFiles& Current() { return *installed.load(); }

// Null maps to the default object, so Current can dereference without a check. Ownership is not
// taken: the caller keeps `files` alive until it is replaced.
void Install(ProtectedFiles* files) { installed = files ? files : &noProtectedFiles; }

}  // namespace imaging::drm
