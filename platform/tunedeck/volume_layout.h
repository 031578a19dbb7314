// The music player's database volume: its file, its databases and the
// properties of their records. Our player (library_volume.h) writes it; the
// shell's music library store (services/music/library) reads it and writes the
// now-playing list. Constants only.
//
// A field's property id is (index << 16) | type, and its index is the bit of
// the field's external id (FID_SONG_FILEPATH = 2 = 1 << 1 has index 1).
#pragma once

#include <array>
#include <cstdint>

#include "platform/edb/edb.h"

namespace tunedeck::volume {

inline constexpr const char16_t* kVolumePath = u"\\Application Data\\Qor\\Tunedeck_Eng\\Tunedeck_Eng.vol";

// The song tables are named by their storage (music_files.h): "device" and
// the storage cards.
inline constexpr const char16_t* kNowPlaying = u"nowplaying";
inline constexpr const char16_t* kPlaylists = u"user_playlist";
inline constexpr const char16_t* kPlaylistSongs = u"user_playlist_title";
inline constexpr const char16_t* kGroups = u"group_info";

struct Field {
  std::uint32_t externalId;
  edb::CEPROPID propId;
};

constexpr Field MakeField(edb::WORD index, edb::WORD type) {
  return Field{std::uint32_t{1} << index, edb::PropId(index, type)};
}

inline constexpr edb::WORD kNumber = edb::CEVT_I4;
inline constexpr edb::WORD kText = edb::CEVT_LPWSTR;

namespace song {
inline constexpr Field kFilePath = MakeField(1, kText);
inline constexpr Field kAlbum = MakeField(2, kText);
inline constexpr Field kTitle = MakeField(3, kText);
inline constexpr Field kArtist = MakeField(4, kText);
inline constexpr Field kGenre = MakeField(5, kText);
inline constexpr Field kComposer = MakeField(6, kText);
inline constexpr Field kType = MakeField(7, kNumber);
inline constexpr Field kStatus = MakeField(8, kNumber);
inline constexpr Field kTrackIndex = MakeField(9, kNumber);
inline constexpr Field kAlbumArt = MakeField(10, kText);
inline constexpr std::array kFields{kFilePath, kAlbum, kTitle,  kArtist,     kGenre,
                                    kComposer, kType,  kStatus, kTrackIndex, kAlbumArt};
}  // namespace song

// The shell writes a row's title into kAlbum and its album into kTitle, and
// reads them back the same way; our player keeps rows in that crosswise order.
namespace now_playing {
inline constexpr Field kIndex = MakeField(1, kNumber);
inline constexpr Field kFilePath = MakeField(2, kText);
inline constexpr Field kShuffleIndex = MakeField(3, kNumber);
inline constexpr Field kTitle = MakeField(4, kText);
inline constexpr Field kAlbum = MakeField(5, kText);
inline constexpr Field kArtist = MakeField(6, kText);
inline constexpr Field kAlbumArt = MakeField(7, kText);
inline constexpr std::array kFields{kIndex, kFilePath, kShuffleIndex, kTitle, kAlbum, kArtist, kAlbumArt};
}  // namespace now_playing

namespace playlist {
inline constexpr Field kName = MakeField(1, kText);
inline constexpr Field kType = MakeField(2, kNumber);
inline constexpr Field kUid = MakeField(3, kNumber);
inline constexpr Field kFile = MakeField(4, kText);
inline constexpr std::array kFields{kName, kType, kUid, kFile};
}  // namespace playlist

namespace playlist_song {
inline constexpr Field kPlaylistUid = MakeField(1, kNumber);
inline constexpr Field kSongIndex = MakeField(2, kNumber);
inline constexpr Field kFilePath = MakeField(3, kText);
inline constexpr Field kTitle = MakeField(4, kText);
inline constexpr std::array kFields{kPlaylistUid, kSongIndex, kFilePath, kTitle};
}  // namespace playlist_song

namespace group {
inline constexpr Field kKey = MakeField(1, kText);  // our player's own; nothing reads it
inline constexpr Field kType = MakeField(2, kNumber);
inline constexpr Field kName = MakeField(3, kText);
inline constexpr std::array kFields{kKey, kType, kName};
inline constexpr std::int32_t kAlbums = 0;
inline constexpr std::int32_t kArtists = 1;
inline constexpr std::int32_t kGenres = 2;
inline constexpr std::int32_t kComposers = 3;
}  // namespace group

}  // namespace tunedeck::volume
