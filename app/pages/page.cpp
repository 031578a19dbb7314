/*
 * Keeps a page's visibility in step with a stored setting and manages the components made for its
 * references. SetLocation leads to RefreshHidden, which reads the flag, moves the watch to the
 * matching key and reports a change; the watched setting then calls RefreshHidden again by itself.
 * Created components are owned in m_CreatedComponents, while each reference holds a plain pointer
 * to its latest one.
 */
#include "app/pages/page.h"

#include <algorithm>

#include "app/config/deserializer.h"
#include "app/config/program_folder.h"

namespace Lumvik {
namespace {

constexpr std::int32_t kPermanent = Services::Lifetime_Permanent;

}  // namespace

// The setting's event is connected to this object, so the connection must not outlive it.
Page::~Page() { StopWatching(); }

void Page::AttachConfiguredObject(std::int32_t kind, const BString& name, std::unique_ptr<IConfiguredObject> object) {
  m_Children.Add(name, KindCast<ComponentReference>(kind, std::move(object)));
}

void Page::Deserialize(IDeserializer& reader) {
  calvane::URL externalScriptPath;
  reader.ReadPage(m_Order, m_Default, m_PackageName, m_Title, externalScriptPath, m_Visibility);
  if (externalScriptPath.ToString().length() > 0) externalScriptPath = ResolveAgainstProgramFolder(externalScriptPath);
  m_ExternalScriptPath = externalScriptPath;
  reader.LoadObjects(*this);
}

molvo::Component* Page::CreateComponent(const BString& name, molvo::Asset& parent) {
  ComponentReference* reference = FindComponentReference(name);
  if (!reference) return nullptr;
  // Held by unique_ptr, so the component keeps its address when the vector grows.
  m_CreatedComponents.push_back(std::make_unique<molvo::Component>());
  molvo::Component* component = m_CreatedComponents.back().get();
  reference->SetComponent(component);
  try {
    reference->Attach(*component, parent, true, nullptr);
  } catch (...) {
    // With a parent already set, the component stays owned and referenced, so the tree holds no
    // dangling child and DetachComponent can still remove it.
    if (!component->GetParent()) {  // never attached: it goes
      reference->SetComponent(nullptr);
      m_CreatedComponents.pop_back();
    }
    throw;
  }
  return component;
}

bool Page::DetachComponent(const BString& name, molvo::Asset& parent) {
  ComponentReference* reference = FindComponentReference(name);
  molvo::Component* component = reference ? reference->GetComponent() : nullptr;
  if (!component) return false;
  // Taken out of the tree and cleared from the reference first, because erase_if destroys it.
  reference->Detach(*component, parent, nullptr);
  reference->SetComponent(nullptr);
  std::erase_if(m_CreatedComponents, [component](const auto& created) { return created.get() == component; });
  return true;
}

void Page::SetLocation(const calvane::URL& location) {
  m_Location = location;
  RefreshHidden();
}

BString Page::GetTitle() const { return m_Host.LocalizeText(m_Title); }

void Page::RefreshHidden() {
  Services::StorePtr store = m_Host.GetStore();
  // Without a store the visibility read from the file stands.
  if (!store) return;
  const BString key = m_Location.ToString(calvane::URL::kNoQuery) + u".hidden";
  const std::int32_t hidden = store->GetIntValue(kPermanent, key);
  WatchHiddenKey(key);
  // Only 1 hides: a stored 0 or 2 shows the page, even if the file had it hidden.
  const bool visible = hidden != 1;
  if (visible == m_Visibility) return;
  // Updated before the event, so handlers that ask GetVisibility see the new value.
  m_Visibility = visible;
  OnVisibilityChanged.Invoke(this, visible);
}

void Page::WatchHiddenKey(const BString& key) {
  Services::StorePtr store = m_Host.GetStore();
  if (m_WatchedStore == store && m_WatchedKey == key) return;
  StopWatching();
  Services::ValueChangedEvent* changed = store->GetValueChangedEvent(kPermanent, key);
  // Nothing is recorded when connecting fails, so the next refresh tries again.
  if (!changed || !changed->ConnectMember(this, &Page::RefreshHidden)) return;
  m_WatchedStore = std::move(store);
  m_WatchedKey = key;
}

// Uses the remembered store and key, since m_Location may already have changed.
void Page::StopWatching() {
  if (!m_WatchedStore) return;
  if (Services::ValueChangedEvent* changed = m_WatchedStore->GetValueChangedEvent(kPermanent, m_WatchedKey)) {
    changed->DisconnectMember(this, &Page::RefreshHidden);
  }
  m_WatchedStore.reset();
  m_WatchedKey = BString();
}

}  // namespace Lumvik
