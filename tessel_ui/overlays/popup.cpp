/*
 * Shows a popup placed against an anchor's rectangle and carries it from opening to the return of
 * the focus. buildPopup lays a dismiss layer under a tracker, which reads the anchor and the
 * screen insets and passes them to a layout delegate; popupPositionFor then picks the place.
 * PopupMorph receives the animation, the anchor and the colours. The route owns what these pieces
 * share by pointer (the pin, the platter flag and the surface), so it has to outlive them. install
 * wires the listeners that keep the platter flag current, and dispose removes them before the base
 * class is torn down.
 */
#include "tessel_ui/overlays/popup.h"

#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/overlays/popup_morph.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

// Returns the popup's top left corner in the overlay. The first result is held in the pin as a top
// right corner, and later layouts start from that corner as long as the pin returns it.
tk::Offset popupPositionFor(const PopupPin::Placing& p, tk::Size overlay, tk::Size popup, PopupPin& pin) {
  const tk::EdgeInsets P{p.insets.left + 16, p.insets.top + 16, p.insets.right + 16, p.insets.bottom + 16};
  const double w = popup.width, h = popup.height;
  // The furthest left and top at which the popup still fits; both can fall below the near margin
  // when the popup is too large.
  const double maxLeft = overlay.width - P.right - w, maxTop = overlay.height - P.bottom - h;
  double x = 0, y = 0;
  const std::optional<tk::Offset> pinned = pin.topRightFor(p, overlay);
  const tk::Rect& a = p.anchor;
  if (pinned) {
    // The right edge stays put while the width changes: with a held corner at x 300, a width of
    // 200 gives 100 and a width of 240 gives 60.
    x = pinned->dx - w;
    y = pinned->dy;
  } else if (p.placement == PopupPlacement::overAnchorEnd) {
    // The popup covers its anchor, right edges aligned, starting 8 above the anchor's top.
    x = a.right - w, y = a.top - 8;
  } else if (p.placement == PopupPlacement::overAnchorStart) {
    x = a.left, y = a.top - 8;
  } else {
    x = a.left;
    const auto& v = p.avoid;
    // Tried in order: above the avoided area, below it, below the anchor, above the anchor, and
    // last below the anchor regardless, left to the clamp. In an overlay 800 high without insets,
    // a popup 200 high has P.top 16 and maxTop 584. An avoided area from 300 gives y 92; one from
    // 150 to 190 has no room above, so y is 198.
    if (v && v->top - 8 - h >= P.top) y = v->top - 8 - h;
    else if (v && v->bottom + 8 <= maxTop) y = v->bottom + 8;
    else if (a.bottom <= maxTop) y = a.bottom;
    else if (a.top - h >= P.top) y = a.top - h;
    else y = a.bottom;
  }
  // A popup over its anchor may enter the 16 margin, though not the inset, to stay with an anchor
  // near the top. With a top inset of 40 and an anchor at 50, y is 42 and stays 42 instead of
  // moving to 56; an anchor at 44 gives 36, which is raised to 40.
  const double minTop = p.placement == PopupPlacement::belowPoint ? P.top : std::max(p.insets.top, std::min(P.top, y));
  // std::clamp needs its upper bound at or above the lower one. A popup too wide for the overlay
  // therefore starts at the left margin.
  x = std::clamp(x, P.left, std::max(P.left, maxLeft));
  y = std::clamp(y, minTop, std::max(minTop, maxTop));
  // Held after clamping, so the corner is the one actually shown.
  if (!pinned) pin.hold(p, overlay, {x + w, y});
  return {x, y};
}

namespace {

// Places the popup by popupPositionFor, within the padded insets.
class PopupLayoutDelegate : public tk::SingleChildLayoutDelegate {
 public:
  PopupLayoutDelegate(PopupPin::Placing p, PopupPin* pin) : placing(std::move(p)), pin(pin) {}
  PopupPin::Placing placing;
  // Belongs to the route: a delegate is made anew on each layout callback and could not remember
  // the corner itself.
  PopupPin* pin;
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& c) override {
    const tk::EdgeInsets& i = placing.insets;
    // The 32 is the 16 margin of popupPositionFor on both sides, so the two must change together.
    // A width of 400 without insets leaves 368; an overlay smaller than its margins leaves 0.
    return tk::BoxConstraints{0, std::max(0.0, c.maxWidth - i.left - i.right - 32), 0, std::max(0.0, c.maxHeight - i.top - i.bottom - 32)};
  }
  tk::Offset getPositionForChild(tk::Size size, tk::Size child) override { return popupPositionFor(placing, size, child, *pin); }
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override {
    auto* o = dynamic_cast<const PopupLayoutDelegate*>(&old);
    // The pin is not compared, as the route passes the same one each time.
    return !o || !(o->placing == placing);
  }
};

// Keeps the anchor's rectangle: read once, then again after each frame in which the view's
// metrics changed; a rectangle of none keeps the last one.
class PopupAnchorTracker : public tk::StatefulView {
 public:
  std::function<std::optional<tk::Rect>()> anchorRect;
  std::function<tk::ViewPtr(tk::Rect, tk::EdgeInsets)> layout;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class PopupAnchorTrackerState : public tk::State<PopupAnchorTracker> {
 public:
  void dispose() override { *alive_ = false; }
  // build reads MediaQuery, so a change of metrics leads here. The anchor is laid out in that same
  // frame, which is why its new rectangle is read only after the frame.
  void didChangeDependencies() override { scheduleSync(); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // Read during the first build, so the popup has a place in its first frame. Without a
    // rectangle it falls back to an empty one at the origin.
    if (!cached_) cached_ = view().anchorRect ? view().anchorRect().value_or(tk::Rect{}) : tk::Rect{};
    const tk::MediaQueryData& m = tk::MediaQuery::of(ctx);
    const tk::EdgeInsets insets{m.padding.left + m.viewInsets.left, m.padding.top + m.viewInsets.top,
                                m.padding.right + m.viewInsets.right, m.padding.bottom + m.viewInsets.bottom};
    return view().layout(*cached_, insets);
  }

 private:
  void scheduleSync() {
    // Several changes within one frame share one callback.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // The state may be destroyed before the frame ends; the shared flag is checked before any
      // member is touched.
      if (!*alive) return;
      syncScheduled_ = false;
      if (!mounted() || !view().anchorRect) return;
      std::optional<tk::Rect> r = view().anchorRect();
      // An unchanged rectangle causes no rebuild.
      if (r && !(cached_ && *cached_ == *r)) setState([&] { cached_ = r; });
    }, true);
  }
  std::optional<tk::Rect> cached_;
  bool syncScheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> PopupAnchorTracker::createState() const { return std::make_unique<PopupAnchorTrackerState>(); }

}  // namespace

AnchoredPopupRoute::AnchoredPopupRoute(std::function<std::optional<tk::Rect>()> rect, QString label,
                                       std::function<tk::ViewPtr(tk::BuildContext&)> b, PopupPlacement p)
    : builder(std::move(b)), anchorRect(std::move(rect)), placement(p) {
  barrierLabel = std::move(label);
  transitionDuration = kOpenTime;
  reverseTransitionDuration = kShortClose;
  // Keys the popup's controls leave: the arrows move between them, Escape asks to close (a menu
  // folds one submenu level first).
  focusScope.onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) {
    // Shift is not in the mask, so Shift with an arrow still moves the focus. Keys with the other
    // modifiers pass on.
    if (!e.isDownOrRepeat() || e.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return tk::KeyEventResult::ignored;
    switch (e.key) {
      case Qt::Key_Down: moveFocus(true); return tk::KeyEventResult::handled;
      case Qt::Key_Up: moveFocus(false); return tk::KeyEventResult::handled;
      case Qt::Key_Escape:
        // Only the first press asks to close; repeats are consumed, so holding Escape does not
        // close one level after another.
        if (e.type == tk::KeyEvent::Type::down && navigator() && isCurrent()) navigator()->maybePop();
        return tk::KeyEventResult::handled;
      default: return tk::KeyEventResult::ignored;
    }
  };
}

// Steps through the scope's focusable nodes in traversal order and wraps at both ends.
void AnchoredPopupRoute::moveFocus(bool forward) {
  const std::vector<tk::FocusNode*> order = focusScope.traversalDescendants();
  if (order.empty()) return;
  const auto at = std::find(order.begin(), order.end(), tk::FocusManager::instance().primaryFocus());
  // With the focus outside the popup's nodes, Down enters at the first and Up at the last.
  if (at == order.end()) return (forward ? order.front() : order.back())->requestFocus();
  const long n = long(order.size()), i = at - order.begin();
  // The remainder of a negative number is negative in C++, hence the added n: from index 0 of 4,
  // Up gives -1, then 3. The signed `long` above is needed for this.
  order[size_t(((forward ? i + 1 : i - 1) % n + n) % n)]->requestFocus();
}

AnchoredPopupRoute::~AnchoredPopupRoute() { *alive_ = false; }

void AnchoredPopupRoute::dropUnderItsPage() {
  tk::NavigatorState* nav = navigator();
  if (!nav || !nav->isPresent(this) || !isActive()) return;
  // Dismissed first, so that its anchor shows again and can open it anew.
  if (auto* c = controller()) c->setValue(0);
  nav->removeRoute(this);
}

void AnchoredPopupRoute::install() {
  intoPicture_ = bool(sourceImage);
  reverseTransitionDuration = intoPicture_ ? kLongClose : kShortClose;
  tk::PopupRoute::install();
  if (auto* a = controller()) {
    a->reverseDuration = reverseTransitionDuration;
    // The tokens are kept for dispose, which removes these listeners from the controller.
    valueToken_ = a->addListener([this] { updatePlatter(); });
    statusToken_ = a->addStatusListener([this](tk::AnimationStatus s) {
      updatePlatter();
      if (s == tk::AnimationStatus::dismissed && !afterClose_.empty()) {
        // The list is emptied before the actions run, so a later dismissed status cannot run them
        // twice.
        auto actions = std::move(afterClose_);
        afterClose_.clear();
        // Run after the notification has finished. The lambda holds its own copy of the actions
        // and does not touch the route, which may be gone by then.
        rt::microtask([actions] {
          for (const auto& a : actions) a();
        });
      }
    });
  }
  // The platter also depends on the unfolding, which can change while the animation status stays
  // the same.
  unfoldToken_ = unfolded_.addListener([this] { updatePlatter(); });
}

void AnchoredPopupRoute::didPush() {
  // A holder given after construction still counts; the decision holds from here.
  intoPicture_ = bool(sourceImage);
  reverseTransitionDuration = intoPicture_ ? kLongClose : kShortClose;
  if (auto* a = controller()) a->reverseDuration = reverseTransitionDuration;
  // Noted before the base didPush, which may move the focus into the popup.
  returnFocus_ = tk::FocusManager::instance().primaryFocus();
  // A popup without a barrier (beside a field or a selection) leaves the focus where it is.
  if (!modal) requestFocus = false;
  tk::PopupRoute::didPush();
}

// The platter is on from the start of the opening until the content unfolds or the animation
// completes, whichever comes first. A reverse run turns it on again for a close into the anchor's
// picture; any other close leaves it as it was.
void AnchoredPopupRoute::updatePlatter() {
  tk::Animation* a = animation();
  if (!a) return;
  const auto s = a->status();
  if (s != tk::AnimationStatus::reverse) platter_.setValue(s == tk::AnimationStatus::completed ? false : !unfolded_.value());
  else if (intoPicture_) platter_.setValue(true);
}

bool AnchoredPopupRoute::didPop(const std::any& result) {
  // A close lasts its full time however far the opening got: the controller shortens a reverse
  // run in proportion to its value.
  if (auto* c = controller()) {
    const tk::Duration base = intoPicture_ ? kLongClose : kShortClose;
    // With a base of 300 and the opening at 0.5, this sets 600, of which the controller runs half:
    // 300 again. The floor of 0.001 avoids a division by zero.
    c->reverseDuration = tk::Duration(int64_t(double(base.count()) / std::max(c->value(), 0.001)));
  }
  // Asked before the base didPop, which may take the focus away. If the focus had already left the
  // popup, it is not pulled back.
  const bool focused = focusScope.hasFocus();
  const bool popped = tk::PopupRoute::didPop(result);
  // The focus goes back to where it was, typically the anchor, when that is still in the tree.
  if (popped && focused && returnFocus_) {
    const std::vector<tk::FocusNode*> live = tk::FocusManager::instance().rootScope().descendants();
    // The remembered node may have been destroyed meanwhile, so its address is looked up among the
    // live nodes before it is used.
    const auto back = std::find(live.begin(), live.end(), returnFocus_);
    if (back != live.end()) (*back)->requestFocus();
  }
  returnFocus_ = nullptr;
  return popped;
}

void AnchoredPopupRoute::dispose() {
  *alive_ = false;
  // The listeners capture `this`, so they come off before the notifiers and the controller are
  // disposed.
  if (auto* a = controller()) {
    a->removeListener(valueToken_);
    a->removeStatusListener(statusToken_);
  }
  unfolded_.removeListener(unfoldToken_);
  unfolded_.dispose();
  platter_.dispose();
  tk::PopupRoute::dispose();
}

void AnchoredPopupRoute::handleDismiss() {
  // Once the popup is closing or lies under another route, a further tap does nothing; an
  // unchecked pop would take the wrong route.
  if (navigator() && navigator()->current() == this) navigator()->pop();
}

void AnchoredPopupRoute::runPicked(std::function<void()> action) {
  if (!action) return;
  // Without a picture to return into, the action runs immediately, not waiting for the close.
  if (!intoPicture_) return action();
  // After the close has returned into the anchor, when the route is gone from the screen.
  afterClose_.push_back(std::move(action));
}

tk::ViewPtr AnchoredPopupRoute::buildModalBarrier() {
  if (!modal) return tk::SizedBox::shrink();
  auto b = tk::mk<tk::ModalBarrier>();
  b->dismissible = true;
  b->semanticsLabel = barrierLabel;
  auto* self = this;
  b->onDismiss = [self] { self->handleDismiss(); };
  return b;
}

tk::ViewPtr AnchoredPopupRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  auto* self = this;
  PickedRunner run = [self](std::function<void()> action) { self->runPicked(std::move(action)); };
  // The scope receives the addresses of the route's own members, so the page shares them with the
  // morph in buildPopup.
  auto scope = tk::mk<PopupScope>(&platter_, &carried_, &surface_, run, builder(ctx));
  // The same choice of level as surfaceColor in buildPopup; the content's level and the painted
  // surface have to agree.
  return tk::mk<SurfaceScope>(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scope);
}

tk::ViewPtr AnchoredPopupRoute::buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation*, tk::ViewPtr child) {
  if (!elevated) return buildPopup(ctx, animation, std::move(child));
  auto* self = this;
  // The Builder supplies a context below the elevated theme. With the outer `ctx`, buildPopup
  // would read the colours of the theme above it.
  return tk::mk<ElevatedSurfaceTheme>(tk::mk<tk::Builder>([self, animation, child](tk::BuildContext& inner) {
    return self->buildPopup(inner, animation, child);
  }));
}

tk::ViewPtr AnchoredPopupRoute::buildPopup(tk::BuildContext& ctx, tk::Animation* animation, tk::ViewPtr child) {
  auto* self = this;
  tk::ViewPtr dismiss;
  if (modal) {
    auto g = tk::mk<tk::GestureDetector>(tk::SizedBox::expand());
    g->behavior = tk::HitTestBehavior::opaque;
    g->onTap = [self] { self->handleDismiss(); };
    // The modal barrier already carries the labelled dismissal for assistive technology, so this
    // layer stays out of the semantics.
    dismiss = tk::ExcludeSemantics(g);
  } else {
    // The press or scroll also reaches what lies below: a non-modal popup has no barrier.
    auto l = tk::mk<tk::Listener>(tk::SizedBox::expand());
    l->behavior = tk::HitTestBehavior::translucent;
    auto d = [self](const tk::PointerEvent&) { self->handleDismiss(); };
    // A press, a trackpad gesture and a wheel signal each dismiss the popup.
    l->onPointerDown = d;
    l->onPointerPanZoom = d;
    l->onPointerSignal = d;
    dismiss = l;
  }
  auto unfoldListener = tk::mk<tk::NotificationListener<PopupUnfoldNotification>>(
      [self](PopupUnfoldNotification&) {
        // The change reaches updatePlatter through the listener added in install. Returning true
        // stops the notification from travelling further up.
        self->unfolded_.setValue(true);
        return true;
      },
      child);
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  RenderPopupMorph::Config morph;
  morph.animation = animation;
  morph.platter = &platter_;
  morph.surface = &surface_;
  morph.sourceColor = sourceColor;
  // The anchor's picture arrives after the first frame; the morph waits for it.
  morph.sourceImage = sourceImage;
  morph.bareSource = bareSource;
  morph.surfaceColor = surfaceLevelColorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  morph.shadows = menuShadows(scheme);
  // Without liquid glass the three glass settings keep their defaults.
  if (LiquidGlassScope::of(ctx)) {
    morph.glass = std::make_pair(LiquidGlassStyle::regular(scheme), LiquidGlassStyle::menu(scheme));
    morph.glassRim = scheme.isDark() ? LiquidGlassRim(0.27, 0.1, 0.02, 0.22) : LiquidGlassRim(0.25, 0.15, 0.09, 0.16);
    morph.standardQuality = LiquidGlassScope::qualityOf(ctx) == LiquidGlassQuality::standard;
  }
  auto tracker = tk::mk<PopupAnchorTracker>();
  tracker->anchorRect = anchorRect;
  PopupPin* pin = &pin_;
  const PopupPlacement place = placement;
  const std::optional<tk::Rect> avoidRect = avoid;
  // The tracker calls this again when the anchor moves, without a new buildPopup, so the settings
  // are captured by value. The pin is a pointer, because the held corner has to last across these
  // calls.
  tracker->layout = [pin, place, avoidRect, morph, unfoldListener](tk::Rect anchor, tk::EdgeInsets insets) -> tk::ViewPtr {
    auto delegate = std::make_shared<PopupLayoutDelegate>(PopupPin::Placing{anchor, insets, place, avoidRect}, pin);
    RenderPopupMorph::Config c = morph;
    // The shared settings are copied, then given the anchor of this call.
    c.anchor = anchor;
    return tk::mk<tk::CustomSingleChildLayout>(delegate, tk::mk<PopupMorph>(c, unfoldListener));
  };
  // The dismiss layer comes first and so lies beneath: the popup is hit before it, and touches
  // beside the popup reach it. Filling the stack also gives the layout the whole overlay to place
  // the popup in.
  auto stack = tk::mk<tk::Stack>(tk::Views{tk::PositionedFill(dismiss), tk::PositionedFill(tracker)});
  stack->alignment = tk::Alignment::topLeft();
  stack->fit = tk::StackFit::loose;
  stack->clip = tk::Clip::hardEdge;
  return stack;
}

}  // namespace tessel
