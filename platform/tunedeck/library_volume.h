// LibraryVolume: our player's side of its database volume (volume_layout.h).
//
// At start it rebuilds the song tables (one per storage) and the group names
// from the music files found; the now-playing list and the user playlists are
// kept from an earlier run, and playlist files (.m3u) under the device root
// are imported only into a new volume. Records are read and written through
// the EDB layer (platform/edb). One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/edb/edb.h"
#include "platform/tunedeck/music_files.h"

namespace tunedeck {

// A row of the now-playing list, with its title and album as they are meant
// (the volume holds them crosswise).
struct NowPlayingRow {
  std::uint32_t index = 0;
  std::u16string filePath;
  std::uint32_t shuffleIndex = 0;
  std::u16string title;
  std::u16string album;
  std::u16string artist;
  std::u16string albumArt;
};

struct Playlist {
  std::int32_t uid = 0;
  std::u16string name;
  std::int32_t type = 0;  // 1: a Windows Media playlist
  std::u16string file;
};

class LibraryVolume {
 public:
  // Mounts the volume, creating it when missing. Throws std::runtime_error
  // when it cannot be mounted.
  explicit LibraryVolume(const std::vector<SongFile>& songs);
  ~LibraryVolume();
  LibraryVolume(const LibraryVolume&) = delete;
  LibraryVolume& operator=(const LibraryVolume&) = delete;

  void WriteNowPlaying(const std::vector<NowPlayingRow>& rows);
  // In index order.
  std::vector<NowPlayingRow> ReadNowPlaying();

  std::vector<Playlist> Playlists();
  // The new playlist's uid; `file` is the playlist file it came from, if any.
  std::int32_t AddPlaylist(const std::u16string& name, const std::u16string& file = {});
  // False when there is no such playlist.
  bool DeletePlaylist(std::int32_t uid);
  bool AddToPlaylist(std::int32_t uid, const std::u16string& filePath, const std::u16string& title);

 private:
  class Database;
  void RebuildSongs(const std::vector<SongFile>& songs);
  void RebuildGroups(const std::vector<SongFile>& songs);
  void ImportPlaylistFiles(const std::vector<SongFile>& songs);
  std::int32_t SongCount(std::int32_t uid);

  edb::CEGUID guid_;
};

}  // namespace tunedeck
