#pragma once
// The anchored popup route: a popup placed against a rectangle on screen, grown out of it, kept
// there while the window changes, dismissed by a press outside; and what it hands its content.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class FocusNode;
class RenderBox;
}

namespace tessel {

// Where a popup goes against its anchor.
enum class PopupPlacement {
  overAnchorEnd,    // right edges together, top 8 above the anchor's
  overAnchorStart,  // left edges together, top 8 above the anchor's
  belowPoint,       // left edge at the anchor's, below it (above when there is no room), clear of `avoid`
};

// Remembers where the last freely placed popup's top-right corner went, so that a popup that
// changes its own size grows left and down from there while nothing else changed.
class PopupPin {
 public:
  struct Placing {
    tk::Rect anchor;
    tk::EdgeInsets insets;
    PopupPlacement placement = PopupPlacement::belowPoint;
    std::optional<tk::Rect> avoid;
    bool operator==(const Placing&) const = default;
  };
  void hold(const Placing& p, tk::Size overlay, tk::Offset topRight) { held_ = p, size_ = overlay, topRight_ = topRight; }
  std::optional<tk::Offset> topRightFor(const Placing& p, tk::Size overlay) const {
    if (held_ && *held_ == p && size_ == overlay) return topRight_;
    return std::nullopt;
  }

 private:
  std::optional<Placing> held_;
  tk::Size size_{0, 0};
  tk::Offset topRight_;
};

// The popup's top-left corner in an overlay of `overlay` size, kept 16 inside the insets (an
// over-anchor popup may reach into that margin, never past the raw inset); stores a free placement
// in `pin` and follows a stored one.
tk::Offset popupPositionFor(const PopupPin::Placing& p, tk::Size overlay, tk::Size popup, PopupPin& pin);

// The press that opened a popup, carried into its content: the menu fills these while mounted and
// the anchor calls them.
struct CarriedPress {
  std::function<void(tk::Offset global)> slide, release;
  std::function<void()> cancel;
};

// What a popup's content tells the route about its cards (the menu fills it).
struct PopupSurface {
  std::function<std::optional<tk::Rect>(tk::RenderBox&)> topCard;
};

// Runs a picked item's action: at once, or after the popup has closed into its anchor.
using PickedRunner = std::function<void(std::function<void()>)>;

// Hands the route's mailboxes and runner to the popup content.
class PopupScope : public tk::InheritedView {
 public:
  PopupScope(tk::ValueNotifier<bool>* platter, CarriedPress* carried, PopupSurface* surface, PickedRunner runPicked,
             tk::ViewPtr child)
      : InheritedView(std::move(child)), platter(platter), carried(carried), surface(surface), runPicked(std::move(runPicked)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    const auto& o = static_cast<const PopupScope&>(old);
    return o.platter != platter || o.carried != carried || o.surface != surface;
  }
  static const PopupScope* maybeOf(tk::BuildContext& ctx) { return ctx.dependOn<PopupScope>(); }
  tk::ValueNotifier<bool>* platter;
  CarriedPress* carried;
  PopupSurface* surface;
  PickedRunner runPicked;
};

// Dispatched by popup content when it unfolds (a submenu opens): the route stops its platter.
struct PopupUnfoldNotification : tk::Notification {};

// The picture of an anchor, taken by its opener; empty when it could not be taken. The opener owns it.
using AnchorPicture = tk::ValueNotifier<std::optional<QImage>>;

// One popup opening: pushed by its opener, closed by a press outside or any pop. Owns its notifiers
// and mailboxes; not the anchor picture.
class AnchoredPopupRoute : public tk::PopupRoute {
 public:
  AnchoredPopupRoute(std::function<std::optional<tk::Rect>()> anchorRect, QString barrierLabel,
                     std::function<tk::ViewPtr(tk::BuildContext&)> builder, PopupPlacement placement);
  ~AnchoredPopupRoute() override;
  static constexpr tk::Duration kOpenTime = tk::ms(450), kShortClose = tk::ms(200), kLongClose = tk::ms(500);

  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  std::function<std::optional<tk::Rect>()> anchorRect;  // in the navigator's coordinates
  PopupPlacement placement;
  bool elevated = false;                     // the anchor is on an elevated surface
  Color sourceColor{0, 0, 0, 0};             // the anchor's own surface colour
  std::shared_ptr<AnchorPicture> sourceImage;  // with a holder: the long close into the anchor's picture
  bool bareSource = false;
  bool modal = true;
  std::optional<tk::Rect> avoid;  // for belowPoint

  // Whether the close returns into the anchor's picture: the route was given a holder for it
  // (filled after the first frame); decided when the route opens.
  bool closesIntoPicture() const { return intoPicture_; }
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation*, tk::ViewPtr child) override;
  tk::ViewPtr buildModalBarrier() override;
  void install() override;
  void didPush() override;
  bool didPop(const std::any& result) override;
  void dispose() override;
  // A press outside: pops when this is the current route.
  void handleDismiss();
  // Goes at once, without its close: the page it was opened on now stands above it (presented
  // again there when the window crossed widths), so it would show over whatever comes next.
  void dropUnderItsPage();
  void runPicked(std::function<void()> action);
  // Moves the keyboard focus to the next (or previous) control in the popup, round at the ends;
  // from none, to the first (or last).
  void moveFocus(bool forward);

  const tk::ValueNotifier<bool>& platter() const { return platter_; }
  const tk::ValueNotifier<bool>& unfolded() const { return unfolded_; }
  CarriedPress& carried() { return carried_; }

 private:
  tk::ViewPtr buildPopup(tk::BuildContext& ctx, tk::Animation* animation, tk::ViewPtr child);
  void updatePlatter();
  tk::ValueNotifier<bool> unfolded_{false}, platter_{true};
  PopupPin pin_;
  CarriedPress carried_;
  PopupSurface surface_;
  int valueToken_ = 0, statusToken_ = 0, unfoldToken_ = 0;
  bool intoPicture_ = false;
  // What had the focus when the popup opened: it gets it back when the popup closes. Only
  // compared with live nodes, never followed while it may be gone.
  const tk::FocusNode* returnFocus_ = nullptr;
  std::vector<std::function<void()>> afterClose_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel
