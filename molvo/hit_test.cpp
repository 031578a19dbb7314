/*
 * Finds the drawn components under a window point, front to back, and the Lua state that applies
 * to a component. ComponentsAt collects the hits of two docks first and then those of the
 * remaining tree, adding up origins on the way down because positions are relative to the parent.
 */
#include "molvo/hit_test.h"

#include <algorithm>
#include <array>

#include "molvo/movie.h"

namespace molvo {

namespace {

struct Origin {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

bool Drawn(const Component& component) { return component.IsVisible() && component.GetOpacity() > 0; }

bool Contains(const Component& component, Origin at, std::int32_t x, std::int32_t y) {
  // The right and bottom edges lie outside: a component at x 10 with width 5 covers 10 to 14.
  return x >= at.x && y >= at.y && x < at.x + component.GetWidth() && y < at.y + component.GetHeight();
}

// Appends the hits of `asset`'s subtree, front to back, leaving out the
// subtrees in `skipped`; `at` is the origin of `asset`'s parent.
void CollectHits(Asset& asset, Origin at, std::int32_t x, std::int32_t y, const std::array<Asset*, 2>& skipped,
                 std::vector<std::shared_ptr<Asset*>>& hits) {
  if (std::find(skipped.begin(), skipped.end(), &asset) != skipped.end()) return;
  auto* component = dynamic_cast<Component*>(&asset);
  if (component) {
    // A component that is not drawn hides its whole subtree.
    if (!Drawn(*component)) return;
    at.x += component->GetX();
    at.y += component->GetY();
  }
  const std::vector<Asset*>& children = asset.GetChildren();
  // Later siblings come first and children before their parent. A child outside its parent's
  // bounds can still be hit.
  for (auto child = children.rbegin(); child != children.rend(); ++child) CollectHits(**child, at, x, y, skipped, hits);
  if (component && Contains(*component, at, x, y)) hits.push_back(component->GetLifeToken());
}

// The origin of `asset`'s parent in the window; false when a component
// above it is not drawn.
bool ParentOrigin(const Asset& asset, Origin& at) {
  for (const Asset* above = asset.GetParent(); above; above = above->GetParent()) {
    if (const auto* component = dynamic_cast<const Component*>(above)) {
      if (!Drawn(*component)) return false;
      at.x += component->GetX();
      at.y += component->GetY();
    }
  }
  return true;
}

}  // namespace

std::vector<std::shared_ptr<Asset*>> ComponentsAt(Group& root, std::int32_t x, std::int32_t y) {
  const std::array<Asset*, 2> docks{root.FindFirstByName(u"ModalDock"), root.FindFirstByName(u"GizmoDock")};
  std::vector<std::shared_ptr<Asset*>> hits;
  for (Asset* dock : docks) {
    Origin at;
    if (dock && ParentOrigin(*dock, at)) CollectHits(*dock, at, x, y, {}, hits);
  }
  // Skips the docks, whose hits would otherwise be listed twice.
  CollectHits(root, Origin{}, x, y, docks, hits);
  return hits;
}

lua_State* OwnLuaState(const Component& component) {
  // The nearest component with a clip decides, starting with this one; otherwise the movie's state
  // is used, or null without a movie.
  for (const Asset* asset = &component; asset; asset = asset->GetParent()) {
    const auto* shown = dynamic_cast<const Component*>(asset);
    if (shown && shown->GetComponentClip()) return shown->GetLuaState();
  }
  Movie* movie = component.GetMovie();
  return movie ? movie->GetLuaState() : nullptr;
}

}  // namespace molvo
