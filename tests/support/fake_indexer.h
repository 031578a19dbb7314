// The outside media indexer as tests play it: writes the camera album's media
// list (UTF-16LE) under "CAMERA_ALBUM_MUTEX", then bumps the registry value
// the album watches. Needs the test's device root and runtime folder set.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/device/device_path.h"
#include "platform/registry/registry.h"
#include "platform/windows/named_mutex.h"

class FakeIndexer {
 public:
  FakeIndexer() : mutex_(win::CreateSharedMutex(u"CAMERA_ALBUM_MUTEX")) {}
  ~FakeIndexer() {
    if (holding_) win::ReleaseMutex(mutex_);
    if (mutex_) win::CloseHandle(mutex_);
  }
  FakeIndexer(const FakeIndexer&) = delete;
  FakeIndexer& operator=(const FakeIndexer&) = delete;

  // The list file's bytes: a byte-order mark, then `text` as UTF-16LE.
  static std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  }

  static std::filesystem::path ListFile() {
    return device::Root() / "Application Data" / "Qor" / "Qor ALBUM" / "PT_MediaList.db";
  }

  // Writes the list under the mutex (without bumping).
  void WriteList(std::u16string_view text) {
    ASSERT_NE(mutex_, nullptr);
    const bool hadIt = holding_;
    if (!hadIt) Hold();
    std::filesystem::create_directories(ListFile().parent_path());
    std::ofstream(ListFile(), std::ios::binary | std::ios::trunc) << Utf16File(text);
    if (!hadIt) Release();
  }
  // Writes the list, then signals the change through `value` ("tickcount" or "pt_update").
  void Publish(std::u16string_view text, const char16_t* value = u"tickcount") {
    WriteList(text);
    Bump(value);
  }
  void Bump(const char16_t* value = u"tickcount") {
    ASSERT_TRUE(wintypes::Succeeded(
        winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"\\Software\\Qor\\QorAlbum", value, ++bumps_)));
  }

  // Keeps the mutex, as a writer that takes long would.
  void Hold() { holding_ = win::WaitForMutex(mutex_, 5000) == win::WAIT_OBJECT_0; }
  void Release() {
    if (holding_) win::ReleaseMutex(mutex_);
    holding_ = false;
  }

 private:
  void* mutex_;
  bool holding_ = false;
  std::uint32_t bumps_ = 0;
};
