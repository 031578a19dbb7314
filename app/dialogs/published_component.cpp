/*
 * Pairs each attach with a detach through the same reference and owner, which are remembered for
 * that purpose.
 */
#include "app/dialogs/published_component.h"

#include <stdexcept>

namespace Lumvik {

PublishedComponent::~PublishedComponent() {
  // An exception leaving a destructor would end the program.
  try {
    Remove();
  } catch (...) {
    // The component goes in any case.
  }
}

molvo::Component& PublishedComponent::Attach(ComponentReference& reference, molvo::Asset& parent,
                                             IScriptGlobal& owner) {
  Remove();
  m_Component = std::make_unique<molvo::Component>();
  m_Reference = &reference;
  m_Owner = &owner;
  reference.Attach(*m_Component, parent, true, &owner);
  return *m_Component;
}

bool PublishedComponent::Remove() {
  if (!m_Component) return false;
  // Moved to a local first, so the slot is empty and the component destroyed even if Detach
  // throws.
  const std::unique_ptr<molvo::Component> component = std::move(m_Component);
  if (molvo::Asset* parent = component->GetParent()) m_Reference->Detach(*component, *parent, m_Owner);
  return true;
}

molvo::Group& FindDock(molvo::Movie* movie, std::u16string_view name, const char* failure) {
  // An asset of that name that is no group counts as missing.
  auto* dock = movie ? dynamic_cast<molvo::Group*>(movie->FindAsset(name)) : nullptr;
  if (!dock) throw std::runtime_error(failure);
  return *dock;
}

}  // namespace Lumvik
