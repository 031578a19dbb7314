// Lumvik::IApplicationServices: the services of the application object that
// navigation, navigation requests and dialogs call.
//
// The application implements it and registers itself with
// RegisterApplicationServices when it is made (and null when it goes); the
// callers reach it through ApplicationServices(). Nothing is owned through
// this face. UI thread only.
#pragma once

#include <stdexcept>

#include "foundation/string/bstring.h"
#include "services/store/store.h"

namespace Lumvik {

class Navigation;
class DialogManager;

class IApplicationServices {
 public:
  virtual ~IApplicationServices() = default;

  // Whether keys, touches and swipes reach the movie.
  virtual void AllowInputProcessing(bool enable) = 0;
  // Appends the current left and right soft keys to their saved stacks.
  virtual void SaveSoftkeyState() = 0;
  // Pops one saved soft key per side into the current ones.
  virtual void RestoreSoftkeySate() = 0;
  // Empties both saved soft-key stacks.
  virtual void ClearSoftkeyStacks() = 0;
  // Compacts memory once rendering has gone idle.
  virtual void RequestCompaction() = 0;

  // Null while there is none.
  virtual Navigation* GetNavigation() = 0;
  virtual DialogManager* GetDialogManager() = 0;
  virtual Services::StorePtr GetStore() = 0;
};

namespace detail {
inline IApplicationServices*& ApplicationServicesSlot() {
  static IApplicationServices* services = nullptr;
  return services;
}
}  // namespace detail

// The registered application; null before it is made.
inline IApplicationServices* ApplicationServices() { return detail::ApplicationServicesSlot(); }
// The same; throws std::runtime_error when none is registered.
inline IApplicationServices& RequireApplicationServices() {
  IApplicationServices* services = ApplicationServices();
  if (!services) throw std::runtime_error("The application's services are not registered");
  return *services;
}
inline void RegisterApplicationServices(IApplicationServices* services) {
  detail::ApplicationServicesSlot() = services;
}

}  // namespace Lumvik
