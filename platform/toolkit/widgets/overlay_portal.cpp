/*
 * Mirrors a controller's showing flag into an overlay entry. Controller and portal state hold raw
 * pointers to each other, which attach and the controller's destructor keep in step. Showing,
 * hiding and tree changes lead to sync, which compares the wanted overlay with the current one and
 * adds or removes the entry.
 */
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/stack.h"
#include <memory>

namespace tk {

OverlayPortalController::~OverlayPortalController() {
  if (portal_) portal_->controller_ = nullptr;
}

void OverlayPortalController::show() {
  if (showing_) return;
  showing_ = true;
  if (portal_) portal_->sync();
}

void OverlayPortalController::hide() {
  if (!showing_) return;
  showing_ = false;
  if (portal_) portal_->sync();
}

std::unique_ptr<StateBase> OverlayPortal::createState() const { return std::make_unique<OverlayPortalState>(); }

void OverlayPortalState::initState() { attach(view().controller); }

void OverlayPortalState::attach(OverlayPortalController* c) {
  if (c == controller_) return;
  // The controller may already serve a newer portal, whose link must stay.
  if (controller_ && controller_->portal_ == this) controller_->portal_ = nullptr;
  controller_ = c;
  if (controller_) {
    // A controller serves one portal: the newest takes it over.
    if (controller_->portal_ && controller_->portal_ != this) controller_->portal_->controller_ = nullptr;
    controller_->portal_ = this;
  }
}

OverlayState* OverlayPortalState::overlay() const { return entry_ ? entry_->overlay() : nullptr; }

void OverlayPortalState::sync() {
  bool want = controller_ && controller_->isShowing() && mounted();
  OverlayState* target = want ? Overlay::of(context(), view().rootOverlay) : nullptr;
  // Covers hiding (no target), a move under another overlay, and an entry that was removed from
  // outside, whose overlay is null.
  if (entry_ && entry_->overlay() != target) removeEntry();
  if (!target || entry_) return;
  // The builder captures this state, so deactivate and dispose remove the entry before the state
  // goes away.
  entry_ = std::make_shared<OverlayEntry>([this](BuildContext& ctx) -> ViewPtr {
    ViewPtr v = view().overlayChild ? view().overlayChild(ctx) : nullptr;
    return v ? v : mk<Stack>(Views{});
  });
  target->insert(entry_);
}

void OverlayPortalState::didChangeDependencies() { sync(); }

void OverlayPortalState::didUpdateView(const View&) {
  attach(view().controller);
  sync();
}

ViewPtr OverlayPortalState::build(BuildContext&) {
  // The entry lives elsewhere in the tree, so rebuilding the portal would not reach it.
  if (entry_) entry_->markNeedsBuild();
  return view().child;
}

void OverlayPortalState::removeEntry() {
  if (entry_) entry_->remove();
  entry_.reset();
}

void OverlayPortalState::deactivate() { removeEntry(); }
void OverlayPortalState::activate() { sync(); }

void OverlayPortalState::dispose() {
  removeEntry();
  attach(nullptr);
}

}  // namespace tk
