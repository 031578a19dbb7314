/*
 * Copies the source tree's demo folder file by file into a test's own folder, tolerating files
 * that disappear meanwhile.
 */
#include "tests/support/demo_device.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsDatabaseSideFile(const fs::path& file) {
  const std::string name = file.filename().string();
  for (std::string_view suffix : {"-wal", "-shm", "-journal"})
    if (name.ends_with(suffix)) return true;
  return false;
}

}  // namespace

void CopyDemoDevice(const fs::path& to) {
  // LUMVIK_SOURCE_DIR must be set in the environment, as a path cannot be built from a null
  // pointer.
  const fs::path demo = fs::path(std::getenv("LUMVIK_SOURCE_DIR")) / "demo";
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(demo)) {
    const fs::path target = to / fs::relative(entry.path(), demo);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (!IsDatabaseSideFile(entry.path())) {
      // The overload with an error code keeps a vanished file from throwing; any other error is
      // thrown below.
      std::error_code vanished;
      fs::copy_file(entry.path(), target, vanished);
      if (vanished && vanished != std::errc::no_such_file_or_directory) {
        throw fs::filesystem_error("copy", entry.path(), target, vanished);
      }
    }
  }
}
