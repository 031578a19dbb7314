/*
 * Serves a media list written by another program, together with thumbnails of its entries. A
 * registry value signals a change; its callback only posts to the main dispatcher, where the list
 * is read again under a shared mutex and OnDBUpdate is raised. Getters work by index into
 * entries_, which a reload replaces and GetThumbnailImage can shorten. The three image methods
 * share one image object, so each call overwrites the picture the previous one returned.
 */
#include "services/camera_album/camera_album.h"

#include <algorithm>
#include <fstream>
#include <random>

#include "platform/clock/clock.h"
#include "platform/device/device_path.h"
#include "platform/process/process.h"
#include "platform/windows/named_mutex.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "services/camera_album/album_log.h"
#include "services/camera_album/album_thumbnail.h"
#include "services/camera_album/animated_gif.h"

namespace Lumvik::Services::CameraAlbum {

namespace {

// Files named by the list are device paths.
class DeviceFileProbe final : public MediaFileProbe {
 public:
  // A path that cannot be mapped counts as a missing file, and the error code overload keeps a
  // file system failure from throwing.
  bool Exists(std::u16string_view devicePath) const override {
    const auto file = device::MapPath(devicePath);
    std::error_code error;
    return file && std::filesystem::is_regular_file(*file, error);
  }
  bool IsAnimatedGif(std::u16string_view devicePath) const override {
    const auto file = device::MapPath(devicePath);
    return file && IsAnimatedGifFile(*file);
  }
};

std::optional<std::vector<std::uint8_t>> ReadListBytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  // In chunks, so a small list does not cost a buffer of the largest size.
  constexpr std::size_t kChunkBytes = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  // A file of 100000 bytes takes two rounds: 65536 bytes, then 34464, where the short read fails
  // the stream and ends the loop. Reading stops at kMaxMediaListBytes, and the rest of a longer
  // file is left out.
  while (stream && bytes.size() < kMaxMediaListBytes) {
    const std::size_t start = bytes.size();
    bytes.resize(start + std::min(kChunkBytes, kMaxMediaListBytes - start));
    stream.read(reinterpret_cast<char*>(bytes.data() + start), static_cast<std::streamsize>(bytes.size() - start));
    bytes.resize(start + static_cast<std::size_t>(stream.gcount()));
  }
  return bytes;
}

// Holds the shared mutex for a scope once Wait took it.
class MutexHold {
 public:
  explicit MutexHold(void* mutex) : mutex_(mutex) {}
  ~MutexHold() {
    // Load leaves early when the wait fails, and a mutex that was not taken must not be released.
    if (held_) win::ReleaseMutex(mutex_);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;
  bool Wait(std::chrono::milliseconds wait) {
    held_ = win::WaitForMutex(mutex_, static_cast<std::uint32_t>(wait.count())) == win::WAIT_OBJECT_0;
    return held_;
  }

 private:
  void* mutex_;
  bool held_ = false;
};

}  // namespace

// --- the list file ---
MediaListFile::MediaListFile() : mutex_(win::CreateSharedMutex(kMediaListMutex)) {}

MediaListFile::~MediaListFile() {
  if (mutex_) win::CloseHandle(mutex_);
}

// Returns nullopt when the list could not be read, which tells the caller to keep its old one; an
// empty vector is a real list without entries.
std::optional<std::vector<MediaEntry>> MediaListFile::Load(std::chrono::milliseconds wait) const {
  const auto file = device::MapPath(kMediaListPath);
  std::error_code error;
  if (!mutex_ || !file || !std::filesystem::is_regular_file(*file, error)) return std::nullopt;
  // Stays held until the return, so the mutex also covers the parsing and the probing of the
  // listed files.
  MutexHold hold(mutex_);
  if (!hold.Wait(wait)) {
    AlbumLog(u"media list still locked by its writer: list kept");
    return std::nullopt;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = ReadListBytes(*file);
  if (!bytes) return std::nullopt;
  return ReadMediaList(*bytes, DeviceFileProbe());
}

// --- the album ---
QorCameraAlbum::QorCameraAlbum() : ui_(Dispatcher::GetMain()), postId_(ui_.NewId()) {
  AlbumLog(u"CQorAlbumModule::CQorAlbumModule");
  AlbumLog(u"Lumvik::Services::CameraAlbum::QorCameraAlbum::QorCameraAlbum");
}

QorCameraAlbum::~QorCameraAlbum() {
  if (mode_ == 2) {
    // Only asks the window to close: PostMessage does not wait for the other program.
    if (const win::HWND pictrove = win::FindWindow(u"Pictrove", nullptr)) {
      win::PostMessage(pictrove, kClosePictroveMessage, 0, 0);
      AlbumLog(u"Close Pictrove.");
    }
  }
  AlbumLog(u"Lumvik::Services::CameraAlbum::QorCameraAlbum::~QorCameraAlbum");
  // The watches go before the posted calls are cancelled; the other way round, a notification
  // could still post a call to this album after the cancel.
  for (winreg::HREGNOTIFY watch : watches_) winreg::RegistryCloseNotification(watch);
  // Cancel is reached only while Find still returns the dispatcher this album was made with.
  if (Dispatcher::Find() == &ui_) ui_.Cancel(postId_);
}

bool QorCameraAlbum::Init(std::int32_t mode) {
  AlbumLog(u"Lumvik::Services::CameraAlbum::QorCameraAlbum::Init");
  mode_ = mode;
  // The update signal is watched before the list is read and the program
  // that signals is started, so no update falls between.
  if (mode == 0 || mode == 1) WatchValue(u"tickcount");
  if (mode == 2) WatchValue(u"pt_update");
  // Runs for an unknown mode too, which then gets the list but no watch, no program and a false
  // result.
  ReloadMediaList();
  AlbumLog(u"Lumvik::Services::CameraAlbum::QorCameraAlbum::LaunchEngine");
  switch (mode) {
    case 0: return true;
    case 1:
      // The program is started only when its window is not there yet. True does not tell whether a
      // launch worked.
      if (!win::FindWindow(u"QorAlbumClass", nullptr))
        process::Launch(u"\\windows\\QorAlbum.exe", u"-mode:gizmo -show:mini");
      return true;
    case 2: process::Launch(u"\\windows\\Pictrove.exe", u""); return true;
    default: return false;
  }
}

void QorCameraAlbum::WatchValue(const char16_t* valueName) {
  winreg::HREGNOTIFY watch = nullptr;
  // The album's own address is the callback's user data, so the object must stay in place until
  // its destructor closes the watch. If registration fails, the album still works but hears of no
  // changes.
  if (wintypes::Succeeded(winreg::RegistryNotifyCallback(winreg::HKEY_LOCAL_MACHINE, kAlbumKey, valueName,
                                                         OnValueChanged, reinterpret_cast<std::uintptr_t>(this),
                                                         nullptr, &watch))) {
    watches_.push_back(watch);
  }
}

void QorCameraAlbum::OnValueChanged(winreg::HREGNOTIFY, std::uintptr_t userData, const void*, std::uint32_t) {
  auto* album = reinterpret_cast<QorCameraAlbum*>(userData);
  // Leaves entries_ alone, which belongs to the main thread. Posting under postId_ is what lets
  // the destructor cancel calls that have not run yet.
  album->ui_.Post(album->postId_, [album] { album->MainThreadDBUpdate(); });
}

void QorCameraAlbum::MainThreadDBUpdate() {
  AlbumLog(u"Lumvik::Services::CameraAlbum::QorCameraAlbum::MainThreadDBUpdate");
  ReloadMediaList();
  // Raised after the reload so that listeners see the new list; it is raised even when the old
  // list was kept.
  OnDBUpdate.Invoke(1);
}

void QorCameraAlbum::ReloadMediaList() {
  std::optional<std::vector<MediaEntry>> entries = file_.Load();
  // A list that is locked or unreadable for the moment does not empty the album.
  if (!entries) return;
  entries_ = std::move(*entries);
  hasPhoto_ = std::any_of(entries_.begin(), entries_.end(),
                          [](const MediaEntry& entry) { return entry.type == MediaFileType::Photo; });
}

// --- entries ---
const MediaEntry* QorCameraAlbum::EntryAt(std::int32_t index, int line) const {
  if (index >= 0 && static_cast<std::size_t>(index) < entries_.size())
    return &entries_[static_cast<std::size_t>(index)];
  LogNumberFailure(index, kAlbumSource, line);
  return nullptr;
}

BString QorCameraAlbum::GetImageFilePath(std::int32_t index) {
  const MediaEntry* entry = EntryAt(index, __LINE__);
  // The member keeps the text of the last call; a bad index replaces it with an empty string.
  pathText_ = entry ? BString(entry->path.c_str(), static_cast<std::int32_t>(entry->path.size())) : BString();
  return pathText_;
}

std::int32_t QorCameraAlbum::GetImageFileType(std::int32_t index) const {
  const MediaEntry* entry = EntryAt(index, __LINE__);
  return entry ? static_cast<std::int32_t>(entry->type) : -1;
}

bool QorCameraAlbum::IsItemPlayable(std::int32_t index) const {
  const MediaEntry* entry = EntryAt(index, __LINE__);
  return entry && entry->playable;
}

// Kinds 0 and 1 select the entry's two numbers. A result of 0 can also mean a bad index or another
// kind.
std::int32_t QorCameraAlbum::GetItemPropertyAsInt(std::int32_t kind, std::int32_t index) const {
  const MediaEntry* entry = EntryAt(index, __LINE__);
  if (!entry) return 0;
  if (kind == 0) return entry->first;
  if (kind == 1) return entry->second;
  return 0;
}

BString QorCameraAlbum::GetItemPropertyAsString(std::int32_t kind, std::int32_t index) const {
  const MediaEntry* entry = EntryAt(index, __LINE__);
  // Kind 2 is the only text; the numbers are left to GetItemPropertyAsInt.
  if (!entry || kind != 2) return BString();
  return BString(entry->text.c_str(), static_cast<std::int32_t>(entry->text.size()));
}

// --- programs, time, chance, camera ---
void QorCameraAlbum::CreateProcess(std::u16string_view program, const std::vector<std::u16string>& arguments) {
  std::u16string line;
  // The joined line is for the debug output only; the launch gets the arguments as separate items.
  for (const std::u16string& argument : arguments) line.append(line.empty() ? u"" : u" ").append(argument);
  AlbumLog(u"%s(%s,%s)", u"Lumvik::Services::CameraAlbum::QorCameraAlbum::CreateProcessW", program, line);
  process::LaunchArguments(program, arguments, process::CREATE_NEW_CONSOLE);
}

std::uint32_t QorCameraAlbum::GetTickCount() const { return sysclock::GetTickCount(); }
void QorCameraAlbum::StartTickCount() { tickBase_ = sysclock::GetTickCount(); }
// Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32.
std::uint32_t QorCameraAlbum::TickCountDelta() const { return sysclock::GetTickCount() - tickBase_; }

// Both ends are included. With min -5 and max 5 the span is 11, and an offset of 7 gives 2.
// Reversed bounds give min.
std::int32_t QorCameraAlbum::GetRandom(std::int32_t min, std::int32_t max) {
  static std::minstd_rand generator(static_cast<std::uint32_t>(std::random_device{}()));
  if (max < min) return min;
  const std::uint32_t r = static_cast<std::uint32_t>(generator());
  // Worked out unsigned, because max - min can overflow a signed 32-bit value.
  const std::uint32_t span = static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min) + 1;
  // A span of 0 is the whole 32-bit range.
  const std::uint32_t offset = span == 0 ? r : r % span;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(min) + offset);
}

bool QorCameraAlbum::IsCameraEnabled() const {
  std::uint32_t sensor = 0;
  // A missing or unreadable value means no camera, the same as a stored 0.
  if (wintypes::Failed(winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, u"\\Drivers\\BuiltIn\\Camera",
                                                u"SensorType", &sensor))) {
    return false;
  }
  return sensor != 0;
}

// --- thumbnails ---
molvo::Image* QorCameraAlbum::GetThumbnailImage(std::int32_t index) {
  AlbumLog(u"%s(%d)", u"Lumvik::Services::CameraAlbum::QorCameraAlbum::GetThumbnailImage", index);
  *image_ = molvo::Image();
  // An entry that gives no picture is removed and the same index tried again, now holding the next
  // entry. With five entries and a failure at index 2, the old entry 3 is tried as index 2 of
  // four. Callers must therefore expect the image count to drop and later indexes to shift.
  while (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) {
    const MediaEntry& entry = entries_[static_cast<std::size_t>(index)];
    const auto file = device::MapPath(entry.path);
    const bool video = entry.type == MediaFileType::Video;
    // An unmapped path gives no thumbnail, so its entry is dropped like one whose file fails.
    // Every type but Video is handled as a photo.
    const std::optional<Thumbnail> thumbnail = !file   ? std::nullopt
                                               : video ? MakeVideoThumbnail(videoObject_, *file, entry.path)
                                                       : MakePhotoThumbnail(*file, entry.path);
    if (!thumbnail) LogPathFailure(entry.path, kAlbumSource, video ? 299 : 314);
    if (thumbnail && LoadBitmapIntoImage(thumbnail->bitmap, *image_)) {
      actualWidth_ = static_cast<std::int32_t>(thumbnail->pictureWidth);
      actualHeight_ = static_cast<std::int32_t>(thumbnail->pictureHeight);
      return image_.get();
    }
    // Logged before the erase, which leaves `entry` referring to something else.
    LogPathFailure(entry.path, kAlbumSource, 328);
    entries_.erase(entries_.begin() + index);
  }
  // Reached with a bad index, or when every entry from the index on has failed. The result is the
  // blank image, not null, and the actual size keeps its earlier values.
  LogNumberFailure(index, kAlbumSource, 281);
  LogNumberFailure(GetImageCount(), kAlbumSource, 282);
  return image_.get();
}

// Works on a path outside the list, so a failure removes no entry; it returns the blank image and
// leaves the actual size as it was.
molvo::Image* QorCameraAlbum::LoadImageFromFile(const BString& path) {
  *image_ = molvo::Image();
  const auto file = device::MapPath(path.view());
  const std::optional<Thumbnail> thumbnail = file ? MakePhotoThumbnail(*file, path.view()) : std::nullopt;
  if (thumbnail && LoadBitmapIntoImage(thumbnail->bitmap, *image_)) {
    actualWidth_ = static_cast<std::int32_t>(thumbnail->pictureWidth);
    actualHeight_ = static_cast<std::int32_t>(thumbnail->pictureHeight);
  }
  return image_.get();
}

molvo::Image* QorCameraAlbum::GetVideoThumbnail(const BString& path) {
  *image_ = molvo::Image();
  const auto file = device::MapPath(path.view());
  const std::optional<Thumbnail> thumbnail = file ? MakeVideoThumbnail(videoObject_, *file, path.view()) : std::nullopt;
  // The actual size is not updated here, so it still describes the last picture loaded by one of
  // the other two methods.
  if (thumbnail) LoadBitmapIntoImage(thumbnail->bitmap, *image_);
  return image_.get();
}

}  // namespace Lumvik::Services::CameraAlbum
