// A fresh device root and registry for launcher tests, with helpers that
// write source entries and files of the device.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/registry/registry_key.h"
#include "platform/text/utf.h"
#include "services/launcher/launch_item.h"
#include "tests/support/registry_fixture.h"

// A list of `count` default items, as a builder may find it.
template <class X>
Qor::Services::Launcher::LaunchItemList<X> DefaultItems(std::size_t count) {
  Qor::Services::Launcher::LaunchItemList<X> items;
  for (std::size_t n = 0; n < count; ++n) items.push_back(std::make_shared<X>());
  return items;
}

class LauncherTest : public RegistryFixture {
 protected:
  // HKLM <source>\<name> with "Path", "DispName" and "IconPath".
  static void AddEntry(const char16_t* source, const std::u16string& name, const std::u16string& path,
                       const std::u16string& displayName = u"", const std::u16string& iconPath = u"") {
    Lumvik::Services::RegistryKey key(winreg::HKEY_LOCAL_MACHINE, BString(source) + u"\\" + BString(name.c_str()));
    ASSERT_TRUE(key.SetString(u"Path", BString(path.c_str())));
    ASSERT_TRUE(key.SetString(u"DispName", BString(displayName.c_str())));
    ASSERT_TRUE(key.SetString(u"IconPath", BString(iconPath.c_str())));
  }

  static std::u16string ReadEntry(const char16_t* source, const std::u16string& name, const char16_t* value) {
    Lumvik::Services::RegistryKey key(winreg::HKEY_LOCAL_MACHINE, BString(source) + u"\\" + BString(name.c_str()));
    BString text;
    key.GetString(value, text);
    return std::u16string(text.view());
  }

  // A file under the device root ("Windows/Start Menu/x.lnk"), folders made as needed.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content = "") {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};
