/*
 * Holds the engine's start-up state in two globals and connects the script push to the script
 * layer between start and stop.
 */
#include "molvo/engine.h"

#include "foundation/script/script_object.h"
#include "molvo/script_face.h"
#include "molvo/test_control.h"
#include "molvo/texture.h"
#include "molvo_base/debug.h"

namespace {

bool initialized = false;
BString hashPathsFolder;

}  // namespace

bool molvoInitialize() {
  // Tested before anything is installed, so a failed start leaves nothing to undo.
  if (molvo::testing::InitializeFails()) {
    molvo::Debug::Trace("molvoInitialize failed on demand");
    return false;
  }
  calvane::SetSwigPushNewObject(SwigPushNewObject_molvo);
  initialized = true;
  return true;
}

std::int32_t molvoInitializeHashPaths(const char16_t* folder) {
  if (molvo::testing::InitializeHashPathsFails() || !folder || !*folder) return 0;
  hashPathsFolder = folder;
  return 1;
}

void molvoDeinitialize() {
  molvo::ResourceCache::Instance().Destroy();
  calvane::SetSwigPushNewObject(nullptr);
  // Both globals return to their first values, so a later start begins afresh.
  hashPathsFolder = BString();
  initialized = false;
}

namespace molvo {

bool IsInitialized() { return initialized; }
BString GetHashPathsFolder() { return hashPathsFolder; }

}  // namespace molvo
