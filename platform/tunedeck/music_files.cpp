/*
 * Walks the music folders under the device root, turns each audio file into a SongFile, and lists
 * the storage cards those songs lie on. FindSongFiles drives the work: FilesInMusicFolders
 * collects the paths, the device layer maps each to a device path, and DescribeSongFile fills in
 * the details. Tags come first, and the file name fills only a title or artist they left empty.
 * Nothing is kept between calls.
 */
#include "platform/tunedeck/music_files.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/device/device_path.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace tunedeck {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::u16string_view, 8> kAudioExtensions{u".mp3",  u".wma", u".wav", u".ogg",
                                                              u".flac", u".m4a", u".aac", u".mid"};
constexpr std::array<std::u16string_view, 3> kCoverNames{u"folder.jpg", u"cover.jpg", u"albumart.jpg"};

// The extension is lowered first because the table holds lower case only, so "A.MP3" matches
// ".mp3".
bool IsAudioFile(const fs::path& file) {
  const std::u16string extension = text::ToLower(file.extension().u16string());
  return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), extension) != kAudioExtensions.end();
}

// Takes the first value of a tag that has several. A missing tag gives an empty string, which
// NameFromFileName later reads as "still to be filled".
std::u16string FromTag(const TagLib::PropertyMap& properties, const char* name) {
  const auto found = properties.find(name);
  if (found == properties.end() || found->second.isEmpty()) return {};
  return text::Utf8ToUtf16(found->second.front().to8Bit(true));
}

// Reads leading digits only, so "3/12" gives 3, and "" or "A1" gives 0. Stopping once the number
// passes 100000 keeps a long digit string from overflowing 32 bits.
std::uint32_t TrackNumber(const std::u16string& text) {
  std::uint32_t number = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') break;
    number = number * 10 + (unit - u'0');
    if (number > 100000) break;
  }
  return number;
}

// "Artist - Title" gives both; any other name is the title.
void NameFromFileName(const fs::path& file, SongFile& song) {
  const std::u16string stem = file.stem().u16string();
  // The first separator splits the name: "A - B - C" gives artist "A" and title "B - C".
  const std::size_t dash = stem.find(u" - ");
  if (dash == std::u16string::npos) {
    if (song.title.empty()) song.title = stem;
    return;
  }
  if (song.artist.empty()) song.artist = stem.substr(0, dash);
  if (song.title.empty()) song.title = stem.substr(dash + 3);
}

// Returns the first match in directory order, with the file's own spelling kept. A folder that
// cannot be opened gives an empty string, as does one without a cover.
std::u16string CoverOf(const fs::path& folder, const std::u16string& folderDevicePath) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::u16string name = entry.path().filename().u16string();
    const std::u16string lower = text::ToLower(name);
    if (std::find(kCoverNames.begin(), kCoverNames.end(), lower) != kCoverNames.end()) {
      return folderDevicePath + u"\\" + name;
    }
  }
  return {};
}

std::u16string StorageOf(const std::u16string& devicePath) {
  // The closing backslash makes the whole folder name count: "\Storage Cards\a.mp3" stays with the
  // device.
  const std::u16string prefix = std::u16string(u"\\") + kStorageCardFolder + u"\\";
  if (devicePath.size() > prefix.size() && text::EqualIgnoringCase(devicePath.substr(0, prefix.size()), prefix)) {
    return kStorageCardFolder;
  }
  return kDeviceStorage;
}

}  // namespace

SongFile DescribeSongFile(const fs::path& file, const std::u16string& devicePath) {
  SongFile song;
  song.filePath = devicePath;
  song.storage = StorageOf(devicePath);
  const TagLib::FileRef reference(file.c_str());
  if (!reference.isNull()) {
    const TagLib::PropertyMap properties = reference.file()->properties();
    song.title = FromTag(properties, "TITLE");
    song.artist = FromTag(properties, "ARTIST");
    song.album = FromTag(properties, "ALBUM");
    song.genre = FromTag(properties, "GENRE");
    song.composer = FromTag(properties, "COMPOSER");
    song.trackIndex = TrackNumber(FromTag(properties, "TRACKNUMBER"));
    // A length of zero or less leaves the default of kUnknownDurationSeconds in place.
    if (const TagLib::AudioProperties* audio = reference.audioProperties(); audio && audio->lengthInSeconds() > 0) {
      song.durationSeconds = static_cast<std::uint32_t>(audio->lengthInSeconds());
    }
  }
  // Must follow the tag reads, since it fills only fields that are still empty.
  NameFromFileName(file, song);
  const std::size_t slash = devicePath.rfind(u'\\');
  song.albumArt = CoverOf(file.parent_path(), devicePath.substr(0, slash == std::u16string::npos ? 0 : slash));
  return song;
}

std::vector<fs::path> FilesInMusicFolders(const fs::path& root, bool (*wanted)(const fs::path&)) {
  std::vector<fs::path> files;
  for (const char16_t* folder : kMusicFolders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
      // Listing the root and comparing names without case finds "my documents" even on a
      // case-sensitive file system.
      if (!text::EqualIgnoringCase(u"\\" + entry.path().filename().u16string(), folder)) continue;
      for (fs::recursive_directory_iterator file(entry.path(), fs::directory_options::skip_permission_denied, error),
           end;
           !error && file != end; file.increment(error)) {
        // A failed step of the walk ends this folder's search but keeps the files already
        // collected.
        if (file->is_regular_file(error) && wanted(file->path())) files.push_back(file->path());
      }
    }
  }
  return files;
}

std::vector<SongFile> FindSongFiles(const fs::path& root) {
  std::vector<SongFile> songs;
  for (const fs::path& file : FilesInMusicFolders(root, IsAudioFile)) {
    // Files that have no device path are left out.
    if (const auto devicePath = device::ToDevicePath(file)) songs.push_back(DescribeSongFile(file, *devicePath));
  }
  std::sort(songs.begin(), songs.end(), [](const SongFile& a, const SongFile& b) { return a.filePath < b.filePath; });
  return songs;
}

std::u16string StorageCardList(const std::vector<SongFile>& songs) {
  // The set names each card once, in sorted order: two songs on the card give "Storage Card;", and
  // device songs alone give an empty list.
  std::set<std::u16string> cards;
  for (const SongFile& song : songs) {
    if (song.storage != kDeviceStorage) cards.insert(song.storage);
  }
  std::u16string list;
  for (const std::u16string& card : cards) list += card + u";";
  return list;
}

}  // namespace tunedeck
