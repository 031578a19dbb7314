// Lumvik::ComponentReference: a component of an engine movie named by the
// page description (`ComponentReference` element).
//
// It names a movie file (MolvoPath, relative in the file and made absolute
// against the program's folder when read) and a character of that movie's
// library (Component). Attach brings the movie into the running movie's
// library manager when it is not there yet (created through the page host
// and registered as a referenced library), puts a component under a parent
// and gives it the character; Detach takes the component out again and
// drops the referenced library once no component of the running movie shows
// a character of it any more (two pages of one file overlap while the
// interface moves from one to the other). The caller owns the component
// throughout and destroys it after Detach.
//
// Errors leave Attach as std::runtime_error:
//  - "Lumvik::ComponentReference::Attach could not load it's referenced movie."
//    (nothing attached);
//  - "Page::Attach could not set the GizmoRoot character on the root component",
//    then ": the movie <location> has no character "<name>"" (the component
//    stays under the parent).
//
// With a script object, Attach connects its PublishScriptGlobal to the
// referenced movie's OnLuaStateCreated and, because that movie's state may
// already exist, publishes it there at once; Detach disconnects it.
//
// Owned by its page or dialog; UI thread.
#pragma once

#include "app/config/configured_object.h"
#include "app/pages/page_host.h"
#include "app/pages/script_global.h"
#include "foundation/script/script_object.h"
#include "foundation/url/url.h"
#include "molvo/asset.h"
#include "molvo/library.h"

namespace Lumvik {

class ComponentReference final : public IConfiguredObject {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::ComponentReference;

  explicit ComponentReference(IPageHost& host) : m_Host(host) {}

  // Reads MolvoPath, Component and SmartComponent; resolves MolvoPath
  // against the program's folder (an absolute one throws).
  void Deserialize(IDeserializer& reader) override;

  // The library of the referenced movie in `movie`'s library manager,
  // creating and registering the movie when it is not there.
  molvo::Library* GetLibrary(molvo::Movie& movie);
  // Puts `component` under `parent` (last with `append`, else first) showing
  // the referenced character. Returns true; throws as described above.
  bool Attach(molvo::Component& component, molvo::Asset& parent, bool append, IScriptGlobal* scriptObject);
  // Takes `component` out of `parent` and drops the referenced library. Returns true.
  bool Detach(molvo::Component& component, molvo::Asset& parent, IScriptGlobal* scriptObject);

  const calvane::URL& GetMolvoPath() const { return m_MolvoPath; }
  const BString& GetComponentName() const { return m_Component; }
  bool IsSmartComponent() const { return m_SmartComponent; }
  // The component a page created for this reference most recently; null when none.
  molvo::Component* GetComponent() const { return m_ComponentInstance; }
  void SetComponent(molvo::Component* component) { m_ComponentInstance = component; }

 private:
  // The movie location as the library manager knows it: no scheme, no query.
  BString LibraryLocation() const;

  IPageHost& m_Host;
  calvane::URL m_MolvoPath;
  BString m_Component;
  bool m_SmartComponent = false;
  molvo::Component* m_ComponentInstance = nullptr;
};

}  // namespace Lumvik

template <>
struct calvane::ScriptType<Lumvik::ComponentReference> : calvane::ScriptTypeSlot<Lumvik::ComponentReference> {};
