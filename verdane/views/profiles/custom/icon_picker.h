#pragma once
// The icon picker of a proxy group and the icon grids it shares with the icon-set page: the
// suggestions ranked against the group's name, the icon sets, search, a typed URL and removing
// the icon. The page closes with a URL, the empty text (remove) or nothing.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/stored_items.h"

#include <QString>
#include <functional>
#include <optional>

namespace ks::views {

// Its state owns the loaded icon records, the memo of the set matches and of the sources, the
// chosen source and the query.
class IconPickerView : public tk::StatefulView {
 public:
  IconPickerView(std::optional<QString> value, QString name) : value(std::move(value)), name(std::move(name)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<QString> value;
  QString name;
};

// The icons as tiles of at most 88 wide, 8 apart, each a 56 x 56 pressable tile with the icon at
// 40 x 40, a badge when its URL is `selected`, and its label; a tap selects, a long press or a
// secondary click deletes (each only with its callback). A sliver.
class SliverIconGrid : public tk::StatelessView {
 public:
  SliverIconGrid(QList<IconSetIcon> icons, QString selected) : icons(std::move(icons)), selected(std::move(selected)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QList<IconSetIcon> icons;
  QString selected;
  std::function<void(const IconSetIcon&)> onSelect, onDelete;
};

// Scrolls its slivers vertically, caching nothing beyond the view while its route arrives.
class IconGridScrollView : public tk::StatelessView {
 public:
  explicit IconGridScrollView(tk::Views slivers) : slivers(std::move(slivers)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Views slivers;
};

}  // namespace ks::views
