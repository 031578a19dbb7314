// MusicConfig: the eighteen text settings of the music pages, REG_SZ values
// under HKLM "Software\Qor\Lumvik\Music". They are read once, at the first
// use; "assign_playmedia_path" is read again on every get, as other programs
// write it. A text of 260 characters or more is neither read nor written, and
// an index outside the slots reads the empty text and writes nothing.
// UI thread.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/string/bstring.h"

namespace Lumvik::Services::Tunedeck {

enum MusicSettingIndex : std::int32_t {
  CONFIG_GROUP = 0,
  CONFIG_NOWPLAYING_ORDER = 1,
  CONFIG_NOWPLAYING_GROUP = 2,
  CONFIG_NOWPLAYING_ARTIST = 3,
  CONFIG_NOWPLAYING_ALBUM = 4,
  CONFIG_NOWPLAYING_GENRE = 5,
  CONFIG_NOWPLAYING_COMPOSER = 6,
  CONFIG_NOWPLAYING_PLAYLIST = 7,
  CONFIG_CURRENT_ARTIST = 8,
  CONFIG_CURRENT_ALBUM = 9,
  CONFIG_CURRENT_GENRE = 10,
  CONFIG_CURRENT_COMPOSER = 11,
  CONFIG_CURRENT_PLAYLIST = 12,
  CONFIG_CURRENT_PLAYLIST_NAME = 13,
  CONFIG_WHEEL_SKIP_VALUE = 14,
  CONFIG_CURRENT_PLAYINDEX = 15,
  CONFIG_CURRENT_SCROLLVALUE = 16,
  CONFIG_ASSIGN_PLAYMEDIA_PATH = 17,
  CONFIG_STRING_SETTINGS_MAX = 18,
};

inline constexpr const char16_t* kMusicSettingsKey = u"\\Software\\Qor\\Lumvik\\Music";
// Texts this long or longer are ignored (the slots held 260 units with the terminator).
inline constexpr std::size_t kMusicSettingCapacity = 260;

class MusicConfig {
 public:
  // The settings the shell shares; each MusicConfig object reads the registry once.
  static MusicConfig& Shared();

  BString GetSetting(std::int32_t index);
  void SetSetting(std::int32_t index, const BString& text);

 private:
  void LoadOnce();
  static void CreateKey();
  void Read(std::size_t slot);

  std::array<BString, CONFIG_STRING_SETTINGS_MAX> values_;
  bool loaded_ = false;
};

}  // namespace Lumvik::Services::Tunedeck
