/*
 * Stores characters under unique ids and names, and finds libraries by name or location. A Library
 * holds counted references to its characters and tells each one which library it belongs to, from
 * its adding until the library's destruction. LibraryManager searches its owner's library and then
 * the movies it references. Lookup and removal both compare locations through SameLocation.
 */
#include "molvo/library.h"

#include <algorithm>
#include <filesystem>

#include "molvo/file_path.h"
#include "molvo/movie.h"

namespace molvo {

namespace {

// The location without "file://" and without a query.
std::u16string_view PlainLocation(std::u16string_view location) {
  constexpr std::u16string_view kScheme = u"file://";
  if (location.starts_with(kScheme)) location.remove_prefix(kScheme.size());
  if (auto query = location.find(u'?'); query != std::u16string_view::npos) location = location.substr(0, query);
  return location;
}

}  // namespace

bool SameLocation(const BString& a, const BString& b) {
  const BString plainA(PlainLocation(a.view()).data(), static_cast<std::int32_t>(PlainLocation(a.view()).size()));
  const BString plainB(PlainLocation(b.view()).data(), static_cast<std::int32_t>(PlainLocation(b.view()).size()));
  // Without this, two libraries that both lack a location would count as the same one.
  if (plainA.length() == 0 || plainB.length() == 0) return false;
  if (plainA.caselessEqual(plainB)) return true;
  const auto pathA = ResolveFilePath(plainA.view());
  const auto pathB = ResolveFilePath(plainB.view());
  if (!pathA || !pathB) return false;
  std::error_code error;
  // With the error code, a failed file check, such as for missing files, gives false instead of
  // throwing.
  return std::filesystem::equivalent(*pathA, *pathB, error);
}

Library::Library(Movie* movie, BString name, BString location)
    : movie_(movie), name_(std::move(name)), location_(std::move(location)) {}

Library::~Library() {
  // Characters are counted and may outlive the library, so their link to it is cleared here.
  for (auto& [id, character] : byId_) character->SetLibrary(nullptr);
}

bool Library::AddCharacter(Ref<BaseCharacter> character) {
  // A null character, a taken id or a taken name is refused before anything changes.
  if (!character || byId_.count(character->GetId()) || GetCharacter(character->GetName())) return false;
  character->SetLibrary(this);
  byId_.emplace(character->GetId(), std::move(character));
  return true;
}

Ref<BaseCharacter> Library::GetCharacter(std::int32_t id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? Ref<BaseCharacter>() : found->second;
}

Ref<BaseCharacter> Library::GetCharacter(const BString& name) const {
  for (const auto& [id, character] : byId_) {
    if (character->GetName() == name) return character;
  }
  return Ref<BaseCharacter>();
}

Library* LibraryManager::GetLibrary(const BString& nameOrLocation, bool) const {
  auto matches = [&](Library* library) {
    return library &&
           (library->GetName().caselessEqual(nameOrLocation) || SameLocation(library->GetLocation(), nameOrLocation));
  };
  // The owner's library wins when a referenced one matches too.
  if (Library* own = owner_->GetLibrary(); matches(own)) return own;
  for (const Ref<Movie>& movie : referenced_) {
    if (matches(movie->GetLibrary())) return movie->GetLibrary();
  }
  return nullptr;
}

bool LibraryManager::AddReferencedLibrary(Library* library) {
  if (!library || !library->GetMovie()) return false;
  for (const Ref<Movie>& movie : referenced_) {
    if (movie.get() == library->GetMovie()) return false;
  }
  // The list holds the movie, which keeps it alive while referenced.
  referenced_.emplace_back(library->GetMovie());
  return true;
}

bool LibraryManager::RemoveReferencedLibrary(const BString& location) {
  // Matches by location only, whereas GetLibrary also accepts a name.
  auto found = std::find_if(referenced_.begin(), referenced_.end(), [&](const Ref<Movie>& movie) {
    return movie->GetLibrary() && SameLocation(movie->GetLibrary()->GetLocation(), location);
  });
  if (found == referenced_.end()) return false;
  referenced_.erase(found);
  return true;
}

}  // namespace molvo
