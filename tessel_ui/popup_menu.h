#pragma once
// The kit's popup menu: sections of rows on a card, shown in an anchored popup route; a press that
// opened the popup can slide over the rows and choose one on release.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/icons/glyph.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {

// Starts a group of rows; without a title, a divider alone.
struct PopupMenuSection {
  std::optional<QString> title;
};

// One row of a menu. Without an action (and without children) the row is disabled.
struct PopupMenuItem {
  QString label;
  std::optional<QString> trailing;  // after the label, in tabular figures
  std::optional<QString> detail;    // a second line
  GlyphPtr icon;
  std::function<void()> onTap;
  bool destructive = false;
  std::optional<bool> checked;  // none: not a choice
  bool keepsOpen = false;       // flips its check and runs without closing the menu
  std::optional<PopupMenuSection> section;
  std::vector<std::shared_ptr<const PopupMenuItem>> children;
};
using PopupMenuItemPtr = std::shared_ptr<const PopupMenuItem>;

// The menu inside an anchored popup route; choosing a row pops the route, then runs the action
// (after the close when the popup returns into its anchor's picture).
class PopupMenu : public tk::StatefulView {
 public:
  explicit PopupMenu(std::vector<PopupMenuItemPtr> items) : items(std::move(items)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::vector<PopupMenuItemPtr> items;
  std::optional<int> maxVisibleItems;
  static constexpr double labelMaxWidth = 240;
  // A row's height at text scale `scale`: 24 and the subheadline line.
  static double rowExtentFor(double scale) { return 24 + 20 * scale; }
};

// The check mark glyph of chosen rows.
GlyphPtr menuCheckGlyph();
// The chevron of rows that open a submenu and of the edit menu's more button.
GlyphPtr menuChevronGlyph();
// Two overlapping pages.
GlyphPtr copyGlyph();

// A row with the copy glyph that hands `value` to `copy` when chosen (the app passes its dialogs
// service's copy, which writes the clipboard and shows the copied banner); the value is never
// logged. Like any plain row, choosing it closes the menu first.
PopupMenuItemPtr copyMenuItem(QString label, QString value, std::function<void(const QString&)> copy,
                              std::optional<PopupMenuSection> section = std::nullopt);

}  // namespace tessel
