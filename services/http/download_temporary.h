// The hidden temporary files that downloads write into before a finished body
// takes its target's name: ".<target name>.download-XXXXXX" beside the target.
//
// A download holds its temporary file with an exclusive flock for as long as
// the file's descriptor stays open, so the lock ends with the download, the
// process that ran it included (killed or not). A temporary file that nothing
// holds is a leftover of a download that ended without cleaning up; the sweep
// removes those. Rules:
//  - only regular files of exactly this naming are swept, never followed
//    through a link, and only while the sweep itself holds their lock;
//  - a file made by MakeHeld is locked before it is handed out; one that a
//    concurrent sweep took in between is given up and another made.
// Thread-safe (plain file calls); works across processes.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/posix/file_descriptor.h"

namespace Lumvik::Services::HTTP {

struct HeldTemporary {
  posix::FileDescriptor file;
  std::filesystem::path path;
};

// Whether `name` (a file name, no folder) is one of a download's temporary files.
bool IsDownloadTemporaryName(std::string_view name);

// A new temporary file for `target`, locked; nullopt when none can be made.
std::optional<HeldTemporary> MakeHeldTemporary(const std::filesystem::path& target);

// Removes the temporary files in `folder` that no download holds.
void SweepUnheldTemporaries(const std::filesystem::path& folder);

}  // namespace Lumvik::Services::HTTP
