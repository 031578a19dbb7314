// QorCameraAlbum: the camera album of a home-screen page. It reads the media
// list the outside indexer writes (kMediaListPath), reloads it whenever the album program or the indexer
// bumps its registry value, answers questions about the entries, starts the
// album or indexer program and makes thumbnails into one engine image.
//
// The list file is read under the shared mutex "CAMERA_ALBUM_MUTEX" that the
// writer holds while it writes; a reload that cannot take it within
// kMediaListWait, or finds no file, keeps the old list. OnDBUpdate(1) fires
// after every reload, also a failed one.
//
// Threads: everything runs on the UI thread with the main Dispatcher
// registered; the registry watches run on the notifier thread and only post
// the reload to the UI thread. The destructor ends the watches and the posts
// still pending. The image answered by the thumbnail calls belongs to the
// album and is refilled by each call; the album shares it (ShareImage), so a
// holder of a share keeps it after the album is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "molvo_base/image.h"
#include "platform/registry/registry.h"
#include "services/camera_album/album_thumbnail.h"
#include "services/camera_album/media_list.h"

namespace Lumvik::Services::CameraAlbum {

inline constexpr char16_t kMediaListPath[] = u"\\Application Data\\Qor\\Qor ALBUM\\PT_MediaList.db";
inline constexpr char16_t kMediaListMutex[] = u"CAMERA_ALBUM_MUTEX";
inline constexpr char16_t kAlbumKey[] = u"\\Software\\Qor\\QorAlbum";
inline constexpr std::chrono::milliseconds kMediaListWait{5000};
inline constexpr std::uint32_t kClosePictroveMessage = 0x0400 + 102;

// The media list file read under the writer's mutex. UI thread.
class MediaListFile {
 public:
  MediaListFile();
  ~MediaListFile();
  MediaListFile(const MediaListFile&) = delete;
  MediaListFile& operator=(const MediaListFile&) = delete;

  // The entries, or nothing when the file is missing, the mutex stays held
  // past `wait` or the file cannot be read.
  std::optional<std::vector<MediaEntry>> Load(std::chrono::milliseconds wait = kMediaListWait) const;

 private:
  void* mutex_;
};

class QorCameraAlbum {
 public:
  QorCameraAlbum();
  ~QorCameraAlbum();
  QorCameraAlbum(const QorCameraAlbum&) = delete;
  QorCameraAlbum& operator=(const QorCameraAlbum&) = delete;

  // Loads the list, then by mode: 0 watches "tickcount"; 1 also starts the
  // album program when its window is missing; 2 starts the indexer and
  // watches "pt_update"; any other mode does nothing more and answers false.
  bool Init(std::int32_t mode);

  std::int32_t GetImageCount() const { return static_cast<std::int32_t>(entries_.size()); }
  BString GetImageFilePath(std::int32_t index);
  std::int32_t GetImageFileType(std::int32_t index) const;
  bool IsItemPlayable(std::int32_t index) const;
  std::int32_t GetItemPropertyAsInt(std::int32_t kind, std::int32_t index) const;
  BString GetItemPropertyAsString(std::int32_t kind, std::int32_t index) const;
  std::int32_t GetEnableSlideshow() const { return hasPhoto_ ? 1 : 0; }

  // Starts `program` with `arguments` as they stand (no shell).
  void CreateProcess(std::u16string_view program, const std::vector<std::u16string>& arguments);
  std::uint32_t GetTickCount() const;
  void StartTickCount();
  std::uint32_t TickCountDelta() const;
  // A whole number from min to max; min itself when the range is empty (max < min).
  std::int32_t GetRandom(std::int32_t min, std::int32_t max);
  bool IsCameraEnabled() const;
  std::int32_t EnableScaladoCodec() const { return 1; }
  std::int32_t GetActualWidth() const { return actualWidth_; }
  std::int32_t GetActualHeight() const { return actualHeight_; }

  // Each answers the album's image, refilled (empty on failure). A failed
  // entry thumbnail drops the entry and tries the next one at that index.
  molvo::Image* GetThumbnailImage(std::int32_t index);
  molvo::Image* LoadImageFromFile(const BString& path);
  molvo::Image* GetVideoThumbnail(const BString& path);
  // The album's one image, shared with the caller.
  std::shared_ptr<const molvo::Image> ShareImage() const { return image_; }

  calvane::event<void(std::int32_t)> OnDBUpdate;

 private:
  static void OnValueChanged(winreg::HREGNOTIFY notification, std::uintptr_t userData, const void* data,
                             std::uint32_t size);
  void WatchValue(const char16_t* valueName);
  void ReloadMediaList();
  void MainThreadDBUpdate();
  const MediaEntry* EntryAt(std::int32_t index, int line) const;

  Dispatcher& ui_;
  std::int32_t postId_;
  std::int32_t mode_ = -1;
  MediaListFile file_;
  std::vector<MediaEntry> entries_;
  bool hasPhoto_ = true;
  std::vector<winreg::HREGNOTIFY> watches_;
  BString pathText_;
  std::shared_ptr<molvo::Image> image_ = std::make_shared<molvo::Image>();
  VideoThumbnailObject videoObject_;
  std::uint32_t tickBase_ = 0;
  std::int32_t actualWidth_ = 0;
  std::int32_t actualHeight_ = 0;
};

}  // namespace Lumvik::Services::CameraAlbum
