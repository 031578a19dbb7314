/*
 * Passes a script's icon request to the shared worker, which answers later through OnComplete, and
 * wraps the loader as a counted script object.
 */
#include "services/launcher/icons/async_icon_loader.h"

#include "services/launcher/icons/icon_loader_worker.h"

namespace Qor::Services::Launcher {

bool AsyncIconLoader::BeginLoadIcon(const BString& path) {
  IconLoaderWorker::Instance().Enqueue(*this, path);
  return true;
}

calvane::SwigScriptObject AsyncIconLoader::GetScriptObject() {
  return calvane::ScriptCounted(calvane::ScriptType<AsyncIconLoader>::record, this, this);
}

}  // namespace Qor::Services::Launcher
