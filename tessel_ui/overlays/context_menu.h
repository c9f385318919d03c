#pragma once
// Opens a row's menu where the user asks for it: at the pointer on a secondary click, at the
// finger on a long press (clear of the row), and below the row from the keyboard.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"

#include <functional>
#include <optional>
#include <vector>

namespace tessel {

// Wraps a row or card with its context menu: a fixed list of items, or a builder asked each time
// the menu opens. Closes its open menu when it leaves the tree.
class ContextMenuRegion : public tk::StatefulView {
 public:
  explicit ContextMenuRegion(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<std::vector<PopupMenuItemPtr>> items;
  std::function<std::optional<std::vector<PopupMenuItemPtr>>(tk::BuildContext&)> itemsBuilder;
  tk::ViewPtr child;
};

}  // namespace tessel
