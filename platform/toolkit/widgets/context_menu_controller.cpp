/*
 * Tracks the controller whose menu is up through one shared, non-owning pointer, which show sets
 * and remove clears.
 */
#include "platform/toolkit/widgets/context_menu_controller.h"

namespace tk {

namespace {
ContextMenuController*& shownSlot() {
  static ContextMenuController* shown = nullptr;
  return shown;
}
}  // namespace

ContextMenuController::~ContextMenuController() { remove(); }

ContextMenuController* ContextMenuController::shown() { return shownSlot(); }

void ContextMenuController::removeAny() {
  if (ContextMenuController* c = shownSlot()) c->remove();
}

void ContextMenuController::show(BuildContext& ctx, std::function<ViewPtr(BuildContext&)> builder, bool rootOverlay) {
  // Comes before the overlay lookup, so the old menu closes even when no overlay is found.
  removeAny();
  OverlayState* overlay = Overlay::of(ctx, rootOverlay);
  if (!overlay) return;
  entry_ = std::make_shared<OverlayEntry>(std::move(builder));
  overlay->insert(entry_);
  shownSlot() = this;
}

void ContextMenuController::remove() {
  if (!entry_) return;
  // Entry and slot are cleared before onRemove_ runs, so the callback can call remove or show
  // again without recursing.
  OverlayEntryPtr e = std::move(entry_);
  entry_.reset();
  if (shownSlot() == this) shownSlot() = nullptr;
  if (e->mounted()) e->remove();
  if (onRemove_) onRemove_();
}

void ContextMenuController::markNeedsBuild() {
  if (entry_ && entry_->mounted()) entry_->markNeedsBuild();
}

}  // namespace tk
