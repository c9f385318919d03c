#pragma once
// The common popup-menu row, built in one call: a label, a glyph (may be null) and an action.
#include "tessel_ui/overlays/popup_menu.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace tessel {

inline PopupMenuItemPtr menuAction(QString label, GlyphPtr icon, std::function<void()> onTap, bool destructive = false) {
  auto item = std::make_shared<PopupMenuItem>();
  item->label = std::move(label);
  item->icon = std::move(icon);
  item->onTap = std::move(onTap);
  item->destructive = destructive;
  return item;
}

}  // namespace tessel
