// The builder of the Start Menu list: every file below "\Windows\Start Menu",
// recursively, as a ProgramFolderItem named by its file name without the
// last four characters (the extension of a shortcut; a name of four
// characters or fewer is shown whole), sorted by name in code-unit order
// (so "Zeta" comes before "alpha") and numbered from 0.
//
// Skipped: hidden files (a name starting with '.'), files named "icon.lnk"
// in any case, the debug tools folder (its exact spelling only) and folder
// links, which are never followed so a link loop cannot trap the scan.
// UI thread.
#pragma once

#include "services/launcher/launch_item.h"

namespace Qor::Services::Launcher {

struct ProgramFolderBuilder {
  bool operator()(LaunchItemList<ProgramFolderItem>& items) const;
};

}  // namespace Qor::Services::Launcher
