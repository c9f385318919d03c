/*
 * Fades bar items, titles and feet in and out as their route's bar items change. The state listens
 * to the route, reduces its values to what this kind of item follows, and drives one animation
 * controller whose value is the presence, 0 for gone and 1 for fully there. A tracking value is
 * written straight to the controller; otherwise a change of target starts a spring, or a jump for
 * held items. The render object listens to the same controller and repaints without a rebuild, and
 * a scope offers descendants a flag telling whether the slot counts as filled.
 */
#include "tessel_ui/bar_item_presence.h"

#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/bar_items.h"
#include "tessel_ui/card_route.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// An item's arrival and departure (416 ms, bounce 0.25) and the title's and foot's (330 ms).
const tk::SpringDescription kPresenceSpring{1, 228.13, 22.66};
// Critically damped, as 2 * sqrt(362.52) is about 38.08, so it does not bounce. The item spring
// has about 0.75 of its critical damping and runs past its target, so presence values can exceed
// 1.
const tk::SpringDescription kTitleSpring{1, 362.52, 38.08};

class PresenceScope : public tk::InheritedView {
 public:
  PresenceScope(tk::ValueNotifier<bool>* filled, tk::ViewPtr child) : InheritedView(std::move(child)), filled(filled) {}
  // Compares the notifier's address, not its value: a reader that wants to follow the flag must
  // listen to the notifier itself.
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const PresenceScope&>(old).filled != filled;
  }
  tk::ValueNotifier<bool>* filled;
};

// Paints its child faded by the presence and, for items, scaled from 1.2 as it arrives.
class RenderPresence : public tk::RenderProxyBox {
 public:
  ~RenderPresence() override { setPresence(nullptr); }
  void setPresence(tk::Animation* a) {
    if (a == presence_) return;
    // A listener is registered only while attached, so token_ means something only then. Before
    // attachment the animation is just stored, and attach() adds the listener.
    if (presence_ && attached()) presence_->removeListener(token_);
    presence_ = a;
    if (presence_ && attached()) token_ = presence_->addListener([this] { changed(); });
    changed();
  }
  void setScales(bool s) {
    if (s != scales_) { scales_ = s; markNeedsPaint(); }
  }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    if (presence_) token_ = presence_->addListener([this] { changed(); });
  }
  void detach() override {
    if (presence_) presence_->removeListener(token_);
    RenderProxyBox::detach();
  }
  // The fade pushes an opacity layer, so compositing is needed only away from full presence. That
  // is why changed() refreshes the compositing bits as well as the paint.
  bool alwaysNeedsCompositing() const override { return child_ && !present(); }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    if (present()) {
      ctx.paintChild(child_, offset);
      return;
    }
    const double p = std::clamp(presence_->value(), 0.0, 1.0);
    // Rounds to 255 steps: 0.5 gives 128, while 0.001 gives 0 and paints nothing.
    const int alpha = int(std::lround(255 * p));
    if (alpha == 0) return;
    const QTransform t = transform();
    ctx.pushOpacity(offset, alpha / 255.0, [this, t](tk::PaintingContext& c, tk::Offset o) {
      c.pushTransform(true, o, t, [this](tk::PaintingContext& c2, tk::Offset o2) { c2.paintChild(child_, o2); });
    });
  }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override {
    // An item that is entirely gone takes no presses; one still fading does.
    if (!present() && presence_ && presence_->value() <= 0) return false;
    return RenderProxyBox::hitTestChildren(r, p);
  }

 private:
  // An exact comparison: an overshoot to 1.02 still takes the layer path, with the opacity clamped
  // to 1 and the scale slightly below 1. Without an animation the child counts as present.
  bool present() const { return !presence_ || presence_->value() == 1; }
  QTransform transform() const {
    const double s = scales_ ? 1.2 - 0.2 * (presence_ ? presence_->value() : 1) : 1;
    QTransform t;
    // Shifts by half the size difference so that scaling keeps the centre: a width of 100 at scale
    // 1.2 moves by -10 and covers -10 to 110.
    t.translate(size.width / 2 * (1 - s), size.height / 2 * (1 - s));
    t.scale(s, s);
    return t;
  }
  void changed() {
    markNeedsPaint();
    markNeedsCompositingBitsUpdate();
  }
  tk::Animation* presence_ = nullptr;
  int token_ = 0;
  bool scales_ = false;
};

class Presence : public tk::SingleChildRenderObjectView {
 public:
  Presence(tk::Animation* presence, bool scales, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), presence(presence), scales(scales) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderPresence>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderPresence&>(ro);
    r.setPresence(presence);
    r.setScales(scales);
  }
  tk::Animation* presence;
  bool scales;
};

class BarItemPresenceState : public tk::TickerProviderState<BarItemPresence> {
 public:
  // Unbounded, so that the spring can run past 1.
  void initState() override { presence_ = tk::AnimationController::unbounded(this, 1); }
  void didChangeDependencies() override {
    CardRoute* route = dynamic_cast<CardRoute*>(tk::ModalRoute::of(context()));
    // target_ is empty only before the first pass, so that pass goes through even when there is no
    // CardRoute and both pointers are null.
    if (route == route_ && target_) return;
    unlisten();
    route_ = route;
    if (route_) {
      items_ = &route_->barItems();
      itemsToken_ = const_cast<tk::ValueNotifier<BarItems>*>(items_)->addListener([this] { handleMotion(); });
      if (view().kind == BarItemKind::held) {
        held_ = route_->cardSelf().secondaryAnimation();
        if (held_) heldToken_ = held_->addListener([this] { handleMotion(); });
      }
    }
    if (!target_) {
      const BarItems now = effective();
      // Only the first pass sets the value outright. An item that is shown but lifted starts at 0,
      // and handleMotion() below then springs it to 1; shown and not lifted, it starts at 1 and
      // rests. On a later route change target_ is kept, so the item moves from where it is.
      target_ = now.shown && !now.lifted ? 1 : 0;
      presence_->setValue(*target_);
    }
    handleMotion();
  }
  void dispose() override {
    // Stop listening first: handleMotion() uses presence_.
    unlisten();
    presence_->dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    // The key keeps the child's state when the item moves between its slot and an overlay.
    auto keyed = tk::mk<tk::KeyedSubtree>(key_, view().child);
    return tk::mk<PresenceScope>(&filled_, tk::mk<Presence>(presence_.get(), view().kind == BarItemKind::item, keyed));
  }

 private:
  void unlisten() {
    if (items_) const_cast<tk::ValueNotifier<BarItems>*>(items_)->removeListener(itemsToken_);
    if (held_) held_->removeListener(heldToken_);
    // Cleared so that a repeated call removes nothing twice, and so that a new route without a
    // secondary animation leaves no stale pointer.
    items_ = nullptr;
    held_ = nullptr;
  }
  // The route's bar items as this kind of item follows them.
  BarItems effective() const {
    if (!items_) return {};
    const BarItems r = items_->value();
    switch (view().kind) {
      case BarItemKind::item: return r;
      case BarItemKind::title:
      case BarItemKind::foot:
        // These kinds follow the route only while its items are lifted; otherwise they take the
        // default BarItems.
        if (!r.lifted) return {};
        return {true, false, r.shown, r.tracking};
      case BarItemKind::held: {
        if (!r.lifted) return {};
        std::optional<double> tracking = r.tracking;
        // With no tracking from the route, a departing held item follows the route's secondary
        // animation in reverse: 0.3 there gives a presence of 0.7. Without that animation it stays
        // at 1.
        if (!tracking && !r.shown) tracking = 1 - (held_ ? held_->value() : 0);
        return {true, false, r.shown, tracking};
      }
    }
    return {};
  }
  void handleMotion() {
    if (!mounted()) return;
    const BarItems now = effective();
    // Asks for the route's own tracking, not now.tracking, so the value derived for a held item
    // from the secondary animation does not mark the slot as filled.
    filled_.setValue(!now.lifted || now.shown ? true : (items_ && items_->value().tracking.has_value()));
    if (!now.tracking) {
      const double target = now.shown ? 1 : 0;
      // Skips notifications that change nothing. After tracking it must go on even for an equal
      // target: a drag let go at 0.4 with target_ still 1 has to settle back to 1.
      if (!tracking_ && target_ && *target_ == target) return;
      tracking_ = false;
      target_ = target;
      settle(target);
      return;
    }
    // target_ is left alone while tracking; the flag alone forces the settling afterwards.
    tracking_ = true;
    presence_->setValue(*now.tracking);
  }
  void settle(double target) {
    if (view().kind == BarItemKind::held) {
      // Jumps without a spring, since a held item's motion comes from tracked values.
      presence_->setValue(target);
      return;
    }
    const bool animating = presence_->isAnimatingNow();
    if (!animating && presence_->value() == target) return;
    const tk::SpringDescription& spring = view().kind == BarItemKind::item ? kPresenceSpring : kTitleSpring;
    // A spring that interrupts another takes over its velocity, so the motion has no jolt; from
    // rest it starts at 0.
    auto sim = std::make_shared<tk::SpringSimulation>(spring, presence_->value(), target, animating ? presence_->velocity() : 0,
                                                      tk::Tolerance{}, true);
    auto run = presence_->animateWith(sim);
    (void)run;
  }

  std::unique_ptr<tk::AnimationController> presence_;
  tk::ValueNotifier<bool> filled_{true};
  CardRoute* route_ = nullptr;
  const tk::ValueNotifier<BarItems>* items_ = nullptr;
  int itemsToken_ = 0;
  tk::Animation* held_ = nullptr;
  int heldToken_ = 0;
  // The end value last settled on, 0 or 1; empty until the first didChangeDependencies().
  std::optional<double> target_;
  bool tracking_ = false;
  std::shared_ptr<tk::GlobalKey<>> key_ = tk::globalKey<>("bar item");
};

}  // namespace

std::unique_ptr<tk::StateBase> BarItemPresence::createState() const { return std::make_unique<BarItemPresenceState>(); }

// Gives null outside a BarItemPresence. The notifier is a member of that view's state, so the
// pointer must not be kept beyond it.
tk::ValueNotifier<bool>* BarItemPresence::filledOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<PresenceScope>();
  return s ? s->filled : nullptr;
}

}  // namespace tessel
