/*
 * Keeps the music library in a database volume that stays mounted for the life of a LibraryVolume.
 * Construction mounts it and rebuilds the song and group databases from the given songs, while the
 * playing list and the playlists persist between runs. Playlist files are imported only into a
 * newly created volume. Each operation opens its databases through the Database class, which
 * closes them at the end of the scope. A playlist and its songs lie in two databases joined by the
 * playlist's uid.
 */
#include "platform/tunedeck/library_volume.h"

#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/device/device_path.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/volume_layout.h"

namespace tunedeck {

namespace fs = std::filesystem;
using volume::Field;

namespace {

edb::CEPROPVAL Text(const Field& field, std::u16string value) {
  edb::CEPROPVAL property;
  property.propid = field.propId;
  property.val.lpwstr = std::move(value);
  return property;
}

edb::CEPROPVAL Number(const Field& field, std::int32_t value) {
  edb::CEPROPVAL property;
  property.propid = field.propId;
  property.val.lVal = value;
  return property;
}

// The value of `field` in a record read with the fields of `fields` in order.
template <std::size_t N>
const edb::CEVALUNION& ValueOf(const std::vector<edb::CEPROPVAL>& record, const std::array<Field, N>& fields,
                               const Field& field) {
  // Relies on the record having been read with PropIds of the same table, so that position i in
  // both means the same field. A field missing from the table, or a record that is too short, ends
  // in the exception.
  for (std::size_t i = 0; i < N && i < record.size(); ++i) {
    if (fields[i].propId == field.propId) return record[i].val;
  }
  throw std::logic_error("LibraryVolume: a field outside its table");
}

template <std::size_t N>
std::vector<edb::CEPROPID> PropIds(const std::array<Field, N>& fields) {
  // The order of the table is kept, because ValueOf finds values by position.
  std::vector<edb::CEPROPID> ids;
  for (const Field& field : fields) ids.push_back(field.propId);
  return ids;
}

}  // namespace

// An open database of the volume, closed with its owner.
class LibraryVolume::Database {
 public:
  // A failed open does not throw: IsOpen is then false, Write does nothing, and the reading
  // methods return empty lists. `sort` is needed for FindEqual and for reading in a set order.
  Database(const edb::CEGUID& guid, const char16_t* name, const edb::SORTORDERSPECEX* sort = nullptr)
      : handle_(edb::CeOpenDatabaseInSession(nullptr, guid, nullptr, name, sort, edb::CEDB_AUTOINCREMENT, nullptr)) {}
  ~Database() {
    if (IsOpen()) edb::CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool IsOpen() const { return handle_ != edb::INVALID_HANDLE_VALUE; }

  void Write(std::span<const edb::CEPROPVAL> values) {
    // Record id 0 asks for a new record, so this always adds and never overwrites; a returned 0
    // means failure.
    if (IsOpen() && edb::CeWriteRecordProps(handle_, 0, values) == 0) {
      throw std::runtime_error("Tunedeck: writing the volume failed");
    }
  }

  // Every record from the position on, with `ids` in order.
  std::vector<std::vector<edb::CEPROPVAL>> ReadAll(std::span<const edb::CEPROPID> ids) {
    std::vector<std::vector<edb::CEPROPVAL>> records;
    std::vector<edb::CEPROPVAL> values;
    // The loop moves on because the database was opened with CEDB_AUTOINCREMENT, which steps to
    // the next record after each read. It ends at the first read that returns 0.
    while (IsOpen() && edb::CeReadRecordProps(handle_, edb::CEDB_ALLOWREALLOC, ids, values) != 0) {
      records.push_back(values);
    }
    return records;
  }

  // The oids of the records whose first sort properties equal `values`.
  std::vector<edb::CEOID> FindEqual(std::span<const edb::CEPROPVAL> values) {
    std::vector<edb::CEOID> found;
    if (!IsOpen()) return found;
    for (edb::CEOID oid = edb::CeSeekDatabaseEx(handle_, edb::CEDB_SEEK_VALUEFIRSTEQUAL, 0, values); oid != 0;
         oid = edb::CeSeekDatabaseEx(handle_, edb::CEDB_SEEK_VALUENEXTEQUAL, 0, values)) {
      found.push_back(oid);
    }
    return found;
  }

  void Delete(edb::CEOID oid) { edb::CeDeleteRecord(handle_, oid); }

 private:
  edb::HANDLE handle_;
};

namespace {

// The flag marks the name as the only member of `info` that is filled in.
void CreateDatabase(const edb::CEGUID& guid, const char16_t* name) {
  edb::CEDBASEINFOEX info;
  info.dwFlags = edb::CEDB_VALIDNAME;
  info.szDbaseName = name;
  edb::CeCreateDatabaseWithProps(guid, info);  // an existing one is kept
}

// Removes the database and creates it empty.
void Recreate(const edb::CEGUID& guid, const char16_t* name) {
  // The database is opened only to learn its oid, which the delete call needs. The handle is
  // closed first, since an open database cannot be deleted. If there was none, only the creation
  // remains.
  edb::CEOID oid = 0;
  const edb::HANDLE handle = edb::CeOpenDatabaseInSession(nullptr, guid, &oid, name, nullptr, 0, nullptr);
  if (handle != edb::INVALID_HANDLE_VALUE) {
    edb::CloseHandle(handle);
    edb::CeDeleteDatabaseEx(guid, oid);
  }
  CreateDatabase(guid, name);
}

// Like Recreate without the creation; a database that does not exist is not an error.
void Drop(const edb::CEGUID& guid, const char16_t* name) {
  edb::CEOID oid = 0;
  const edb::HANDLE handle = edb::CeOpenDatabaseInSession(nullptr, guid, &oid, name, nullptr, 0, nullptr);
  if (handle == edb::INVALID_HANDLE_VALUE) return;
  edb::CloseHandle(handle);
  edb::CeDeleteDatabaseEx(guid, oid);
}

const edb::SORTORDERSPECEX& NowPlayingOrder() {
  // Static, because Database takes the order by address; it is built once and shared by later
  // opens.
  static const edb::SORTORDERSPECEX order = edb::MakeSortOrder({{volume::now_playing::kIndex.propId, 0}});
  return order;
}

const edb::SORTORDERSPECEX& PlaylistSongOrder() {
  // The uid comes first, so a seek by uid alone finds all songs of a playlist, and the index then
  // orders them within it.
  static const edb::SORTORDERSPECEX order = edb::MakeSortOrder(
      {{volume::playlist_song::kPlaylistUid.propId, 0}, {volume::playlist_song::kSongIndex.propId, 0}});
  return order;
}

const edb::SORTORDERSPECEX& PlaylistUidOrder() {
  static const edb::SORTORDERSPECEX order = edb::MakeSortOrder({{volume::playlist::kUid.propId, 0}});
  return order;
}

}  // namespace

LibraryVolume::LibraryVolume(const std::vector<SongFile>& songs) {
  bool created = false;
  // Opening and creating are tried separately to learn whether the volume is new, which decides on
  // the import below.
  if (!edb::CeMountDBVolEx(&guid_, volume::kVolumePath, nullptr, edb::OPEN_EXISTING)) {
    if (!edb::CeMountDBVolEx(&guid_, volume::kVolumePath, nullptr, edb::CREATE_NEW)) {
      throw std::runtime_error("Tunedeck: the library volume cannot be mounted");
    }
    created = true;
  }
  // These three keep their contents if they exist. They must be there before the import, which
  // adds to the playlist databases.
  for (const char16_t* name : {volume::kNowPlaying, volume::kPlaylists, volume::kPlaylistSongs}) {
    CreateDatabase(guid_, name);
  }
  RebuildSongs(songs);
  RebuildGroups(songs);
  // Importing on every start would add each playlist file again under a new uid and bring back
  // deleted playlists.
  if (created) ImportPlaylistFiles(songs);
}

LibraryVolume::~LibraryVolume() { edb::CeUnmountDBVol(guid_); }

void LibraryVolume::RebuildSongs(const std::vector<SongFile>& songs) {
  // The device's storage is entered in advance, so its database is recreated even without songs
  // and loses the rows of files that are gone.
  std::map<std::u16string, std::vector<const SongFile*>> byStorage{{kDeviceStorage, {}}};
  for (const SongFile& song : songs) byStorage[song.storage].push_back(&song);
  // A storage card without songs has no entry in the map, so the loop below would leave its old
  // database standing.
  if (!byStorage.contains(kStorageCardFolder)) Drop(guid_, kStorageCardFolder);
  namespace s = volume::song;
  for (const auto& [storage, storageSongs] : byStorage) {
    Recreate(guid_, storage.c_str());
    Database table(guid_, storage.c_str());
    for (const SongFile* song : storageSongs) {
      const edb::CEPROPVAL record[] = {
          Text(s::kFilePath, song->filePath),
          Text(s::kAlbum, song->album),
          Text(s::kTitle, song->title),
          Text(s::kArtist, song->artist),
          Text(s::kGenre, song->genre),
          Text(s::kComposer, song->composer),
          Number(s::kType, kAudioSongType),
          Number(s::kStatus, 0),
          Number(s::kTrackIndex, static_cast<std::int32_t>(song->trackIndex)),
          Text(s::kAlbumArt, song->albumArt),
      };
      table.Write(record);
    }
  }
}

void LibraryVolume::RebuildGroups(const std::vector<SongFile>& songs) {
  namespace g = volume::group;
  // The set drops repeats within a type but keeps types apart: ten songs of the album "Blue" give
  // one row, and an artist "Blue" gives a second.
  std::set<std::pair<std::int32_t, std::u16string>> groups;
  for (const SongFile& song : songs) {
    for (const auto& [type, name] : {std::pair{g::kAlbums, &song.album}, std::pair{g::kArtists, &song.artist},
                                     std::pair{g::kGenres, &song.genre}, std::pair{g::kComposers, &song.composer}}) {
      if (!name->empty()) groups.emplace(type, *name);
    }
  }
  Recreate(guid_, volume::kGroups);
  Database table(guid_, volume::kGroups);
  for (const auto& [type, name] : groups) {
    // The key is the lower-case form for lookups without regard to case, while kName keeps the
    // spelling of the tag.
    const edb::CEPROPVAL record[] = {Text(g::kKey, text::ToLower(name)), Number(g::kType, type), Text(g::kName, name)};
    table.Write(record);
  }
}

// Each line of an .m3u file that is not a comment names a song, relative to
// the playlist's folder or as a device path.
void LibraryVolume::ImportPlaylistFiles(const std::vector<SongFile>& songs) {
  const auto isPlaylist = [](const fs::path& file) {
    return text::EqualIgnoringCase(file.extension().u16string(), u".m3u");
  };
  for (const fs::path& file : FilesInMusicFolders(device::Root(), isPlaylist)) {
    const auto playlistPath = device::ToDevicePath(file);
    if (!playlistPath) continue;
    const std::int32_t uid = AddPlaylist(file.stem().u16string(), *playlistPath);
    std::ifstream lines(file);
    // The folder is taken without its last backslash: for "\Music\Rock.m3u" it is "\Music", and
    // the line "a.mp3" becomes "\Music\a.mp3".
    const std::u16string folder = playlistPath->substr(0, playlistPath->rfind(u'\\'));
    for (std::string line; std::getline(lines, line);) {
      // getline strips only the line feed, so files with CR LF ends would otherwise leave a
      // carriage return in the path.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.front() == '#') continue;
      std::u16string song = text::Utf8ToUtf16(line);
      if (song.front() != u'\\') song = folder + u"\\" + song;
      // The file name serves as title unless the path belongs to a known song. An unknown song is
      // added all the same, so "\Music\a.mp3" may appear as "a.mp3".
      std::u16string title = song.substr(song.rfind(u'\\') + 1);
      for (const SongFile& known : songs) {
        if (text::EqualIgnoringCase(known.filePath, song)) title = known.title;
      }
      AddToPlaylist(uid, song, title);
    }
  }
}

// Replaces the stored list as a whole; without rows an empty database remains. Title and album
// change places in the record, and ReadNowPlaying changes them back, so the two methods must be
// altered together.
void LibraryVolume::WriteNowPlaying(const std::vector<NowPlayingRow>& rows) {
  namespace n = volume::now_playing;
  Recreate(guid_, volume::kNowPlaying);
  Database table(guid_, volume::kNowPlaying);
  for (const NowPlayingRow& row : rows) {
    const edb::CEPROPVAL record[] = {
        Number(n::kIndex, static_cast<std::int32_t>(row.index)),
        Text(n::kFilePath, row.filePath),
        Number(n::kShuffleIndex, static_cast<std::int32_t>(row.shuffleIndex)),
        Text(n::kTitle, row.album),  // crosswise
        Text(n::kAlbum, row.title),
        Text(n::kArtist, row.artist),
        Text(n::kAlbumArt, row.albumArt),
    };
    table.Write(record);
  }
}

std::vector<NowPlayingRow> LibraryVolume::ReadNowPlaying() {
  namespace n = volume::now_playing;
  // The sort order returns the rows by kIndex, whatever order they were written in.
  Database table(guid_, volume::kNowPlaying, &NowPlayingOrder());
  std::vector<NowPlayingRow> rows;
  for (const auto& record : table.ReadAll(PropIds(n::kFields))) {
    NowPlayingRow row;
    // The cast undoes the one in WriteNowPlaying, so an index of 0xFFFFFFFF, stored as -1, comes
    // back unchanged.
    row.index = static_cast<std::uint32_t>(ValueOf(record, n::kFields, n::kIndex).lVal);
    row.filePath = ValueOf(record, n::kFields, n::kFilePath).lpwstr;
    row.shuffleIndex = static_cast<std::uint32_t>(ValueOf(record, n::kFields, n::kShuffleIndex).lVal);
    row.title = ValueOf(record, n::kFields, n::kAlbum).lpwstr;  // crosswise
    row.album = ValueOf(record, n::kFields, n::kTitle).lpwstr;
    row.artist = ValueOf(record, n::kFields, n::kArtist).lpwstr;
    row.albumArt = ValueOf(record, n::kFields, n::kAlbumArt).lpwstr;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Playlist> LibraryVolume::Playlists() {
  namespace p = volume::playlist;
  Database table(guid_, volume::kPlaylists, &PlaylistUidOrder());
  std::vector<Playlist> playlists;
  for (const auto& record : table.ReadAll(PropIds(p::kFields))) {
    playlists.push_back(
        Playlist{ValueOf(record, p::kFields, p::kUid).lVal, ValueOf(record, p::kFields, p::kName).lpwstr,
                 ValueOf(record, p::kFields, p::kType).lVal, ValueOf(record, p::kFields, p::kFile).lpwstr});
  }
  return playlists;
}

std::int32_t LibraryVolume::AddPlaylist(const std::u16string& name, const std::u16string& file) {
  std::int32_t uid = 1;
  // One more than the highest uid in use, or 1 for the first playlist: uids 1 and 4 give 5.
  // Deleting the highest frees its number for reuse, which is why DeletePlaylist must remove the
  // songs as well.
  for (const Playlist& playlist : Playlists()) uid = std::max(uid, playlist.uid + 1);
  namespace p = volume::playlist;
  Database table(guid_, volume::kPlaylists);
  const edb::CEPROPVAL record[] = {Text(p::kName, name), Number(p::kType, 0), Number(p::kUid, uid),
                                   Text(p::kFile, file)};
  table.Write(record);
  return uid;
}

bool LibraryVolume::DeletePlaylist(std::int32_t uid) {
  bool found = false;
  {
    Database playlists(guid_, volume::kPlaylists, &PlaylistUidOrder());
    const edb::CEPROPVAL key[] = {Number(volume::playlist::kUid, uid)};
    for (const edb::CEOID oid : playlists.FindEqual(key)) {
      playlists.Delete(oid);
      found = true;
    }
  }
  Database songs(guid_, volume::kPlaylistSongs, &PlaylistSongOrder());
  const edb::CEPROPVAL key[] = {Number(volume::playlist_song::kPlaylistUid, uid)};
  // Runs even when no playlist had this uid, which clears stray song rows; the result tells only
  // whether a playlist was removed.
  for (const edb::CEOID oid : songs.FindEqual(key)) songs.Delete(oid);
  return found;
}

std::int32_t LibraryVolume::SongCount(std::int32_t uid) {
  Database songs(guid_, volume::kPlaylistSongs, &PlaylistSongOrder());
  const edb::CEPROPVAL key[] = {Number(volume::playlist_song::kPlaylistUid, uid)};
  // An unknown uid gives 0, the same as an empty playlist.
  return static_cast<std::int32_t>(songs.FindEqual(key).size());
}

// Refuses an unknown uid, so no song row is written without its playlist. The same file may be
// added repeatedly and gets a row each time.
bool LibraryVolume::AddToPlaylist(std::int32_t uid, const std::u16string& filePath, const std::u16string& title) {
  bool exists = false;
  for (const Playlist& playlist : Playlists()) exists = exists || playlist.uid == uid;
  if (!exists) return false;
  namespace ps = volume::playlist_song;
  // Indexes start at 0, so the count is the next one to use: three songs hold 0 to 2, and the new
  // one gets 3.
  const std::int32_t index = SongCount(uid);
  Database songs(guid_, volume::kPlaylistSongs);
  const edb::CEPROPVAL record[] = {Number(ps::kPlaylistUid, uid), Number(ps::kSongIndex, index),
                                   Text(ps::kFilePath, filePath), Text(ps::kTitle, title)};
  songs.Write(record);
  return true;
}

}  // namespace tunedeck
