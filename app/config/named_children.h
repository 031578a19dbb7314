// Lumvik::NamedChildren<T>: children of a configured object kept by name.
//
// The first child of a name stays; a later child of the same name is
// destroyed at once. Owns its children; ordered by name (ordinal). UI thread.
#pragma once

#include <map>
#include <memory>

#include "foundation/string/bstring.h"

namespace Lumvik {

template <class T>
class NamedChildren {
 public:
  using Map = std::map<BString, std::unique_ptr<T>>;

  // The child kept under `name`, or null when the name was taken (then the child is gone).
  T* Add(const BString& name, std::unique_ptr<T> child) {
    if (!child) return nullptr;
    auto [slot, added] = m_Children.try_emplace(name, std::move(child));
    return added ? slot->second.get() : nullptr;
  }
  T* Find(const BString& name) const {
    const auto found = m_Children.find(name);
    return found == m_Children.end() ? nullptr : found->second.get();
  }
  const Map& Items() const { return m_Children; }

 private:
  Map m_Children;
};

}  // namespace Lumvik
