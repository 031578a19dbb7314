// Running a step at the next update of an engine asset.
//
// Navigation requests and dialogs never finish a step inside the call that
// asked for it: they run it from the update notification of an asset (the
// dock, or a new component). `RunAtNextUpdate` connects a handler that
// disconnects itself when it runs, so the step runs once, on the UI thread.
//
// The step is bound to its owner's life token (calvane::Watchable, the token
// scripts watch the owner by): when the owner is gone by the time the update
// comes, the step does nothing. An asset that goes before its next update
// takes the pending step with it.
#pragma once

#include <functional>
#include <memory>

#include "foundation/script/script_object.h"
#include "molvo/asset.h"

namespace Lumvik {

namespace detail {

class NextUpdateDelegate final : public calvane::detail::IDelegate<void(molvo::Asset*)> {
 public:
  NextUpdateDelegate(molvo::Asset* asset, std::shared_ptr<bool> ownerAlive, std::function<void()> step)
      : asset_(asset), ownerAlive_(std::move(ownerAlive)), step_(std::move(step)) {}

  void Invoke(molvo::Asset*) override {
    // Take everything off `this` first: the step may destroy the asset, and
    // with it this delegate.
    std::function<void()> step = std::move(step_);
    const bool ownerAlive = *ownerAlive_;
    asset_->OnUpdate.Disconnect(*this);
    if (ownerAlive && step) step();
  }
  IDelegate* Clone() const override { return calvane::detail::CloneOf(*this); }
  calvane::detail::DelegateKind GetKind() const override { return calvane::detail::DelegateKind::Function; }
  bool Equals(const IDelegate& other) const override { return &other == this; }

 private:
  molvo::Asset* asset_;
  std::shared_ptr<bool> ownerAlive_;
  std::function<void()> step_;
};

}  // namespace detail

inline void RunAtNextUpdate(molvo::Asset* asset, const calvane::Watchable& owner, std::function<void()> step) {
  asset->OnUpdate.Connect(new detail::NextUpdateDelegate(asset, owner.GetLifeToken(), std::move(step)));
}

}  // namespace Lumvik
