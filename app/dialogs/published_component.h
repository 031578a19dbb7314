// Lumvik::PublishedComponent: the engine component that a navigation or
// dialog request shows through one of its component references, with the
// request published to the component's scripts.
//
// Attach makes a new component and attaches it through the reference as the
// parent's last child, with the request as script object (the scripts see it
// under its global name). Remove detaches it through the same reference and
// destroys it; the destructor does the same. A component whose parent has
// gone (the movie was unloaded) is only destroyed. FindDock finds the engine
// group that holds such components. UI thread only.
#pragma once

#include <memory>

#include "app/pages/component_reference.h"
#include "app/pages/script_global.h"
#include "molvo/asset.h"
#include "molvo/movie.h"

namespace Lumvik {

class PublishedComponent {
 public:
  PublishedComponent() = default;
  ~PublishedComponent();
  PublishedComponent(const PublishedComponent&) = delete;
  PublishedComponent& operator=(const PublishedComponent&) = delete;

  // The new component; the slot keeps it even when attaching throws.
  molvo::Component& Attach(ComponentReference& reference, molvo::Asset& parent, IScriptGlobal& owner);
  // False when there was no component.
  bool Remove();

  molvo::Component* get() const { return m_Component.get(); }
  explicit operator bool() const { return m_Component != nullptr; }

 private:
  std::unique_ptr<molvo::Component> m_Component;
  ComponentReference* m_Reference = nullptr;
  IScriptGlobal* m_Owner = nullptr;
};

// The first group named `name` in `movie` (null: none); throws
// std::runtime_error with `failure` when there is none.
molvo::Group& FindDock(molvo::Movie* movie, std::u16string_view name, const char* failure);

}  // namespace Lumvik
