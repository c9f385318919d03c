/*
 * Draws and drives the scroll thumb and builds the scroll behaviour that puts it around scroll
 * views. ScrollConfiguration turns a BaseScrollBehavior into toolkit builders, whose
 * buildScrollbar wraps a vertical view in a Scrollbar. That view's state configures a
 * KitRawScrollbar, which scales thumb drags and reports hover, dragging and scrub rate back
 * through callbacks. The callbacks steer two animations, emphasis for thickness and opacity and
 * presence for hiding in a sheet, and a drag also raises the scrubbing flag on a sheet's scroll
 * position.
 */
#include "tessel_ui/controls/scrollbar.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/haptic_feedback.h"
#include "platform/toolkit/widgets/overscroll_indicator.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollbar.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/theme/color_scheme.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/controls/scroll.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/snap_sheet_model.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include <algorithm>
#include <cmath>

namespace tessel {

double scrubRateFor(double distance, bool touch) {
  if (!touch) return 1;
  static constexpr double kRates[] = {1.0, 0.5, 0.25, 0.125};
  // A distance of 100 gives floor(2.08) = 2 and so rate 0.25; from 144 on the index stays at 3.
  // Callers pass an absolute distance.
  int i = std::clamp(int(std::floor(distance / 48)), 0, 3);
  return kRates[i];
}

double scrollbarBarClearance(tk::BuildContext& ctx) {
  const double bar = FloatingBarScope::of(ctx).value_or(0);
  // The safe area is already counted by the insets, so just the excess is returned: a bar of 80
  // under a top padding of 24 gives 56, and a bar shorter than the padding gives 0.
  return std::max(0.0, bar - tk::MediaQuery::of(ctx).padding.top);
}

tk::EdgeInsets scrollbarInsets(tk::BuildContext& ctx, const tk::EdgeInsets& padding) {
  const tk::EdgeInsets media = tk::MediaQuery::of(ctx).padding;
  return {media.left + padding.left, media.top + padding.top + scrollbarBarClearance(ctx), media.right + padding.right,
          media.bottom + padding.bottom};
}

namespace {

// The raw bar with the kit's drag: fine scrubbing on touch platforms and no fling after it.
class KitRawScrollbar : public tk::RawScrollbar {
 public:
  using RawScrollbar::RawScrollbar;
  bool touch = false;
  std::function<void(bool)> onHover;     // whether the pointer is over the bar
  std::function<void(bool)> onDragging;  // a thumb drag starts or ends
  std::function<void(std::optional<double>)> onScrub;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Feeds the base class a corrected pointer position instead of the real one. `last_` is the real
// pointer, `adjusted_` the virtual one that the thumb follows, and `start_` the origin for the
// sideways distance; the three are set and cleared together.
class KitRawScrollbarState : public tk::RawScrollbarState {
 protected:
  const KitRawScrollbar& kit() const { return static_cast<const KitRawScrollbar&>(view()); }
  void handleHover(const tk::PointerEvent& e) override {
    if (kit().onHover) kit().onHover(isPointerOverScrollbar(e.position, e.kind, true));
  }
  void handleThumbPressStart(tk::Offset local) override {
    RawScrollbarState::handleThumbPressStart(local);
    // Without an axis no drag state is set, so later updates go to the base class unchanged and no
    // drag is announced.
    if (!axis()) return;
    start_ = last_ = adjusted_ = local;
    rate_ = 1;
    if (kit().onDragging) kit().onDragging(true);
    if (kit().touch) tk::HapticFeedback::selectionClick();
    if (kit().onScrub) kit().onScrub(1.0);
  }
  void handleThumbPressUpdate(tk::Offset local) override {
    auto a = axis();
    if (!start_ || !a) return RawScrollbarState::handleThumbPressUpdate(local);
    bool vertical = *a == tk::Axis::vertical;
    // Distance across the bar's axis from where the press began: dx for a vertical bar, dy for a
    // horizontal one.
    double d = std::abs(vertical ? local.dx - start_->dx : local.dy - start_->dy);
    double rate = scrubRateFor(d, kit().touch);
    // Just the latest movement is scaled and added, so a change of rate does not make the thumb
    // jump. With rate 0.25, a pointer going from 100 to 108 moves the virtual position by 2.
    double main = (vertical ? adjusted_->dy : adjusted_->dx) + ((vertical ? local.dy - last_->dy : local.dx - last_->dx) * rate);
    adjusted_ = vertical ? tk::Offset{local.dx, main} : tk::Offset{main, local.dy};
    last_ = local;
    // Reports a rate when it changes, not on every pointer move.
    if (rate != rate_) {
      rate_ = rate;
      if (kit().onScrub) kit().onScrub(rate);
    }
    RawScrollbarState::handleThumbPressUpdate(*adjusted_);
  }
  void handleThumbPressEnd(tk::Offset local, tk::Offset velocity) override {
    // Position and rate are saved before the reset, because the end of the drag still needs them.
    // The base class must finish at the virtual position; the real one may be far from it after
    // fine scrubbing.
    tk::Offset at = adjusted_.value_or(local);
    double rate = rate_;
    start_.reset();
    last_.reset();
    adjusted_.reset();
    rate_ = 1;
    if (rate < 1) velocity = {};  // no fling after fine scrubbing
    RawScrollbarState::handleThumbPressEnd(at, velocity);
    if (kit().onDragging) kit().onDragging(false);
    if (kit().onScrub) kit().onScrub(std::nullopt);
  }

 private:
  std::optional<tk::Offset> start_, last_, adjusted_;
  double rate_ = 1;
};

std::unique_ptr<tk::StateBase> KitRawScrollbar::createState() const { return std::make_unique<KitRawScrollbarState>(); }

// Combines the hover and drag state, the sheet's open state and the theme into the look of the raw
// bar. `emphasis_` runs from 0 at rest to 1 under the pointer, and `presence_` from 0 hidden to 1
// shown.
class ScrollbarState : public tk::TickerProviderState<Scrollbar> {
 public:
  void initState() override {
    emphasis_ = std::make_unique<tk::AnimationController>(this, tk::ms(120));
    presence_ = std::make_unique<tk::AnimationController>(this, tk::ms(250));
    // Starts fully shown, matching `hidden_` being false; a sheet may change that in watchSheet.
    presence_->setValue(1);
    emphasis_->addListener([this] { if (mounted()) setState(); });
    presence_->addListener([this] { if (mounted()) setState(); });
  }
  void didChangeDependencies() override {
    tk::TickerProviderState<Scrollbar>::didChangeDependencies();
    watchSheet();
  }
  void didUpdateView(const tk::View& old) override {
    tk::TickerProviderState<Scrollbar>::didUpdateView(old);
    // The new view may carry another controller, and with it another sheet or none.
    watchSheet();
  }
  void dispose() override {
    // The scrubbing flag lives on the scroll position, which can outlast this state, so it is
    // lowered before the rest is torn down.
    endScrub();
    unwatch();
    emphasis_.reset();
    presence_.reset();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Scrollbar& v = view();
    auto theme = Theme::of(ctx);
    const ColorScheme& s = *theme->colorScheme();
    double e = tk::curves::easeOut->transform(emphasis_->value());
    double rest = s.isDark() ? 0.35 : 0.25, emphasised = s.isDark() ? 0.65 : 0.5;
    // In a light theme, halfway through the emphasis (e = 0.5), the opacity is 0.25 + 0.25 * 0.5 =
    // 0.375, and the thickness below is 8. Presence then scales the opacity, down to nothing when
    // hidden.
    double alpha = (rest + (emphasised - rest) * e) * presence_->value();
    double thickness = 6 + 4 * e;

    tk::ViewPtr child = v.child;
    if (v.ownBar) {
      // The view inside already has this bar: the behaviour adds none for its controller. Made
      // again only when the behaviour around or the controller changes, so that the hover
      // emphasis does not rebuild the scroll view inside on every tick.
      const tk::ScrollBehavior around = tk::ScrollConfiguration::of(ctx);
      if (!ownBehavior_ || !(around == aroundBehavior_) || ownFor_ != v.controller) {
        aroundBehavior_ = around;
        ownFor_ = v.controller;
        tk::ScrollBehavior b = around;
        auto parentBar = around.buildScrollbar;
        tk::ScrollController* own = v.controller;
        b.buildScrollbar = [parentBar, own](tk::BuildContext& c, tk::ViewPtr ch, const tk::ScrollableDetails& d) -> tk::ViewPtr {
          // Compared by controller, so scroll views nested further inside with a controller of
          // their own still get the bar of the surrounding behaviour.
          if (d.controller == own || !parentBar) return ch;
          return parentBar(c, ch, d);
        };
        ownBehavior_ = b;
      }
      child = tk::mk<tk::ScrollConfiguration>(*ownBehavior_, child);
    }
    auto raw = tk::mk<KitRawScrollbar>(v.controller, child);
    raw->thumbColor = s.onSurface.withOpacity(alpha);
    raw->thickness = thickness;
    raw->radius = 1000;  // a pill
    raw->continuousCorners = true;
    raw->minThumbLength = 48;
    raw->crossAxisMargin = 2;
    // The track keeps clear of the safe areas, the behaviour's padding and a floating bar; the
    // content itself stays where it is.
    const tk::EdgeInsets room = scrollbarInsets(ctx, v.padding);
    // The axis is known once a position is attached; until then the bar takes the vertical insets.
    const bool horizontal = v.controller && v.controller->hasClients() &&
                            tk::axisOf(v.controller->position().axisDirection) == tk::Axis::horizontal;
    raw->mainAxisMargin = 0;
    raw->leadingInset = horizontal ? room.left : room.top;
    raw->trailingInset = horizontal ? room.right : room.bottom;
    raw->thumbVisibility = v.thumbVisible;
    raw->touch = isTouchPlatform(theme->platform());
    // Hover events arrive for each pointer move, so an unchanged answer returns before touching
    // the animation.
    raw->onHover = [this](bool over) {
      if (over == hovering_) return;
      hovering_ = over;
      updateEmphasis();
    };
    raw->onDragging = [this](bool on) {
      // Set before anything else, because updateEmphasis and syncSheet both read it. On release it
      // is already false when syncSheet runs, so a bar kept visible by the drag fades out if the
      // sheet is no longer open.
      dragging_ = on;
      if (on) beginScrub();
      updateEmphasis();
      if (!on) {
        endScrub();
        syncSheet(true);
      }
    };
    raw->onScrub = v.onScrub;
    return raw;
  }

 private:
  void updateEmphasis() {
    if (hovering_ || dragging_) emphasis_->forward();
    else emphasis_->reverse();
  }
  // In a snap sheet the bar shows only while the sheet is open at its top stop (or being scrubbed).
  void watchSheet() {
    auto* sheet = dynamic_cast<SheetScrollController*>(view().controller);
    SheetModel* model = sheet ? sheet->model : nullptr;
    // Runs on every dependency or view change; the same model keeps its listener and its animation
    // state.
    if (model == sheet_) return;
    unwatch();
    sheet_ = model;
    if (sheet_) sheetToken_ = sheet_->opened.addListener([this] { syncSheet(true); });
    // A newly watched sheet sets the bar's visibility without a fade.
    syncSheet(false);
    // The sheet knows its stops once laid out: decide again, still without motion, after the frame.
    if (sheet_)
      tk::Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<bool>(alive_)](tk::Duration) {
        // The weak pointer expires with this state, and it is tested first so that mounted() is
        // not called on a destroyed object.
        if (!alive.expired() && mounted()) syncSheet(false);
      });
  }
  void unwatch() {
    if (sheet_ && sheetToken_) sheet_->opened.removeListener(sheetToken_);
    sheet_ = nullptr;
    sheetToken_ = 0;
  }
  void syncSheet(bool animate) {
    // A bar without a sheet is never hidden here, and a running drag keeps it visible even while
    // the sheet is not open.
    const bool hide = !dragging_ && sheet_ && !sheet_->isOpen();
    // Skips a fade that is already under way or done. The unanimated path goes on regardless, to
    // force the end value.
    if (animate && hide == hidden_) return;
    hidden_ = hide;
    if (!animate) presence_->setValue(hide ? 0 : 1);
    else if (hide) presence_->reverse();
    else presence_->forward();
  }
  // A thumb drag over a sheet's own scroll view scrolls the content, never the sheet.
  void beginScrub() {
    tk::ScrollController* c = view().controller;
    // With several positions attached there is no telling which one the thumb drags, so none is
    // flagged.
    if (!c || c->positions().size() != 1) return;
    if (auto* pos = dynamic_cast<SheetScrollPosition*>(c->positions().front())) {
      pos->scrubbing = true;
      scrubbed_ = pos;
    }
  }
  void endScrub() {
    if (scrubbed_ && view().controller) {
      const auto& all = view().controller->positions();
      // The position may have been detached or destroyed during the drag. The stored pointer is
      // therefore looked up among the controller's current positions and dereferenced only when
      // found.
      if (std::find(all.begin(), all.end(), scrubbed_) != all.end()) scrubbed_->scrubbing = false;
    }
    scrubbed_ = nullptr;
  }
  std::unique_ptr<tk::AnimationController> emphasis_, presence_;
  std::optional<tk::ScrollBehavior> ownBehavior_;
  tk::ScrollBehavior aroundBehavior_;
  tk::ScrollController* ownFor_ = nullptr;
  bool hovering_ = false, dragging_ = false, hidden_ = false;
  SheetModel* sheet_ = nullptr;
  int sheetToken_ = 0;
  // Not owned and possibly stale; endScrub checks it before use.
  SheetScrollPosition* scrubbed_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<tk::StateBase> Scrollbar::createState() const { return std::make_unique<ScrollbarState>(); }

// Decides about the bar in two places. A given platform is settled here, once; without one, the
// builder asks the theme at each scroll view, so the same behaviour can serve differently themed
// subtrees.
tk::ScrollBehavior baseScrollBehavior(std::optional<TargetPlatform> platform, tk::EdgeInsets padding, bool showBarOnTouch) {
  tk::ScrollBehavior b;
  b.dragDevices = {tk::PointerDeviceKind::touch, tk::PointerDeviceKind::stylus, tk::PointerDeviceKind::invertedStylus,
                   tk::PointerDeviceKind::trackpad, tk::PointerDeviceKind::mouse, tk::PointerDeviceKind::unknown};
  // Android stretches the content pulled past an edge, Fuchsia glows there; elsewhere nothing.
  b.buildOverscrollIndicator = [platform](tk::BuildContext& c, tk::ViewPtr child, const tk::ScrollableDetails& d) -> tk::ViewPtr {
    if (!d.position) return child;
    auto theme = Theme::of(c);
    const TargetPlatform p = platform.value_or(theme->platform());
    if (p == TargetPlatform::android) return tk::mk<tk::StretchingOverscrollIndicator>(d.position, d.direction, child);
    if (p == TargetPlatform::fuchsia)
      return tk::mk<tk::GlowingOverscrollIndicator>(d.position, d.direction, theme->colorScheme()->secondary, child);
    return child;
  };
  // Returning early leaves `buildScrollbar` as the toolkit's behaviour initialises it.
  if (platform && !showBarOnTouch && isTouchPlatform(*platform)) return b;
  const bool themed = !platform;
  b.buildScrollbar = [padding, themed, showBarOnTouch](tk::BuildContext& c, tk::ViewPtr child,
                                                       const tk::ScrollableDetails& d) -> tk::ViewPtr {
    // The bar needs a controller to work on, so a vertical view without one stays bare, as do
    // horizontal views.
    if (tk::axisOf(d.direction) != tk::Axis::vertical || !d.controller) return child;
    if (themed && !showBarOnTouch && isTouchPlatform(Theme::of(c)->platform())) return child;
    auto bar = tk::mk<Scrollbar>(d.controller, child);
    bar->padding = padding;
    return bar;
  };
  return b;
}

namespace {

// Carries the behaviour value down the tree for ScrollConfiguration::of. Dependents are notified
// when the value differs, not whenever the scope is rebuilt.
class KitBehaviorScope : public tk::InheritedView {
 public:
  KitBehaviorScope(BaseScrollBehavior b, tk::ViewPtr child) : InheritedView(std::move(child)), behavior(b) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const KitBehaviorScope&>(old).behavior == behavior);
  }
  BaseScrollBehavior behavior;
};

// Keeps the toolkit behaviour while the kit's stays the same: its builders compare by identity,
// and a new one would rebuild every scroll view below.
class ScrollConfigurationState : public tk::State<ScrollConfiguration> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override {
    const BaseScrollBehavior& b = view().behavior;
    // Compares by value: an equal padding and flag in a new view reuse the builders made earlier.
    if (!made_ || !(*made_ == b)) {
      made_ = b;
      toolkit_ = baseScrollBehavior(std::nullopt, b.padding, b.showBarOnTouch);
    }
    return tk::mk<tk::ScrollConfiguration>(toolkit_, tk::mk<KitBehaviorScope>(b, view().child));
  }

 private:
  std::optional<BaseScrollBehavior> made_;
  tk::ScrollBehavior toolkit_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ScrollConfiguration::createState() const {
  return std::make_unique<ScrollConfigurationState>();
}

std::optional<BaseScrollBehavior> ScrollConfiguration::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<KitBehaviorScope>();
  // Returns a copy, so the caller does not hold on to the scope.
  return s ? std::optional<BaseScrollBehavior>(s->behavior) : std::nullopt;
}

}  // namespace tessel
