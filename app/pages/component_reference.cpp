/*
 * Connects a component of the running movie to a character that lives in another movie's library.
 * GetLibrary finds that library or loads and registers it, Attach builds on it, and Detach undoes
 * the work and decides whether the library can go. No use count is kept: the running movie's asset
 * tree is searched instead.
 */
#include "app/pages/component_reference.h"

#include <stdexcept>

#include "app/config/deserializer.h"
#include "app/config/program_folder.h"
#include "molvo/movie.h"
#include "platform/text/utf.h"

namespace Lumvik {
namespace {

// Whether a component under `asset` (included) shows a character of `library`.
bool ShowsCharacterOf(const molvo::Asset& asset, const molvo::Library* library) {
  // An asset that is no component, or has no clip yet, is not a match itself, but its children are
  // still searched. The search is depth first and ends at the first match.
  const auto* component = dynamic_cast<const molvo::Component*>(&asset);
  if (component && component->GetComponentClip() && component->GetComponentClip()->GetLibrary() == library) {
    return true;
  }
  for (const molvo::Asset* child : asset.GetChildren()) {
    if (ShowsCharacterOf(*child, library)) return true;
  }
  return false;
}

}  // namespace

void ComponentReference::Deserialize(IDeserializer& reader) {
  // Read into a local so that m_MolvoPath only receives a resolved location; if resolving throws,
  // it keeps its old value.
  calvane::URL path;
  reader.ReadComponentReference(path, m_Component, m_SmartComponent);
  m_MolvoPath = ResolveAgainstProgramFolder(path);
}

BString ComponentReference::LibraryLocation() const {
  return m_MolvoPath.ToString(calvane::URL::kNoPrefix | calvane::URL::kNoQuery);
}

molvo::Library* ComponentReference::GetLibrary(molvo::Movie& movie) {
  molvo::LibraryManager& libraries = *movie.GetLibraryManager();
  if (molvo::Library* library = libraries.GetLibrary(m_MolvoPath.ToString(), true)) return library;
  // This reference ends with the call, so the library is registered with the manager before its
  // pointer is returned.
  molvo::Ref<molvo::Movie> referenced = m_Host.CreateReferencedMovie(m_MolvoPath);
  if (!referenced || !referenced->GetLibrary()) {
    throw std::runtime_error("Lumvik::ComponentReference::Attach could not load it's referenced movie.");
  }
  libraries.AddReferencedLibrary(referenced->GetLibrary());
  return referenced->GetLibrary();
}

bool ComponentReference::Attach(molvo::Component& component, molvo::Asset& parent, bool append,
                                IScriptGlobal* scriptObject) {
  molvo::Movie* movie = parent.GetMovie();
  if (!movie) throw std::runtime_error("Lumvik::ComponentReference::Attach could not load it's referenced movie.");
  // Fetched before the component is touched, so a failed load leaves the parent unchanged.
  molvo::Library* library = GetLibrary(*movie);
  if (scriptObject) {
    molvo::Movie* referenced = library->GetMovie();
    // The connection covers a Lua state created later, the direct call one that already exists.
    // Both come before the character is set, so an existing state has the global by then.
    referenced->OnLuaStateCreated.ConnectMember(scriptObject, &IScriptGlobal::PublishScriptGlobal);
    if (lua_State* state = referenced->GetLuaState()) scriptObject->PublishScriptGlobal(state);
  }
  component.SetSmartComponent(m_SmartComponent);
  component.SetLayoutEnabled(true);
  parent.AttachChild(&component, append);
  if (!component.SetComponentClipCharacter(library->GetName(), m_Component)) {
    throw std::runtime_error("Page::Attach could not set the GizmoRoot character on the root component: the movie " +
                             text::Utf16ToUtf8(LibraryLocation().view()) + " has no character \"" +
                             text::Utf16ToUtf8(m_Component.view()) + "\"");
  }
  movie->UpdateReset();
  return true;
}

bool ComponentReference::Detach(molvo::Component& component, molvo::Asset& parent, IScriptGlobal* scriptObject) {
  molvo::Movie* movie = parent.GetMovie();
  molvo::LibraryManager* libraries = movie ? movie->GetLibraryManager() : nullptr;
  // Stays null when the movie, its manager or the library is absent; the component is still
  // detached, and the library steps are skipped.
  molvo::Library* library = libraries ? libraries->GetLibrary(m_MolvoPath.ToString(), false) : nullptr;
  if (scriptObject && library) {
    library->GetMovie()->OnLuaStateCreated.DisconnectMember(scriptObject, &IScriptGlobal::PublishScriptGlobal);
  }
  // Must come before the search below, or this component would count as a user of the library and
  // keep it registered.
  parent.DetachChild(&component);
  // Another component may still show the movie (the next page of the same file).
  if (library && !(movie->GetRoot() && ShowsCharacterOf(*movie->GetRoot(), library))) {
    libraries->RemoveReferencedLibrary(LibraryLocation());
  }
  return true;
}

}  // namespace Lumvik
