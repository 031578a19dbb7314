// Qor::Services::Launcher::AsyncIconLoader: a script's request for the shell
// icons of files, served by the one icon loader thread (icon_loader_worker.h).
//
// Each BeginLoadIcon queues one request holding a reference to the loader;
// loads of one loader may overlap and each ends in its own OnComplete(script
// object, whether the loader now has an image), on the UI thread, where the
// image is also set. A loader whose script let go before the icon arrived is
// deleted there without an event. A path without an icon leaves the image as
// it was. The task thread of AsyncTask is never started.
//
// UI thread only; the image, once made, is never changed and may be shared
// with the worker's cache.
#pragma once

#include <memory>

#include "foundation/string/bstring.h"
#include "molvo_base/image.h"
#include "services/io/async_task.h"

namespace Qor::Services::Launcher {

class AsyncIconLoader : public Lumvik::IO::AsyncTask {
 public:
  AsyncIconLoader() : AsyncTask(Lumvik::IO::TaskPriority_AboveNormal) {}

  // Always true.
  bool BeginLoadIcon(const BString& path);
  // The last icon delivered; null at first.
  const molvo::Image* GetImage() const { return image_.get(); }
  // The same, shared with the caller.
  const std::shared_ptr<const molvo::Image>& GetSharedImage() const { return image_; }

  calvane::SwigScriptObject GetScriptObject() override;

 protected:
  bool Run() override { return true; }

 private:
  friend class IconLoaderWorker;

  std::shared_ptr<const molvo::Image> image_;
};

}  // namespace Qor::Services::Launcher

template <>
struct calvane::ScriptType<Qor::Services::Launcher::AsyncIconLoader>
    : calvane::ScriptTypeSlot<Qor::Services::Launcher::AsyncIconLoader> {};
