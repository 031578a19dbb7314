// The music pages' settings in the registry.
#include "services/music/service/music_config.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "tests/support/registry_fixture.h"

namespace {

using namespace Lumvik::Services::Tunedeck;

// Reads the registry directly instead of asking MusicConfig, so a check sees what was really
// written and not a copy held in memory. The buffer starts zeroed, and its 600 characters leave
// room for the 259 and 260 character texts used below.
std::u16string Stored(const char16_t* name) {
  char16_t text[600] = {};
  winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, name, text, 600);
  return text;
}

// A failed ASSERT leaves only this helper; the calling test runs on.
void Store(const char16_t* name, const std::u16string& text) {
  ASSERT_EQ(winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, name, text.c_str()), winreg::S_OK);
}

using MusicConfigTest = RegistryFixture;

TEST_F(MusicConfigTest, DefaultsStoredValuesAndRefusals) {
  Store(u"current_artist", u"Ana");
  Store(u"group", std::u16string(260, u'x'));  // too long for its slot: the default stays
  MusicConfig config;
  EXPECT_EQ(config.GetSetting(CONFIG_WHEEL_SKIP_VALUE).view(), u"10");
  EXPECT_EQ(config.GetSetting(CONFIG_CURRENT_ARTIST).view(), u"Ana");
  EXPECT_EQ(config.GetSetting(CONFIG_GROUP).view(), u"");
  // Numbers just below and just past the valid range read as empty text.
  EXPECT_EQ(config.GetSetting(-1).view(), u"");
  EXPECT_EQ(config.GetSetting(CONFIG_STRING_SETTINGS_MAX).view(), u"");

  config.SetSetting(CONFIG_WHEEL_SKIP_VALUE, BString(u"25"));
  EXPECT_EQ(Stored(u"wheel_skip_value"), u"25");
  EXPECT_EQ(config.GetSetting(CONFIG_WHEEL_SKIP_VALUE).view(), u"25");

  // 259 characters and the terminator make 260, the longest text a setting takes.
  const std::u16string longest(259, u'y');
  config.SetSetting(CONFIG_CURRENT_ALBUM, BString(longest.c_str()));
  EXPECT_EQ(Stored(u"current_album"), longest);
  config.SetSetting(CONFIG_CURRENT_ALBUM, BString(std::u16string(260, u'z').c_str()));
  EXPECT_EQ(Stored(u"current_album"), longest) << "260 characters are ignored";
  EXPECT_EQ(config.GetSetting(CONFIG_CURRENT_ALBUM).view(), longest);
  // Nothing is checked afterwards: the call only has to return without harm.
  config.SetSetting(CONFIG_STRING_SETTINGS_MAX, BString(u"nowhere"));
}

TEST_F(MusicConfigTest, LoadingCreatesTheSettingsKey) {
  MusicConfig config;
  winreg::HKEY key = nullptr;
  // Constructing MusicConfig does not touch the registry yet; the first GetSetting below creates
  // the key.
  ASSERT_NE(winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, 0, 0, &key), winreg::ERROR_SUCCESS);
  EXPECT_EQ(config.GetSetting(CONFIG_GROUP).view(), u"");
  ASSERT_EQ(winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, 0, 0, &key), winreg::ERROR_SUCCESS);
  winreg::RegCloseKey(key);
}

TEST_F(MusicConfigTest, OnlyThePlayRequestIsReadAgain) {
  MusicConfig config;
  // This read loads the settings, so it must come before the two Store calls.
  EXPECT_EQ(config.GetSetting(CONFIG_CURRENT_GENRE).view(), u"");
  Store(u"current_genre", u"Jazz");
  Store(u"assign_playmedia_path", u"\\My Documents\\a.wav");
  EXPECT_EQ(config.GetSetting(CONFIG_CURRENT_GENRE).view(), u"") << "read once";
  EXPECT_EQ(config.GetSetting(CONFIG_ASSIGN_PLAYMEDIA_PATH).view(), u"\\My Documents\\a.wav");
}

}  // namespace
