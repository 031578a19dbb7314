/*
 * Keeps the music settings in memory, backed by a table that pairs each slot with its registry
 * name and fallback. Both a get and a set first run the one-time load, which puts the fallback
 * into each slot and then overlays what the registry holds. A set stores the text in its slot
 * before writing the registry, so later gets are answered from memory.
 */
#include "services/music/service/music_config.h"

#include <string>

#include "platform/registry/registry.h"

namespace Lumvik::Services::Tunedeck {

namespace {

struct Slot {
  const char16_t* name;
  const char16_t* fallback;
};

// The row number is the MusicSettingIndex, so the rows must stay in the order of the enum.
constexpr std::array<Slot, CONFIG_STRING_SETTINGS_MAX> kSlots{{
    {u"group", u""},
    {u"nowplaying_order", u""},
    {u"nowplaying_group", u""},
    {u"nowplaying_artist", u""},
    {u"nowplaying_album", u""},
    {u"nowplaying_genre", u""},
    {u"nowplaying_composer", u""},
    {u"nowplaying_playlist", u""},
    {u"current_artist", u""},
    {u"current_album", u""},
    {u"current_genre", u""},
    {u"current_composer", u""},
    {u"current_playlist", u""},
    {u"current_playlist_name", u""},
    {u"wheel_skip_value", u"10"},
    {u"current_playindex", u""},
    {u"current_scrollvalue", u""},
    {u"assign_playmedia_path", u""},
}};

bool IsSlot(std::int32_t index) { return index >= 0 && index < CONFIG_STRING_SETTINGS_MAX; }

}  // namespace

MusicConfig& MusicConfig::Shared() {
  static MusicConfig config;
  return config;
}

void MusicConfig::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  CreateKey();
  for (std::size_t slot = 0; slot < kSlots.size(); ++slot) {
    // The fallback goes in first because Read leaves the slot alone on failure; a missing
    // "wheel_skip_value" thus reads "10".
    values_[slot] = BString(kSlots[slot].fallback);
    Read(slot);
  }
}

// The settings key exists once the settings have loaded.
void MusicConfig::CreateKey() {
  winreg::HKEY key = nullptr;
  if (winreg::RegCreateKeyEx(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) ==
      winreg::ERROR_SUCCESS) {
    winreg::RegCloseKey(key);
  }
}

// A missing value, or one too long for the slot, leaves the slot as it is.
void MusicConfig::Read(std::size_t slot) {
  char16_t text[kMusicSettingCapacity] = {};
  if (wintypes::Succeeded(winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, kSlots[slot].name,
                                                    text, kMusicSettingCapacity))) {
    values_[slot] = BString(text);
  }
}

BString MusicConfig::GetSetting(std::int32_t index) {
  if (!IsSlot(index)) return BString();
  LoadOnce();
  const auto slot = static_cast<std::size_t>(index);
  // If this read fails, the slot still answers with the text it last held.
  if (index == CONFIG_ASSIGN_PLAYMEDIA_PATH) Read(slot);
  return values_[slot];
}

void MusicConfig::SetSetting(std::int32_t index, const BString& text) {
  if (!IsSlot(index)) return;
  LoadOnce();
  // 259 units is the longest text that passes, which leaves Read's buffer room for the terminator.
  if (text.view().size() >= kMusicSettingCapacity) return;
  const auto slot = static_cast<std::size_t>(index);
  values_[slot] = text;
  // A view promises no terminator, so the copy supplies the one that c_str() needs.
  const std::u16string value(text.view());
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, kSlots[slot].name, value.c_str());
}

}  // namespace Lumvik::Services::Tunedeck
