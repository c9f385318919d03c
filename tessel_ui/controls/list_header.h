#pragma once
// The grouped-list building blocks: the heading and the caption of a list section, a group of
// items told their places, a section of a column, and a section of a scroll of slivers.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/theme/builders.h"

#include <QString>
#include <functional>
#include <optional>

namespace tessel {

// A section's title (at most two lines, in the list's header role) with an optional subtitle,
// in the list-header padding, with a trailing view and its actions at the end; `atTop` drops the
// room above it. The actions are section-size tonal icon buttons 4 apart: with two or more the
// first two share one pill, every further one stands alone with an elastic press. With
// controls and no subtitle the title is centred on the 36 of a section-size button, which the
// header is at least as high as.
class ListHeader : public tk::StatelessView {
 public:
  explicit ListHeader(QString title) : title(std::move(title)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  std::optional<QString> subtitle;
  tk::ViewPtr trailing;
  std::vector<IconButtonData> actions;
  TonalButtonSize actionSize = TonalButtonSize::section;
  bool atTop = false;
};

// The header's actions as tonal buttons of `size`, 4 apart (see ListHeader), glass where an
// enclosing tonal theme is.
tk::ViewPtr listHeaderActions(tk::BuildContext& ctx, const std::vector<IconButtonData>& actions, TonalButtonSize size);

// Caption text under a section, inset like the section's title, 6.5 below the section; unless it is the
// `last` it overhangs what follows by 18.67, so the next section's room above its title starts
// under the caption. Both shrink with small text and never grow.
class ListFooter : public tk::StatelessView {
 public:
  explicit ListFooter(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  bool last = false;
};

// The items stacked as one group, stretched to the width, each told its place in it.
tk::ViewPtr generateGroup(tk::Views items);
// A group under its title (or an untitled section gap unless `atTop`) with an optional caption;
// a section without items shows nothing at all.
tk::ViewPtr generateSection(tk::Views items, std::optional<QString> title = {}, bool atTop = false,
                            std::optional<QString> footer = {}, bool last = false);
// The same as slivers of a scroll, for long lists: the items are built lazily by `builder`
// (estimated 64 high, no gaps), each told its place; nothing at all without items. With
// `findItemIndex`, an item's (value) key goes with it, so a keyed item keeps its state when the
// list is reordered.
tk::ViewPtr generateSliverSection(std::function<tk::ViewPtr(tk::BuildContext&, int)> builder, int count,
                                  std::optional<QString> title = {}, bool atTop = false,
                                  std::optional<QString> footer = {}, bool last = false,
                                  std::function<std::optional<int>(const tk::KeyPtr&)> findItemIndex = {});
// The list's page inset on the left and the right, with the given top and bottom.
tk::EdgeInsets listPageInsets(tk::BuildContext& ctx, double top = 0, double bottom = 0);

}  // namespace tessel
