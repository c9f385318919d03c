#pragma once
// The context menu of editable and selectable text: one frame after the toolkit asks for its
// toolbar, a popup menu of the offered edit actions opens below the point, clear of the selection.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"

#include <optional>
#include <vector>

namespace tessel {

// Shows nothing in place; pushes (and keeps in step) an anchored popup route with a PopupMenu of
// the offered cut, copy, paste and select-all actions. Other platform actions are left out.
class TextSelectionMenu : public tk::StatefulView {
 public:
  TextSelectionMenu(tk::Offset primary, std::optional<tk::Offset> secondary, std::vector<tk::ContextMenuItem> items)
      : primaryAnchor(primary), secondaryAnchor(secondary), items(std::move(items)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // The builder editable text takes as its context-menu builder: the field's offer with select
  // all only while it would change something (selection on, text not all selected, not a
  // read-only hidden text).
  static tk::ViewPtr editableText(tk::BuildContext& ctx, const tk::EditableMenuRequest& request);
  // The same for a field whose own place is (or is not) on an elevated surface: the menu is built
  // in the overlay, away from the field's surfaces.
  static tk::EditableMenuBuilder editableTextFor(bool ownerElevated);
  // The menu's items for the offered buttons, in their order.
  static std::vector<PopupMenuItemPtr> menuItemsFor(const std::vector<tk::ContextMenuItem>& items, const QString& selectLabel);
  tk::Offset primaryAnchor;  // global
  std::optional<tk::Offset> secondaryAnchor;
  std::vector<tk::ContextMenuItem> items;
  bool ownerElevated = false;  // the asking field or region lies on an elevated surface
};

}  // namespace tessel
