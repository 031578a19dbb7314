// The numbers the music pages query the store with: view ids and the field
// ids of each table (an id is one bit; a request ORs them). Views 1 to 4 are
// the whole tables (4 is TID_PLAYLISTSONGS's); the table ids are the store's.
#pragma once

#include <cstdint>

namespace Lumvik::database {

inline constexpr std::int32_t VID_NOWPLAYING = 2;  // the now-playing rows by INDEX
inline constexpr std::int32_t VID_PLAYLISTS = 3;   // the user playlists by name
inline constexpr std::int32_t VID_SONG_OF_FILEPATH = 5;
// Views 6, 8 and 9 also serve as the group kind in condition 0 of SelectTreeGroup, where they
// decide which children a top row gets.
inline constexpr std::int32_t VID_ARTISTS = 6;
inline constexpr std::int32_t VID_ALBUMS = 7;
inline constexpr std::int32_t VID_GENRES = 8;
inline constexpr std::int32_t VID_COMPOSERS = 9;
// Views 10 to 13, like view 5, need exactly one condition for a song request.
inline constexpr std::int32_t VID_SONGS_OF_ARTIST = 10;
inline constexpr std::int32_t VID_SONGS_OF_ALBUM = 11;
inline constexpr std::int32_t VID_SONGS_OF_GENRE = 12;
inline constexpr std::int32_t VID_SONGS_OF_COMPOSER = 13;
inline constexpr std::int32_t VID_SONGS_OF_TYPE = 14;
// Keep 15 to 19 together: SelectGroup tests this range to decide that one condition is required.
inline constexpr std::int32_t VID_ALBUMS_OF_ARTIST = 15;
inline constexpr std::int32_t VID_ARTISTS_OF_GENRE = 16;
inline constexpr std::int32_t VID_ARTISTS_OF_COMPOSER = 17;
inline constexpr std::int32_t VID_ALBUMS_OF_COMPOSER = 18;
inline constexpr std::int32_t VID_ALBUMS_OF_GENRE = 19;
inline constexpr std::int32_t VID_SONGS_OF_ARTIST_ALBUM = 20;
// Views 21 to 24 need two conditions, passed on as parameters 0 and 1 in the caller's order.
inline constexpr std::int32_t VID_SONGS_OF_GENRE_ARTIST = 21;
inline constexpr std::int32_t VID_SONGS_OF_GENRE_ALBUM = 22;
inline constexpr std::int32_t VID_SONGS_OF_COMPOSER_ARTIST = 23;
inline constexpr std::int32_t VID_SONGS_OF_COMPOSER_ALBUM = 24;
inline constexpr std::int32_t VID_ALBUMS_OF_GENRE_ARTIST = 25;
inline constexpr std::int32_t VID_SONGS_OF_GENRE_ARTIST_ALBUM = 26;
inline constexpr std::int32_t VID_SONGS_OF_PLAYLIST = 27;
// Takes the playlist as a number or as text such as "ID12".
inline constexpr std::int32_t VID_SONGS_INFO_OF_PLAYLIST = 28;

// Adds no bit to a request. The ids below start again at 2 for each table, so a bit has meaning
// just within its table: 8 is a song's title but a now-playing row's shuffle index.
inline constexpr std::int32_t FID_NULL = 0;
inline constexpr std::int32_t FID_SONG_FILEPATH = 2;
inline constexpr std::int32_t FID_SONG_ALBUM = 4;
inline constexpr std::int32_t FID_SONG_TITLE = 8;
inline constexpr std::int32_t FID_SONG_ARTIST = 16;
inline constexpr std::int32_t FID_SONG_GENRE = 32;
inline constexpr std::int32_t FID_SONG_COMPOSER = 64;
inline constexpr std::int32_t FID_SONG_TYPE = 128;
inline constexpr std::int32_t FID_SONG_STATUS = 256;
inline constexpr std::int32_t FID_SONG_TRACK_INDEX = 512;
inline constexpr std::int32_t FID_SONG_ALBUM_ART = 1024;
// Written with the list but not read back.
inline constexpr std::int32_t FID_NOWPLAYING_INDEX = 2;
inline constexpr std::int32_t FID_NOWPLAYING_FILEPATH = 4;
inline constexpr std::int32_t FID_NOWPLAYING_SHUFFLE_INDEX = 8;
// The now-playing rows hold the album under this id and the title under the next one;
// MusicDatabase crosses them both when writing and when reading.
inline constexpr std::int32_t FID_NOWPLAYING_TITLE = 16;
inline constexpr std::int32_t FID_NOWPLAYING_ALBUM = 32;
inline constexpr std::int32_t FID_NOWPLAYING_ARTIST = 64;
inline constexpr std::int32_t FID_NOWPLAYING_ALBUM_ART = 128;
inline constexpr std::int32_t FID_PLAYLIST_NAME = 2;
inline constexpr std::int32_t FID_PLAYLIST_TYPE = 4;
// A number in the store, shown to the pages with "ID" in front.
inline constexpr std::int32_t FID_PLAYLIST_UID = 8;
inline constexpr std::int32_t FID_PLAYLIST_PL_FILEPATH = 16;
inline constexpr std::int32_t FID_PLAYLISTSONGS_PLAYLIST_UID = 2;
inline constexpr std::int32_t FID_PLAYLISTSONGS_SONG_INDEX = 4;
inline constexpr std::int32_t FID_PLAYLISTSONGS_SONG_FILEPATH = 8;
inline constexpr std::int32_t FID_PLAYLISTSONGS_SONG_TITLE = 16;

}  // namespace Lumvik::database
