// The page list: the builder of LumvikItems from the shell's page description
// "\Windows\Lumvik.xml" (UTF-16 with a byte-order mark).
//
// The pages of the first PageGroup of its Navigation are read in order. Each
// page shows itself through its component reference named "icon_selected"
// (exact case): the reference's "MolvoPath" names the preview movie (under
// "\Windows\"; a path with a ".." part is refused) and "Component" the
// preview component. Every distinct preview movie is loaded once per read, in
// the user's language, with the "machine_status_svc" module in its
// `package.preload`, and its library is registered with the main movie's
// library manager (a library of the same file registered by an earlier read
// is replaced, so reads do not pile libraries up). A title "[[key]]" is the
// preview movie's locale string for key.
//
// Any failure (no file, a broken file, a page without "icon_selected", a
// preview movie that does not load) reports a broken assertion and leaves the
// list empty. The preview host must be set before reading; UI thread.
#pragma once

#include "platform/lua/lua.h"
#include "services/launcher/launch_item.h"

namespace molvo {
class LibraryManager;
}

namespace Qor::Services::Launcher {

inline constexpr const char16_t* kPageDescription = u"\\Windows\\Lumvik.xml";
inline constexpr const char* kPreviewStatusModule = "machine_status_svc";

// What preview movies need of the running shell.
struct PreviewHost {
  // The main movie's library manager; null registers previews nowhere.
  molvo::LibraryManager* mainLibraries = nullptr;
  // The loader of a script module by name; null (or a null answer) preloads nothing.
  lua_CFunction (*findModule)(const char* name) = nullptr;
};

void SetPreviewHost(const PreviewHost& host);

struct LumvikReader {
  bool operator()(LaunchItemList<LumvikItem>& items) const;
};

using LumvikBuilder = LumvikReader;

}  // namespace Qor::Services::Launcher
