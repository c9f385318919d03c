#pragma once
// Turns any element into the opener of a popup menu: a press opens the popup at once, so the user
// can keep the pointer down, slide into the menu and release on a row; a plain click opens it and
// leaves it open.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup.h"

#include <functional>

namespace tessel {

// The anchor takes its own picture as it opens (before the push, so the popup knows from the start
// whether it returns into the anchor) and hides while the picture stands in for it; when no picture
// can be taken the popup opens and closes as one and the anchor stays visible. The state owns the
// hidden flag; each opening's route owns its mailboxes and the anchor disposes the picture holder
// once the route is gone.
class PopupAnchor : public tk::StatefulView {
 public:
  // `builder` gets the open callback, which the content's button uses as its press callback.
  PopupAnchor(std::function<tk::ViewPtr(std::function<void()> open)> builder,
              std::function<tk::ViewPtr(tk::BuildContext&)> menuBuilder, PopupPlacement placement = PopupPlacement::overAnchorEnd)
      : builder(std::move(builder)), menuBuilder(std::move(menuBuilder)), placement(placement) {}
  std::function<tk::ViewPtr(std::function<void()> open)> builder;
  std::function<tk::ViewPtr(tk::BuildContext&)> menuBuilder;
  PopupPlacement placement;
  bool bare = false;  // text without a surface of its own: the popup starts transparent
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
