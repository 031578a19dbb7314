/*
 * Reads a hotlist file whole, parses it and moves the bookmarks into a new counted collection.
 * Load keeps that collection and the file's write time in the loader. IsDataStaleSinceLoad opens
 * the file again and compares its time with the kept one, so it can report a change only after a
 * Load.
 */
#include "services/favorites/favorite_loader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/device/device_path.h"
#include "platform/posix/file_descriptor.h"
#include "services/favorites/hotlist_parser.h"

namespace Lumvik::Services::WebFavorites {
namespace {

// 100-nanosecond steps from 1601 to 1970.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// The hotlist file and its status; invalid unless it is a regular file. The
// open does not wait (a FIFO without a writer would hold the UI thread).
posix::FileDescriptor OpenForReading(const BString& path, struct stat& status) {
  const std::optional<std::filesystem::path> file = device::MapPath(path.view());
  if (!file) return posix::FileDescriptor();
  posix::FileDescriptor fd(
      posix::RetryOnInterrupt([&] { return open(file->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
  // The status comes from the open descriptor, not the path, so it describes the very file that is
  // read even if the path is replaced meanwhile.
  if (!fd.Valid() || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return posix::FileDescriptor();
  return fd;
}

std::uint64_t LastWriteTime(const struct stat& status) {
  // One second and 500 nanoseconds after the start of 1970 gives 116444736000000000 + 10000000 + 5
  // = 116444736010000005.
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 10000000ULL +
         static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100;
}

FavoriteCollectionPtr MakeCollection(std::vector<WebFavorite> favorites) {
  auto* collection = new FavoriteCollection;
  FavoriteCollectionPtr counted(collection);
  for (WebFavorite& favorite : favorites) collection->AddItem(std::move(favorite));
  return counted;
}

}  // namespace

FavoriteCollectionPtr OperaFavoriteLoader::Load(bool skipFolderContents, std::uint32_t maxCount) {
  m_Collection.reset();
  m_SkipFolderContents = skipFolderContents;

  struct stat status {};
  const posix::FileDescriptor file = OpenForReading(m_Path, status);
  if (!file.Valid()) return nullptr;
  // Remembered before the checks below, so a file refused for its size or header still sets the
  // time that staleness is measured from.
  m_LastWriteTime = LastWriteTime(status);
  if (status.st_size < 0 || status.st_size > kMaxHotlistBytes) return nullptr;

  std::string content(static_cast<std::size_t>(status.st_size), '\0');
  if (posix::ReadFull(file.Get(), content.data(), content.size()) != status.st_size) return nullptr;

  std::optional<std::vector<WebFavorite>> favorites = ParseHotlist(content, skipFolderContents, maxCount);
  if (favorites) m_Collection = MakeCollection(std::move(*favorites));
  return m_Collection;
}

bool OperaFavoriteLoader::IsDataStaleSinceLoad() {
  if (!m_LastWriteTime) return false;
  struct stat status {};
  if (!OpenForReading(m_Path, status).Valid()) return false;
  // Only a strictly later time counts: a file replaced by one with an equal or older time is not
  // reported.
  return *m_LastWriteTime < LastWriteTime(status);
}

}  // namespace Lumvik::Services::WebFavorites
