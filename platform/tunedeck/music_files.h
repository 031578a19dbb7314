// The music files of the device, as our player finds them: every audio file
// under "\My Documents" and "\Storage Card" of the device root, described by
// its tags (TagLib) or, without tags, by its file name ("Artist - Title.mp3",
// else the name is the title).
//
// Files under "\Storage Card" belong to that storage card; the others to the
// device's own storage "device". Pure functions over the file system; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tunedeck {

inline constexpr const char16_t* kDeviceStorage = u"device";
inline constexpr const char16_t* kStorageCardFolder = u"Storage Card";
// The folders searched for music (and playlist files).
inline constexpr const char16_t* kMusicFolders[] = {u"\\My Documents", u"\\Storage Card"};
// The song type our player gives audio files.
inline constexpr std::uint32_t kAudioSongType = 49;
// The length of a file that gives none (the player plays no sound).
inline constexpr std::uint32_t kUnknownDurationSeconds = 180;

struct SongFile {
  std::u16string storage;
  std::u16string filePath;  // the device path, "\My Music\a.mp3"
  std::u16string title;
  std::u16string artist;
  std::u16string album;
  std::u16string genre;
  std::u16string composer;
  std::u16string albumArt;  // device path of the folder's cover picture, or empty
  std::uint32_t trackIndex = 0;
  std::uint32_t durationSeconds = kUnknownDurationSeconds;
};

// Every audio file in the music folders of the device root `root`, ordered by device path.
std::vector<SongFile> FindSongFiles(const std::filesystem::path& root);

// The files under the music folders of the device root that `wanted` accepts.
std::vector<std::filesystem::path> FilesInMusicFolders(const std::filesystem::path& root,
                                                       bool (*wanted)(const std::filesystem::path&));

// One file as FindSongFiles describes it (`devicePath` is its device path).
SongFile DescribeSongFile(const std::filesystem::path& file, const std::u16string& devicePath);

// The storage cards that hold music, each followed by ';' (the value
// "available_storage_card").
std::u16string StorageCardList(const std::vector<SongFile>& songs);

}  // namespace tunedeck
