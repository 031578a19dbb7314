// Lumvik::IPageHost: what the page tree needs of the application.
//
// The application (or a test) implements it and outlives every page and
// component reference made with it: the settings store that keeps the pages'
// hidden flags, the localization of titles, and the creation of referenced
// movies on the same path as the start movie. UI thread.
#pragma once

#include "foundation/string/bstring.h"
#include "foundation/url/url.h"
#include "molvo/counted.h"
#include "molvo/movie.h"
#include "services/store/store.h"

namespace Lumvik {

class IPageHost {
 public:
  virtual ~IPageHost() = default;
  // The settings store; null when there is none (hidden flags are then not read).
  virtual Services::StorePtr GetStore() = 0;
  // Text that begins with "[[" translated through the start movie's locale;
  // other text unchanged.
  virtual BString LocalizeText(const BString& text) = 0;
  // A new movie loaded from `location` as a referenced movie (the engine's
  // library flag set); null when it cannot be created or loaded.
  virtual molvo::Ref<molvo::Movie> CreateReferencedMovie(const calvane::URL& location) = 0;
};

}  // namespace Lumvik
