// Running a step at the next update of an engine asset.
//
// Navigation requests and dialogs never finish a step inside the call that
// asked for it: they run it from the update notification of an asset (the
// dock, or a new component). `RunAtNextUpdate` connects a handler that
// disconnects itself when it runs, so the step runs once, on the UI thread.
//
// The step is bound to its owner's life token (`LifeToken`): when the owner
// is gone by the time the update comes, the step does nothing. An asset that
// goes before its next update takes the pending step with it.
#pragma once

#include <functional>
#include <memory>

#include "molvo/asset.h"

namespace Lumvik {

// Held by an object whose steps wait for updates; dies with it.
class LifeToken {
 public:
  LifeToken() : token_(std::make_shared<char>()) {}
  LifeToken(const LifeToken&) = delete;
  LifeToken& operator=(const LifeToken&) = delete;
  std::weak_ptr<char> Watch() const { return token_; }

 private:
  std::shared_ptr<char> token_;
};

namespace detail {

class NextUpdateDelegate final : public calvane::detail::IDelegate<void(molvo::Asset*)> {
 public:
  NextUpdateDelegate(molvo::Asset* asset, std::weak_ptr<char> owner, std::function<void()> step)
      : asset_(asset), owner_(std::move(owner)), step_(std::move(step)) {}

  void Invoke(molvo::Asset*) override {
    // Take everything off `this` first: the step may destroy the asset, and
    // with it this delegate.
    std::function<void()> step = std::move(step_);
    const bool ownerAlive = !owner_.expired();
    asset_->OnUpdate.Disconnect(*this);
    if (ownerAlive && step) step();
  }
  IDelegate* Clone() const override { return calvane::detail::CloneOf(*this); }
  calvane::detail::DelegateKind GetKind() const override { return calvane::detail::DelegateKind::Function; }
  bool Equals(const IDelegate& other) const override { return &other == this; }

 private:
  molvo::Asset* asset_;
  std::weak_ptr<char> owner_;
  std::function<void()> step_;
};

}  // namespace detail

inline void RunAtNextUpdate(molvo::Asset* asset, const LifeToken& owner, std::function<void()> step) {
  asset->OnUpdate.Connect(new detail::NextUpdateDelegate(asset, owner.Watch(), std::move(step)));
}

}  // namespace Lumvik
