#pragma once
// The edit menu: a selection's actions as a one-line bar of text buttons above or below the
// selection, unfolding into a card of every action through a more button when they do not all fit.
// A route that a caller pushes and keeps up to date (its actions and the selection's rectangle);
// it takes no focus, so the text field keeps it.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/overlays/popup_menu.h"

#include <vector>

namespace tessel {

// Where the bar and the unfolded card go for the cells' widths, in a view of `screen` size.
struct EditMenuLayout {
  int fitting = 0;  // cells on the bar
  bool allFit = false;
  bool below = false;
  tk::Rect bar, menu, bounds;
};

// How many cells of `widths` fit a bar `available` wide: all when 8 + their sum fits, else as
// many as fit beside the 36-wide more button (at least one).
int editMenuFittingCells(const std::vector<double>& widths, double available);
// The bar 15 off the anchor, on the side with room (below for a selection in the upper half),
// clamped into the safe area; the card at most 250 wide and the safe area's height, starting where
// the bar is.
EditMenuLayout editMenuLayoutFor(tk::Size screen, tk::EdgeInsets padding, double keyboard, const tk::Rect& anchor,
                                 const std::vector<double>& widths);

// The route; its creator updates `items` and `anchor` while it is shown and pops it. Choosing an
// item runs its action and neither closes nor folds the menu. Owns both notifiers.
class EditMenuRoute : public tk::PopupRoute {
 public:
  EditMenuRoute(std::vector<PopupMenuItemPtr> items, tk::Rect anchor, bool elevated);
  ~EditMenuRoute() override;
  tk::ValueNotifier<std::vector<PopupMenuItemPtr>> items;
  tk::ValueNotifier<tk::Rect> anchor;  // in the navigator's coordinates
  const bool elevated;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildModalBarrier() override;
  void dispose() override;
  // Pops the route when it is its navigator's current one.
  void dismiss();
};

}  // namespace tessel
