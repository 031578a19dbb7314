// The operator's content-download service, reached through the outside
// library "CorvalDownloads.DLL": content categories, their thumbnails, and
// the library's own screens.
//
// CorvalDownloadsWrapper owns one object of the library, made by the
// library's exported constructor and destroyed by its exported destructor;
// every other export is called with that object as its first argument (the
// library's `this`). The object's memory is the wrapper's: room for the
// library's object (a pointer to its function table).
//
// A missing library or export is not an error: a method then gives false, 0
// or an empty collection, and a void export is skipped. When the constructor
// could not run, no export is ever called with the object (the wrapper acts
// as with a missing library for its whole life). Texts the library returns
// stay the library's; they are copied at once, and a null text is empty.
//
// CorvalCategory is a plain record; collections of it are counted
// (SimpleCollection) and hold copies. UI thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>

#include "foundation/collections/collection.h"
#include "foundation/string/bstring.h"
#include "operators/corval/outside_library.h"

namespace Lumvik::Operators::Corval {

class CorvalCategory {
 public:
  virtual ~CorvalCategory() = default;
  CorvalCategory() = default;
  CorvalCategory(const CorvalCategory&) = default;
  CorvalCategory& operator=(const CorvalCategory&) = default;

  BString Name;
  BString Icon;
  std::int32_t Id = 0;
  BString ThumbnailIcon;
  BString ThumbnailTitle;
  BString ThumbnailCopyright;
  bool ThumbnailIsNew = false;
};

using CorvalCategoryCollection = SimpleCollection<CorvalCategory>;
using CorvalCategoryCollectionPtr = boost::intrusive_ptr<CorvalCategoryCollection>;

class CorvalDownloadsWrapper {
 public:
  // Over the process-wide "CorvalDownloads.DLL".
  CorvalDownloadsWrapper();
  // Over `library` (tests), which must outlive the wrapper.
  explicit CorvalDownloadsWrapper(OutsideLibrary& library);
  virtual ~CorvalDownloadsWrapper();
  CorvalDownloadsWrapper(const CorvalDownloadsWrapper&) = delete;
  CorvalDownloadsWrapper& operator=(const CorvalDownloadsWrapper&) = delete;

  // The library's answer; when it is true the new content is accepted at once.
  bool NewContentAvailable();
  bool UpdateNow();
  bool LaunchCategory(const CorvalCategory& category);
  bool LaunchSettings();
  bool LaunchAbout();
  // Starts the category walk again, then counts the categories.
  std::int32_t GetCategoryCount();
  // Every category, from the start of the walk; never null.
  CorvalCategoryCollectionPtr GetCategories();
  // True for any nonzero answer; only an answer of exactly 1 replaces the
  // category's thumbnail texts and flag.
  bool GetNextThumbnail(CorvalCategory& category);
  bool SetNextThumbnail(const CorvalCategory& category);
  bool LaunchCurrentThumbnail(const CorvalCategory& category);

 private:
  // The library's object: its function table pointer.
  struct LibraryObject {
    void* functionTable = nullptr;
  };

  // The export `name` as `Function`, or null when it is missing or the
  // library's object was never constructed.
  template <class Function>
  Function Bound(std::u16string_view name);
  // Calls the bool export `name` with (object, args...); false when missing.
  template <class... Args>
  bool CallFlag(std::u16string_view name, Args... args);
  void CallVoid(std::u16string_view name);

  OutsideLibrary& m_Library;
  std::unique_ptr<LibraryObject> m_Object;
  bool m_Constructed = false;
};

}  // namespace Lumvik::Operators::Corval
