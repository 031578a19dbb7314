/*
 * Drives a C++ object that lives in another library, calling its member functions as plain
 * functions with the object first. Every call after construction gets its export through Bound,
 * which refuses while the constructor has not run; CallFlag and CallVoid build on it for the
 * simple signatures. The position in the category walk is kept by the library, not here, so
 * GetCategoryCount and GetCategories both restart the same walk.
 */
#include "operators/corval/corval_downloads.h"

namespace Lumvik::Operators::Corval {

namespace {

// The library's exports, by their decorated names.
constexpr std::u16string_view kConstructor = u"??0CorvalDownloads@@QAA@XZ";
// These names must match the exports character for character. One that is not found raises no
// error: its method just gives its fallback answer.
constexpr std::u16string_view kDestructor = u"??1CorvalDownloads@@UAA@XZ";
constexpr std::u16string_view kResetCategories = u"?resetCategories@CorvalDownloads@@QAAXXZ";
constexpr std::u16string_view kGetCategoryCount = u"?getCategoryCount@CorvalDownloads@@QAAHXZ";
constexpr std::u16string_view kGetNextCategory = u"?getNextCategory@CorvalDownloads@@QAA_NPAPA_W0PAH@Z";
constexpr std::u16string_view kLaunchCategory = u"?launchCategory@CorvalDownloads@@QAA_NH@Z";
constexpr std::u16string_view kGetNextThumbnail = u"?getNextThumbnail@CorvalDownloads@@QAA_NHPAPA_W00PA_N@Z";
constexpr std::u16string_view kSetNextThumbnail = u"?setNextThumbnail@CorvalDownloads@@QAA_NH@Z";
constexpr std::u16string_view kActionCurrentThumbnail = u"?actionCurrentThumbnail@CorvalDownloads@@QAA_NH@Z";
constexpr std::u16string_view kLaunchSettings = u"?launchSettings@CorvalDownloads@@QAA_NXZ";
constexpr std::u16string_view kLaunchAbout = u"?launchAbout@CorvalDownloads@@QAA_NXZ";
constexpr std::u16string_view kUpdateNow = u"?updateNow@CorvalDownloads@@QAA_NXZ";
constexpr std::u16string_view kNewContentAvailable = u"?newContentAvailable@CorvalDownloads@@QAA_NXZ";
constexpr std::u16string_view kAcceptNewContent = u"?acceptNewContent@CorvalDownloads@@QAAXXZ";

// The library's bool answers arrive as a byte: a caller may see values other than 0 and 1.
using Flag = std::uint8_t;
using ObjectCall = void (*)(void* self);
using CountCall = std::int32_t (*)(void* self);
using NextCategoryCall = Flag (*)(void* self, const char16_t** icon, const char16_t** name, std::int32_t* id);
using NextThumbnailCall = Flag (*)(void* self, std::int32_t id, const char16_t** icon, const char16_t** title,
                                   const char16_t** copyright, bool* isNew);

BString TextOrEmpty(const char16_t* text) { return text ? BString(text) : BString(); }

}  // namespace

CorvalDownloadsWrapper::CorvalDownloadsWrapper() : CorvalDownloadsWrapper(CorvalDownloadsLibrary()) {}

// The object's memory exists, with a null table pointer, before the constructor export is looked
// up. The flag is set only after that export has run, and this is the only place that sets it, so
// a library that appears later does not revive this wrapper.
CorvalDownloadsWrapper::CorvalDownloadsWrapper(OutsideLibrary& library)
    : m_Library(library), m_Object(std::make_unique<LibraryObject>()) {
  if (const auto construct = m_Library.BindAs<ObjectCall>(kConstructor)) {
    construct(m_Object.get());
    m_Constructed = true;
  }
}

CorvalDownloadsWrapper::~CorvalDownloadsWrapper() {
  // Bound gives null for an object that was never constructed, so the export runs only on a
  // constructed one. The memory is freed afterwards, when m_Object is destroyed.
  if (const auto destroy = Bound<ObjectCall>(kDestructor)) destroy(m_Object.get());
}

// Tests the flag first, so an unconstructed wrapper does not even look up the export.
template <class Function>
Function CorvalDownloadsWrapper::Bound(std::u16string_view name) {
  return m_Constructed ? m_Library.BindAs<Function>(name) : nullptr;
}

// The argument types are deduced from the values passed and become part of the function pointer's
// type, so they must match the export: an std::int32_t id gives Flag (*)(void*, std::int32_t).
// Comparing the byte with zero makes an answer of 2 count as true.
template <class... Args>
bool CorvalDownloadsWrapper::CallFlag(std::u16string_view name, Args... args) {
  const auto call = Bound<Flag (*)(void*, Args...)>(name);
  return call && call(m_Object.get(), args...) != 0;
}

void CorvalDownloadsWrapper::CallVoid(std::u16string_view name) {
  if (const auto call = Bound<ObjectCall>(name)) call(m_Object.get());
}

bool CorvalDownloadsWrapper::NewContentAvailable() {
  // The answer is kept before accepting, so the caller still hears true whether or not the accept
  // export exists.
  const bool available = CallFlag(kNewContentAvailable);
  if (available) CallVoid(kAcceptNewContent);
  return available;
}

bool CorvalDownloadsWrapper::UpdateNow() { return CallFlag(kUpdateNow); }
bool CorvalDownloadsWrapper::LaunchSettings() { return CallFlag(kLaunchSettings); }
bool CorvalDownloadsWrapper::LaunchAbout() { return CallFlag(kLaunchAbout); }

bool CorvalDownloadsWrapper::LaunchCategory(const CorvalCategory& category) {
  return CallFlag(kLaunchCategory, category.Id);
}
bool CorvalDownloadsWrapper::SetNextThumbnail(const CorvalCategory& category) {
  return CallFlag(kSetNextThumbnail, category.Id);
}
bool CorvalDownloadsWrapper::LaunchCurrentThumbnail(const CorvalCategory& category) {
  return CallFlag(kActionCurrentThumbnail, category.Id);
}

std::int32_t CorvalDownloadsWrapper::GetCategoryCount() {
  CallVoid(kResetCategories);
  const auto count = Bound<CountCall>(kGetCategoryCount);
  return count ? count(m_Object.get()) : 0;
}

CorvalCategoryCollectionPtr CorvalDownloadsWrapper::GetCategories() {
  CorvalCategoryCollectionPtr categories(new CorvalCategoryCollection);
  CallVoid(kResetCategories);
  // Ends at the first zero answer or when the export is missing. Binding again in each round is
  // cheap, as a found export stays in its slot.
  for (;;) {
    const auto next = Bound<NextCategoryCall>(kGetNextCategory);
    // Fresh nulls in each round: an output the library leaves unset becomes empty text or id 0,
    // not the previous category's value.
    const char16_t* icon = nullptr;
    const char16_t* name = nullptr;
    std::int32_t id = 0;
    if (!next || next(m_Object.get(), &icon, &name, &id) == 0) break;
    CorvalCategory category;
    category.Name = TextOrEmpty(name);
    category.Icon = TextOrEmpty(icon);
    category.Id = id;
    categories->AddItem(category);
    // Passes the index of the item just added and a count of 1, so the third category gives (2,
    // 1). The index is valid because the item goes in first.
    categories->ItemsInserted.Invoke(categories->GetCount() - 1, 1);
  }
  return categories;
}

bool CorvalDownloadsWrapper::GetNextThumbnail(CorvalCategory& category) {
  const auto next = Bound<NextThumbnailCall>(kGetNextThumbnail);
  if (!next) return false;
  const char16_t* icon = nullptr;
  const char16_t* title = nullptr;
  const char16_t* copyright = nullptr;
  bool isNew = false;
  const Flag answer = next(m_Object.get(), category.Id, &icon, &title, &copyright, &isNew);
  // After an answer of 2 the method still returns true, but the category keeps the thumbnail data
  // it had before the call.
  if (answer == 1) {
    category.ThumbnailIcon = TextOrEmpty(icon);
    category.ThumbnailTitle = TextOrEmpty(title);
    category.ThumbnailCopyright = TextOrEmpty(copyright);
    category.ThumbnailIsNew = isNew;
  }
  return answer != 0;
}

}  // namespace Lumvik::Operators::Corval
