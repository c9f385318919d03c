#pragma once
// Shows one context menu at a time in the overlay: showing a menu through any controller removes
// the one shown before (through whichever controller showed it).
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"

#include <functional>

namespace tk {

// The controller owns the overlay entry of the menu it shows; destroying it removes that menu.
class ContextMenuController {
 public:
  explicit ContextMenuController(std::function<void()> onRemove = {}) : onRemove_(std::move(onRemove)) {}
  ~ContextMenuController();
  ContextMenuController(const ContextMenuController&) = delete;
  ContextMenuController& operator=(const ContextMenuController&) = delete;
  // Inserts the menu built by `builder` into the overlay of `ctx` (the root one when asked),
  // removing any menu shown before.
  void show(BuildContext& ctx, std::function<ViewPtr(BuildContext&)> builder, bool rootOverlay = false);
  // Removes the menu this controller shows; nothing when it shows none.
  void remove();
  bool isShown() const { return entry_ && shown() == this; }
  // Rebuilds the shown menu.
  void markNeedsBuild();
  // The controller whose menu is shown now, or none.
  static ContextMenuController* shown();
  // Removes whatever menu is shown.
  static void removeAny();

 private:
  std::function<void()> onRemove_;
  OverlayEntryPtr entry_;
};

}  // namespace tk
