// A fresh device registry and a main Dispatcher run by the test thread (the
// UI thread), the test faces of the platform stand-ins, and direct registry
// reads and writes that bypass the code under test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bluetooth/test_control.h"
#include "platform/registry/registry.h"
#include "platform/ril/test_control.h"
#include "platform/sound/test_control.h"
#include "platform/telephony/test_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

class StatusFixture : public RegistryFixture {
 protected:
  static void SetDword(winreg::HKEY root, const char16_t* subkey, const char16_t* name, std::uint32_t value) {
    ASSERT_EQ(winreg::RegistrySetDWORD(root, subkey, name, value), winreg::S_OK);
  }
  static void SetString(winreg::HKEY root, const char16_t* subkey, const char16_t* name, const char16_t* text) {
    ASSERT_EQ(winreg::RegistrySetString(root, subkey, name, text), winreg::S_OK);
  }
  static void SetBinary(winreg::HKEY root, const char16_t* subkey, const char16_t* name,
                        const std::vector<std::uint8_t>& bytes) {
    winreg::HKEY key = nullptr;
    ASSERT_EQ(winreg::RegCreateKeyEx(root, subkey, 0, nullptr, 0, 0, nullptr, &key, nullptr), winreg::ERROR_SUCCESS);
    EXPECT_EQ(
        winreg::RegSetValueEx(key, name, 0, winreg::REG_BINARY, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
        winreg::ERROR_SUCCESS);
    winreg::RegCloseKey(key);
  }
  // The DWORD, or `missing` when it cannot be read.
  static std::uint32_t GetDword(winreg::HKEY root, const char16_t* subkey, const char16_t* name,
                                std::uint32_t missing = 0xDEADBEEF) {
    std::uint32_t value = missing;
    if (winreg::RegistryGetDWORD(root, subkey, name, &value) != winreg::S_OK) return missing;
    return value;
  }
  // The text, or "<missing>".
  static std::u16string GetString(winreg::HKEY root, const char16_t* subkey, const char16_t* name) {
    char16_t text[512] = {};
    if (winreg::RegistryGetString(root, subkey, name, text, 512) != winreg::S_OK) return u"<missing>";
    return text;
  }

  // Runs posted calls as the UI thread until `done` holds (up to five seconds).
  bool DispatchUntil(const std::function<bool()>& done) { return ui_.RunUntil(done); }
  // Waits (up to five seconds) for work done on other threads, dispatching nothing.
  static bool WaitUntil(const std::function<bool()>& done) { return MainDispatcher::WaitUntil(done); }

  MainDispatcher ui_;
  sound::testing::TestControl sound_;
  telephony::testing::TestControl telephony_;
  ril::testing::TestControl ril_;
  bluetooth::testing::TestControl bluetooth_;
};

inline const winreg::HKEY kUser = winreg::HKEY_CURRENT_USER;
inline const winreg::HKEY kMachine = winreg::HKEY_LOCAL_MACHINE;
